/*
 * Decides which listed add-on applies to this installation and whether its folder on disk is
 * intact. A test writes a signed list, usually lays out a package below pluginDirPath(2), and then
 * builds a KPluginLocator, which reads the list once; the package itself is examined again on each
 * call. The order matters: list first, locator second. A refused lookup must leave the caller's
 * result string alone, which many tests check with the text "unchanged". Pool folder, list file
 * and two registry values are shared and are cleared after each row.
 */
#include "core/kpluginlist.h"
#include "core/kpluginlocator.h"
#include "plgfixture.h"

#include <corvane/orx.h>

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString packageName = QStringLiteral("tarvoseek");
const QString packageVersion = QStringLiteral("2.0.1");

// The four attributes an entry needs in order to be usable. The same set serves for the list entry
// and for the package's attribute file, which have to agree on name and version.
PlgFixture::Attributes entry(const QString &version = packageVersion)
{
    return {{"name", packageName}, {"version", version}, {"type", "service"}, {"host", "ktavdesktop"}};
}

// An invalid value removes the entry, so one helper both prepares a test and clears up after it.
void writeRegistry(const QString &name, const QVariant &value)
{
    // The settings object is local: its destructor writes the change out before the code under
    // test reads it. User scope places it in the folders that initTestCase redirects.
    QSettings registry(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Harlwick"),
                       QStringLiteral("Reduzi"));
    const QString key = QStringLiteral("6.0/Common/") + name;
    if (value.isValid())
        registry.setValue(key, value);
    else
        registry.remove(key);
}

} // namespace

// Which installed add-on package applies to this installation, and whether it is intact.
class TestPluginLocator : public QObject
{
    Q_OBJECT

private:
    // Everything the tests write lands below this folder and disappears with the test object.
    QTemporaryDir folders;
    PlgFixture fixture;

    // Writes a list of one entry per element and returns a locator that has read it.
    bool writeList(const QList<PlgFixture::Attributes> &entries)
    {
        // The result just says whether the signed file was written. A test builds its own
        // KPluginLocator afterwards, because a locator made earlier would not know the new list.
        QList<QByteArray> elements;
        for (const PlgFixture::Attributes &attributes : entries)
            elements.append(PlgFixture::pluginElement(attributes));
        return fixture.writeSignedList(PlgFixture::listDocument(elements));
    }
    // A package whose files were all written at the install time, with a client library in a
    // sub-folder and the two names that are never compared.
    static QString writeGoodPackage(const PlgFixture::Attributes &attributes = entry())
    {
        // Returns the folder of the package, or an empty text if it could not be written. The
        // usual attributes hold no time, so writePackage records the install time itself; an
        // intact package could not pass the file check without it.
        return PlgFixture::writePackage(
            packageName, attributes.value(QStringLiteral("version")),
            {{"tarvoseekclient.dll", "library"}, {"data/index.dat", "data"}, {"download.7z", "archive"}},
            PlgFixture::installTime(), attributes);
    }

private Q_SLOTS:
    // Redirection comes first, since pool, list and registry values are all looked up in the
    // user's folders.
    void initTestCase()
    {
        QVERIFY(PlgFixture::useTemporaryUserFolders(&folders));
        setPluginListPublicKeySeam(fixture.publicKey());
    }
    // Also runs between data rows, so a package damaged by one row cannot reach the next.
    void cleanup()
    {
        QDir(pluginDirPath(2)).removeRecursively();
        QFile::remove(pluginListFilePath());
        writeRegistry(QStringLiteral("AuthType"), QVariant());
        writeRegistry(QStringLiteral("DistribNumber"), QVariant());
    }

    void applicability_data()
    {
        QTest::addColumn<PlgFixture::Attributes>("changes");
        QTest::addColumn<QString>("distribNumber");
        QTest::addColumn<int>("authType");
        QTest::addColumn<bool>("usable");

        // Both times are taken when the rows are built; an hour of margin keeps the future one
        // valid however slow the run is.
        const QString past = PlgFixture::timeText(QDateTime::currentDateTime().addSecs(-1));
        const QString future = PlgFixture::timeText(QDateTime::currentDateTime().addSecs(3600));
        QTest::newRow("all required fields") << PlgFixture::Attributes() << "" << 1 << true;
        // An empty value counts like a missing one: version, type and host are each indispensable.
        QTest::newRow("no version") << PlgFixture::Attributes {{"version", ""}} << "" << 1 << false;
        QTest::newRow("no type") << PlgFixture::Attributes {{"type", ""}} << "" << 1 << false;
        QTest::newRow("no host") << PlgFixture::Attributes {{"host", ""}} << "" << 1 << false;
        QTest::newRow("expired a second ago") << PlgFixture::Attributes {{"expired", past}} << "" << 1 << false;
        QTest::newRow("expires later") << PlgFixture::Attributes {{"expired", future}} << "" << 1 << true;
        // A date that cannot be read sets no limit, even though this one names a day long past.
        QTest::newRow("expiry not a date") << PlgFixture::Attributes {{"expired", "2001/01/01"}} << "" << 1 << true;
        // Distribution numbers are compared without case, so "B" finds "b".
        QTest::newRow("distribution included")
            << PlgFixture::Attributes {{"include_dictnum", "a;b"}} << "B" << 1 << true;
        QTest::newRow("distribution not included")
            << PlgFixture::Attributes {{"include_dictnum", "a;b"}} << "c" << 1 << false;
        QTest::newRow("distribution excluded")
            << PlgFixture::Attributes {{"exclude_dictnum", "a;b"}} << "b" << 1 << false;
        // The rows pair names with numbers: free is 1, commercial 2 and professional 3.
        QTest::newRow("commercial edition listed")
            << PlgFixture::Attributes {{"auth", "commercial;professional"}} << "" << 2 << true;
        QTest::newRow("professional edition listed")
            << PlgFixture::Attributes {{"auth", "commercial;professional"}} << "" << 3 << true;
        QTest::newRow("free edition not listed")
            << PlgFixture::Attributes {{"auth", "commercial;professional"}} << "" << 1 << false;
        // Edition names are compared with case, unlike distribution numbers.
        QTest::newRow("edition name with a capital")
            << PlgFixture::Attributes {{"auth", "Commercial;Professional"}} << "" << 2 << false;
        // Parts are not trimmed, so " commercial" with its leading blank is not an edition name.
        QTest::newRow("edition name with a blank")
            << PlgFixture::Attributes {{"auth", "free; commercial"}} << "" << 2 << false;
        // An unknown name must not be turned into 0 and then match an installation whose number is
        // 0.
        QTest::newRow("unknown edition name") << PlgFixture::Attributes {{"auth", "gold"}} << "" << 0 << false;
        // An empty attribute places no restriction, so any edition number passes.
        QTest::newRow("no edition named") << PlgFixture::Attributes {{"auth", ""}} << "" << 4 << true;
    }

    void applicability()
    {
        QFETCH(PlgFixture::Attributes, changes);
        QFETCH(QString, distribNumber);
        QFETCH(int, authType);
        QFETCH(bool, usable);
        // Each row states just what differs from a good entry, so a refusal can be traced to that
        // one change.
        PlgFixture::Attributes attributes = entry();
        for (auto it = changes.cbegin(); it != changes.cend(); ++it)
            attributes.insert(it.key(), it.value());
        // The record is filled by hand, which keeps list file, signature and parser out of this
        // test.
        KPluginInfo info;
        info.name = attributes.value(QStringLiteral("name"));
        info.version = attributes.value(QStringLiteral("version"));
        info.type = attributes.value(QStringLiteral("type"));
        info.host = attributes.value(QStringLiteral("host"));
        info.expired = attributes.value(QStringLiteral("expired"));
        info.include_dictnum = attributes.value(QStringLiteral("include_dictnum"));
        info.exclude_dictnum = attributes.value(QStringLiteral("exclude_dictnum"));
        info.auth = attributes.value(QStringLiteral("auth"));
        // Number and edition are passed in, so the registry has no say here.
        const KPluginAuthInfo authInfo(distribNumber, authType);
        QCOMPARE(isPluginUsable(info, &authInfo), usable);
    }

    void editionComesFromTheRegistry_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<int>("authType");
        QTest::newRow("number") << QVariant(QStringLiteral("3")) << 3;
        // A text that is not a number falls back to the default edition, exactly as a missing
        // value does; the word is not looked up as an edition name.
        QTest::newRow("text") << QVariant(QStringLiteral("professional")) << orx::auth::defaultAuthTypeId();
        QTest::newRow("absent") << QVariant() << orx::auth::defaultAuthTypeId();
    }

    void editionComesFromTheRegistry()
    {
        QFETCH(QVariant, value);
        QFETCH(int, authType);
        writeRegistry(QStringLiteral("AuthType"), value);
        writeRegistry(QStringLiteral("DistribNumber"), QStringLiteral("d42"));
        // Built without arguments, the record takes both values from the registry.
        const KPluginAuthInfo authInfo;
        QCOMPARE(authInfo.authType, authType);
        QCOMPARE(authInfo.distribNumber, QStringLiteral("d42"));
        KPluginInfo info;
        // The required fields need some content, or the package would be refused for that reason
        // and not for its edition.
        info.name = info.version = info.type = info.host = QStringLiteral("x");
        info.auth = QStringLiteral("educational");
        // Without an edition record the installation's own is read.
        QVERIFY(!isPluginUsable(info));
        // Edition 4 is the educational one. It counts at once, which shows that the registry is
        // read on each call and not kept from the one above.
        writeRegistry(QStringLiteral("AuthType"), 4);
        QVERIFY(isPluginUsable(info));
    }

    void firstUsableEntryGivesTheVersion_data()
    {
        QTest::addColumn<QList<PlgFixture::Attributes>>("entries");
        QTest::addColumn<QString>("version");
        PlgFixture::Attributes expired = entry(QStringLiteral("1.0"));
        expired.insert(QStringLiteral("expired"), QStringLiteral("2001-01-01 00:00:00"));
        PlgFixture::Attributes noHost = entry(QStringLiteral("1.5"));
        noHost.remove(QStringLiteral("host"));
        PlgFixture::Attributes other = entry(QStringLiteral("9.0"));
        // Differs from the package name in its first letter alone.
        other.insert(QStringLiteral("name"), QStringLiteral("Tarvoseek"));
        QTest::newRow("first expired, second taken")
            << QList<PlgFixture::Attributes> {expired, entry(QStringLiteral("2.0"))} << "2.0";
        // The order in the list decides: 1.0 is taken although 3.0 follows.
        QTest::newRow("first of two usable, whatever the versions")
            << QList<PlgFixture::Attributes> {entry(QStringLiteral("1.0")), entry(QStringLiteral("3.0"))} << "1.0";
        QTest::newRow("entry without host never chosen")
            << QList<PlgFixture::Attributes> {noHost, entry(QStringLiteral("2.5"))} << "2.5";
        QTest::newRow("name compared with case") << QList<PlgFixture::Attributes> {other} << "";
        // One entry fails on its date and the other on its missing host, so the search runs
        // through the whole list and finds nothing.
        QTest::newRow("none usable") << QList<PlgFixture::Attributes> {expired, noHost} << "";
    }

    void firstUsableEntryGivesTheVersion()
    {
        QFETCH(QList<PlgFixture::Attributes>, entries);
        QFETCH(QString, version);
        QVERIFY(writeList(entries));
        const KPluginLocator locator;
        // A list without a usable entry is still a loaded list, so this must hold for all rows.
        QVERIFY(locator.isListLoaded());
        // A value no row expects, so an untouched result can be told from an emptied one.
        QString found = QStringLiteral("unchanged");
        QCOMPARE(locator.findPluginVersion(packageName, &found), !version.isEmpty());
        QCOMPARE(found, version.isEmpty() ? QStringLiteral("unchanged") : version);
    }

    void packageChecks_data()
    {
        // The text is a set of key phrases that the test looks for one by one; a comma merely
        // separates them for the reader.
        QTest::addColumn<QString>("damage");
        QTest::addColumn<bool>("found");
        QTest::newRow("intact package") << "" << true;
        QTest::newRow("no package folder") << "remove folder" << false;
        QTest::newRow("empty package folder") << "empty folder" << false;
        QTest::newRow("attribute file names the package in another case") << "attr name case" << false;
        QTest::newRow("attribute file of another version") << "attr version" << false;
        QTest::newRow("attribute file abandoned") << "attr abandon" << false;
        QTest::newRow("attribute file expired") << "attr expired" << false;
        QTest::newRow("attribute file without host") << "attr no host" << false;
        QTest::newRow("attribute file under another key") << "attr key" << false;
        QTest::newRow("attribute file not XML") << "attr malformed" << false;
        QTest::newRow("attribute file empty") << "attr empty" << false;
        // The name of the root element in the attribute file is not checked, in contrast to that
        // of the list.
        QTest::newRow("attribute file of any element name") << "attr root name" << true;
        // Up to two seconds after the recorded time are allowed, so +1 passes and +3 does not.
        QTest::newRow("library written a second after install") << "library +1" << true;
        QTest::newRow("library written three seconds after install") << "library +3" << false;
        QTest::newRow("file in a sub-folder changed") << "data +3" << false;
        // These two names are skipped while walking the folder, so a late archive does no harm
        // here.
        QTest::newRow("archive and attribute file are not compared") << "archive +3" << true;
        QTest::newRow("no recorded time") << "no time" << false;
        // With nothing to compare, no recorded time is needed either.
        QTest::newRow("no recorded time, nothing compared") << "no time, none" << true;
        QTest::newRow("listed files unchanged") << "list library" << true;
        QTest::newRow("listed file missing") << "list missing" << false;
        // A list replaces the walk: a change in a file it does not name goes unnoticed.
        QTest::newRow("unlisted file changed") << "list library, data +3" << true;
        QTest::newRow("listed folder changed") << "list data, data +3" << false;
        QTest::newRow("empty part walks the whole folder") << "list empty part, data +3" << false;
        // The exception for the archive belongs to the walk. Named in the list, it is compared
        // like any other file.
        QTest::newRow("listed archive compared") << "list archive, archive +3" << false;
        // The files out there carry the install time, so just the path can be the reason for the
        // refusal.
        QTest::newRow("listed path leaving the package") << "list outside" << false;
        // The walk has to end in spite of the loop, and the link is no reason to refuse since its
        // target lies inside the package.
        QTest::newRow("folder linked back into itself") << "link loop" << true;
        QTest::newRow("listed file a link out of the package") << "list library, library link out" << false;
        QTest::newRow("walked file a link out of the package") << "file link out" << false;
        QTest::newRow("walked folder a link out of the package") << "folder link out" << false;
        QTest::newRow("attribute file a link out of the package") << "attr link out" << false;
        QTest::newRow("package folder a link to a folder outside the pool") << "package link out" << false;
        // A link is judged by where it leads, so one that stays in the package is accepted,
        // whether listed or met in the walk.
        QTest::newRow("listed file a link inside the package") << "list alias, alias in" << true;
        QTest::newRow("walked file a link inside the package") << "alias in" << true;
    }

    void packageChecks()
    {
        QFETCH(QString, damage);
        QFETCH(bool, found);
        QVERIFY(writeList({entry()}));
        PlgFixture::Attributes attributes = entry();
        // Looks for a phrase anywhere in the row's text, so a new phrase must not be contained in
        // one that another row uses, or it would trigger there too.
        const auto has = [&damage](const char *word) {
            return damage.contains(QLatin1String(word));
        };
        // The attribute changes come before the package is written, because writeGoodPackage puts
        // them into the attribute file.
        if (has("attr name case"))
            attributes.insert(QStringLiteral("name"), QStringLiteral("Tarvoseek"));
        if (has("attr version"))
            attributes.insert(QStringLiteral("version"), QStringLiteral("2.0.2"));
        if (has("attr abandon"))
            attributes.insert(QStringLiteral("abandon"), QStringLiteral("1"));
        if (has("attr expired"))
            attributes.insert(QStringLiteral("expired"), QStringLiteral("2001-01-01 00:00:00"));
        if (has("attr no host"))
            attributes.remove(QStringLiteral("host"));
        // The empty value is set on purpose: leaving the attribute out would make the fixture
        // record the install time.
        if (has("no time"))
            attributes.insert(QStringLiteral("time"), QString());
        // Capitals are used here to show that the marker is recognised without case.
        if (has(", none"))
            attributes.insert(QStringLiteral("check_filelist"), QStringLiteral("<NONE>"));
        if (has("list library"))
            attributes.insert(QStringLiteral("check_filelist"), QStringLiteral("tarvoseekclient.dll"));
        if (has("list missing"))
            attributes.insert(QStringLiteral("check_filelist"), QStringLiteral("tarvoseekclient.dll;missing.dll"));
        if (has("list data"))
            attributes.insert(QStringLiteral("check_filelist"), QStringLiteral("tarvoseekclient.dll;data"));
        // The part after the semicolon is empty and so names the package folder itself, which
        // brings the whole walk back.
        if (has("list empty part"))
            attributes.insert(QStringLiteral("check_filelist"), QStringLiteral("tarvoseekclient.dll;"));
        if (has("list archive"))
            attributes.insert(QStringLiteral("check_filelist"), QStringLiteral("download.7z"));
        if (has("list outside"))
            attributes.insert(QStringLiteral("check_filelist"), QStringLiteral("tarvoseekclient.dll;../outside"));
        if (has("list alias"))
            attributes.insert(QStringLiteral("check_filelist"), QStringLiteral("alias.dll"));
        const QString folder = writeGoodPackage(attributes);
        QVERIFY(!folder.isEmpty());

        const QDateTime installed = PlgFixture::installTime();
        // Unchanged files beside the package, which neither a listed path nor a link may reach.
        const QString outside = pluginDirPath(2) + QStringLiteral("/outside");
        QVERIFY(QDir().mkpath(outside));
        // The temporary object creates an empty file and closes it at the end of the statement, so
        // the time set next is not overwritten by a later write.
        QVERIFY(QFile(outside + QStringLiteral("/f")).open(QIODevice::WriteOnly));
        QVERIFY(PlgFixture::setWritten(outside + QStringLiteral("/f"), installed));
        // Moves what is at the path to the target and leaves a link in its place. Moving keeps the
        // modification times, so the content would still pass and the refusal rests on the link.
        // If nothing is there, just the link is made.
        const auto replaceByLink = [](const QString &path, const QString &target) {
            return (!QFileInfo::exists(path) || QFile::rename(path, target)) && QFile::link(target, path);
        };
        if (has("library link out"))
            QVERIFY(replaceByLink(folder + QStringLiteral("/tarvoseekclient.dll"), outside + QStringLiteral("/lib")));
        if (has("file link out"))
            QVERIFY(QFile::link(outside + QStringLiteral("/f"), folder + QStringLiteral("/data/f")));
        if (has("folder link out"))
            QVERIFY(QFile::link(outside, folder + QStringLiteral("/data/more")));
        if (has("attr link out"))
            QVERIFY(replaceByLink(folder + QStringLiteral("/__attr.plg"), outside + QStringLiteral("/__attr.plg")));
        if (has("package link out"))
            QVERIFY(replaceByLink(folder, outside + QStringLiteral("/package")));
        if (has("alias in"))
            QVERIFY(
                QFile::link(folder + QStringLiteral("/tarvoseekclient.dll"), folder + QStringLiteral("/alias.dll")));
        if (has("remove folder"))
            QVERIFY(QDir(folder).removeRecursively());
        // The folder is made again without content, so the locator finds it but no attribute file
        // in it.
        if (has("empty folder")) {
            QVERIFY(QDir(folder).removeRecursively());
            QVERIFY(QDir().mkpath(folder));
        }
        // Replaces the attribute file by the right text under a wrong key.
        if (has("attr key")) {
            QFile file(folder + QStringLiteral("/__attr.plg"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(PlgFixture::encipher(QStringLiteral("12345678"), PlgFixture::pluginElement(attributes)));
        }
        // The broken text is enciphered under the proper key, so the failure lies in the XML and
        // not in the deciphering.
        if (has("attr malformed"))
            QVERIFY(PlgFixture::writeAttributeFile(folder, "<plugin name=\"tarvoseek\""));
        if (has("attr empty"))
            QVERIFY(QFile(folder + QStringLiteral("/__attr.plg")).resize(0));
        // This document is built without writePackage, so the recorded time has to be added by
        // hand; without it the file check would refuse the package and hide what the row tests.
        if (has("attr root name")) {
            attributes.insert(QStringLiteral("time"), PlgFixture::timeText(installed));
            QByteArray document = PlgFixture::pluginElement(attributes);
            document.replace("<plugin", "<package");
            QVERIFY(PlgFixture::writeAttributeFile(folder, document));
        }
        // The times are changed after all writing, since writing a file again would reset them.
        if (has("library +1"))
            QVERIFY(PlgFixture::setWritten(folder + QStringLiteral("/tarvoseekclient.dll"), installed.addSecs(1)));
        if (has("library +3"))
            QVERIFY(PlgFixture::setWritten(folder + QStringLiteral("/tarvoseekclient.dll"), installed.addSecs(3)));
        if (has("data +3"))
            QVERIFY(PlgFixture::setWritten(folder + QStringLiteral("/data/index.dat"), installed.addSecs(3)));
        if (has("archive +3"))
            QVERIFY(PlgFixture::setWritten(folder + QStringLiteral("/download.7z"), installed.addSecs(3)));
        // The link in data points back to the package folder, so a walk following it blindly would
        // go round without end.
        if (has("link loop"))
            QVERIFY(QFile::link(folder, folder + QStringLiteral("/data/loop")));

        const KPluginLocator locator;
        QString result = QStringLiteral("unchanged");
        QCOMPARE(locator.checkInstalledPlugin(packageName, &result), found);
        // The result is the package folder with the separators of the platform; after a refusal it
        // keeps its old value.
        QCOMPARE(result, found ? QDir::toNativeSeparators(folder) : QStringLiteral("unchanged"));
    }

    void packageChangedAfterInstallIsNotUsed()
    {
        QVERIFY(writeList({entry()}));
        const QString folder = writeGoodPackage();
        const KPluginLocator locator;
        QString result;
        QVERIFY(locator.checkInstalledPlugin(packageName, &result));
        // Every check walks the files again: a library replaced later is refused by the same locator.
        QFile library(folder + QStringLiteral("/tarvoseekclient.dll"));
        // Appending moves the modification time from the install time to now, far past the two
        // seconds allowed.
        QVERIFY(library.open(QIODevice::WriteOnly | QIODevice::Append));
        library.write("patched");
        // Closing writes the bytes out, so file and time are settled before the next check.
        library.close();
        QVERIFY(!locator.checkInstalledPlugin(packageName, &result));
        // With the old time restored the package passes again although its content is longer: the
        // check goes by the modification time and does not read the content.
        QVERIFY(PlgFixture::setWritten(library.fileName(), PlgFixture::installTime()));
        QVERIFY(locator.checkInstalledPlugin(packageName, &result));
    }

    void versionThatLeavesThePoolIsRefused_data()
    {
        QTest::addColumn<QString>("version");
        // The folder name is package, underscore and version. Below addons/pool/win-i386 this
        // gives tarvoseek_1/../../../list: the first step up cancels tarvoseek_1, the next two
        // leave win-i386 and pool, and the path ends in addons/list.
        QTest::newRow("parent folder") << "1/../../../list";
        QTest::newRow("separator") << "1/2";
        // Refused as well, although a backslash is an ordinary character in file names on Linux.
        QTest::newRow("backslash") << "1\\2";
        QTest::newRow("dots") << "..";
    }

    void versionThatLeavesThePoolIsRefused()
    {
        QFETCH(QString, version);
        // The refusal is already made when the folder name is composed; an empty path is the sign
        // for it.
        QCOMPARE(pluginPackageFolder(pluginDirPath(2), packageName, version), QString());
        // A folder that the version would reach, made to pass every other check.
        QVERIFY(writeList({entry(version)}));
        // cleanPath resolves the steps up, giving the real folder that a careless join would have
        // reached.
        const QString outside
            = QDir::cleanPath(pluginDirPath(2) + QLatin1Char('/') + packageName + QLatin1Char('_') + version);
        QVERIFY(QDir().mkpath(outside));
        QVERIFY(PlgFixture::writeAttributeFile(outside, PlgFixture::pluginElement(entry(version))));
        const KPluginLocator locator;
        QString result;
        QVERIFY(!locator.checkInstalledPlugin(packageName, &result));
        // In the first row this folder also holds the list file. The later removal in cleanup then
        // finds nothing, which does no harm as its result is ignored.
        QDir(outside).removeRecursively();
    }

    void unloadedListFindsNothing()
    {
        writeGoodPackage();
        // One extra character shifts the last 128, so the signature no longer fits. The package on
        // disk is intact, so the refusal below comes from the list alone.
        QVERIFY(PlgFixture::writeList(fixture.signedFile(PlgFixture::encipher(pluginListKey(), "<plugins/>")) + "x"));
        const KPluginLocator locator;
        QVERIFY(!locator.isListLoaded());
        QString result;
        QVERIFY(!locator.checkInstalledPlugin(packageName, &result));
    }

    void freshnessLimitIsTwoSecondsAfterTheRecordedTime()
    {
        QTemporaryDir folder;
        const QString file = folder.filePath(QStringLiteral("f"));
        QVERIFY(QFile(file).open(QIODevice::WriteOnly));
        const QDateTime recorded = PlgFixture::installTime();
        const QString time = PlgFixture::timeText(recorded);
        // Exactly two seconds is still inside the limit; the next step goes one millisecond beyond
        // it.
        QVERIFY(PlgFixture::setWritten(file, recorded.addSecs(2)));
        QVERIFY(checkPluginFilesUnchanged(folder.path(), time, QString()));
        QVERIFY(PlgFixture::setWritten(file, recorded.addMSecs(2001)));
        // "*.*" means the whole folder, as the empty list above does.
        QVERIFY(!checkPluginFilesUnchanged(folder.path(), time, QStringLiteral("*.*")));
        // A time that cannot be read refuses the package unless the list is the marker and nothing
        // else; one letter more makes it an ordinary file name.
        QVERIFY(!checkPluginFilesUnchanged(folder.path(), QStringLiteral("yesterday"), QStringLiteral("<none>x")));
        QVERIFY(checkPluginFilesUnchanged(folder.path(), QStringLiteral("yesterday"), QStringLiteral("<None>")));
        // The file itself rather than a folder.
        QVERIFY(findFilesModifiedAfter(file, std::numeric_limits<qint64>::max(), QStringLiteral("anything")));
        // True means that no compared file is later than the limit. No file time can pass the
        // largest limit there is, so false here stems from the missing path alone.
        QVERIFY(
            !findFilesModifiedAfter(file + QStringLiteral(".missing"), std::numeric_limits<qint64>::max(), QString()));
    }

    void processLocatorFindsTheInstalledPackage()
    {
        // The process-wide locator reads the list once, on this first call.
        QVERIFY(writeList({entry(), entry(QStringLiteral("9.0"))}));
        // Version 2.0.1 stands first in the list and is therefore the one looked for, although 9.0
        // is installed too.
        const QString folder = writeGoodPackage();
        // Intact packages of a later version and of another name are not the listed one.
        QVERIFY(!writeGoodPackage(entry(QStringLiteral("9.0"))).isEmpty());
        PlgFixture::Attributes other = entry();
        // This package is complete on disk but has no entry in the list, and an installed folder
        // alone does not count.
        other.insert(QStringLiteral("name"), QStringLiteral("other"));
        QVERIFY(!PlgFixture::writePackage(QStringLiteral("other"), packageVersion, {}, PlgFixture::installTime(), other)
                     .isEmpty());
        QString result = QStringLiteral("unchanged");
        // This call reads the list, so it must be written before, and no earlier test in this
        // executable may use getInstalledPluginPath.
        QVERIFY(!getInstalledPluginPath(QStringLiteral("other"), &result));
        QCOMPARE(result, QStringLiteral("unchanged"));
        QVERIFY(getInstalledPluginPath(packageName, &result));
        QCOMPARE(result, QDir::toNativeSeparators(folder));
        // The returned path must work as a folder to which a file name can be joined.
        QCOMPARE(QFileInfo(result + QStringLiteral("/tarvoseekclient.dll")).isFile(), true);
        // The list is not read again; the package is.
        QFile::remove(pluginListFilePath());
        // Succeeds with the list file gone, because the entries are kept from the first call.
        QVERIFY(getInstalledPluginPath(packageName, &result));
        QVERIFY(QDir(folder).removeRecursively());
        // The folder has gone since the last success, so an earlier answer must not be kept and
        // returned again.
        QVERIFY(!getInstalledPluginPath(packageName, &result));
    }
};

// The locator needs no windows, so a plain core application is enough to run these tests.
QTEST_GUILESS_MAIN(TestPluginLocator)
#include "tst_pluginlocator.moc"
