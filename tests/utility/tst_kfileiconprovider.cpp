// File-type icons: the suite's document types from the resource file, the shell's icon by suffix,
// the generic image for remote files.

#include "testapplication.h"
#include "utility/kfileiconengine.h"
#include "utility/kfileiconprovider.h"
#include "utility/kiconloader.h"

#include <tavos/shellicon.h>

#include <QImageReader>
#include <QPainter>
#include <QPointer>
#include <QResource>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// One question put to the shell, as the seam received it: the path or bare name, and whether the
// type alone should decide.
struct ShellQuery
{
    QString path;
    bool byTypeOnly;
};

} // namespace

// The cases share the process's one provider, whose cache outlives each of them, so several use
// suffixes of their own such as "bin3" or "txt4". The seams capture this object and read its
// members at the time of the call. Order matters at the end, where the last case makes the
// application quit.
class TestFileIconProvider : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir tree;
    QList<ShellQuery> queries;
    // The drive type the seam reports for every path; a case changes it to move its files to
    // another kind of drive.
    tavos::DriveType drive = tavos::DriveType::Fixed;

    // An existing file is kept, but its permissions are set anew each time. Without the flag
    // nobody may execute it, which matters because executables are asked for by full path and
    // never cached.
    QString makeFile(const QString &name, bool executable = false)
    {
        const QString path = tree.filePath(name);
        QFile file(path);
        if (!file.exists()) {
            file.open(QIODevice::WriteOnly);
            file.close();
        }
        QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner;
        if (executable)
            permissions |= QFile::ExeOwner;
        file.setPermissions(permissions);
        return path;
    }

    // The flags, in order, skip the shell, ask it for remote files too, and allow the generic
    // image as a fallback. This combination asks the shell for local files and gives remote ones
    // the generic image.
    QIcon rowIcon(const QString &path) { return fileIcon(QFileInfo(path), false, false, true); }

    // Empties the log and installs the recording seam again, which also restores it after a case
    // that removed it.
    void countShellQueries()
    {
        queries.clear();
        // Every query answers with the real image list's text icon.
        tavos::setShellFileIconIndexSeam([this](const QString &path, bool byTypeOnly) {
            queries << ShellQuery {path, byTypeOnly};
            return textIconIndex;
        });
    }

    int textIconIndex = 0;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(tree.isValid());
        QVERIFY(QResource::registerResource(QStringLiteral(KTAV_RESOURCE_FILE)));
        // Has to be set before the first icon is asked for, because a failed start is remembered
        // for the rest of the process.
        if (qEnvironmentVariableIsSet("TAV_TEST_NO_SHELL_APARTMENT"))
            tavos::setShellApartmentFailureSeam(true);
        tavos::setDriveTypeSeam([this](const QString &) { return drive; });
        // Asked while the real query is still in place, as init() installs the recording one only
        // afterwards. Index 0 stands for no icon, so the answer must be greater.
        textIconIndex = tavos::shellFileIconIndex(QStringLiteral("x.txt"), true);
        QVERIFY(textIconIndex > 0);
    }

    void init()
    {
        drive = tavos::DriveType::Fixed;
        countShellQueries();
    }

    // The names need no files behind them: the suffix decides, in any case. The application's name
    // matters only to "xml", which has a separate icon in "tav" and in "zk". The last row shows
    // that a document type is recognised before a path is treated as remote.
    void suiteDocumentTypes_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("application");
        QTest::addColumn<QString>("icon");
        QTest::newRow("upper-case docx") << "report.DOCX"
                                         << "tavdesktop"
                                         << "docx";
        QTest::newRow("mixed-case rtf") << "notes.Rtf"
                                        << "tavdesktop"
                                        << "doc";
        QTest::newRow("tavx") << "a.tavx"
                              << "tavdesktop"
                              << "tav";
        QTest::newRow("tixx") << "a.tixx"
                              << "tavdesktop"
                              << "tav";
        QTest::newRow("vunx") << "a.vunx"
                              << "tavdesktop"
                              << "vun";
        QTest::newRow("vutx") << "b.vutx"
                              << "tavdesktop"
                              << "vut";
        QTest::newRow("csv") << "t.csv"
                             << "tavdesktop"
                             << "xls";
        QTest::newRow("mind map") << "m.pof"
                                  << "tavdesktop"
                                  << "processon_mind";
        QTest::newRow("xml elsewhere") << "data.xml"
                                       << "tavdesktop"
                                       << "defaultxml";
        QTest::newRow("xml in tav") << "data.xml"
                                    << "tav"
                                    << "tavxml";
        QTest::newRow("xml in zk") << "data.xml"
                                   << "zk"
                                   << "zkxml";
        QTest::newRow("remote docx") << "\\\\server\\share\\r.docx"
                                     << "tavdesktop"
                                     << "docx";
    }

    void suiteDocumentTypes()
    {
        QFETCH(QString, fileName);
        QFETCH(QString, application);
        QFETCH(QString, icon);
        const QString before = QCoreApplication::applicationName();
        QCoreApplication::setApplicationName(application);
        // With the shell skipped and no fallback allowed, the icon can come only from the suite's
        // own resources.
        const QIcon found = fileIcon(QFileInfo(fileName), true, false, false);
        // The same entry's icon is handed out again.
        QCOMPARE(fileIcon(QFileInfo(fileName), true, false, false).cacheKey(), found.cacheKey());
        // The name is put back before anything is verified, since a failing check leaves the
        // function and later cases would run under the wrong application.
        QCoreApplication::setApplicationName(before);

        QVERIFY(!found.isNull());
        QCOMPARE(found.name(), icon);
        QVERIFY(queries.isEmpty());
        // The icon offers exactly the frames of its ".ico".
        QImageReader reader(QStringLiteral(":/icon/ico/%1.ico").arg(icon));
        QVERIFY(reader.imageCount() > 0);
        QCOMPARE(found.availableSizes().size(), reader.imageCount());
        QVERIFY(!found.pixmap(32, 32).isNull());
    }

    void framesAreReadOnlyWhenFirstNeeded()
    {
        KFileIconEngine engine(QStringLiteral(":/icon/ico/pdf.ico"));
        QCOMPARE(engine.key(), QStringLiteral("KIconEngine"));
        QVERIFY(!engine.framesLoaded());
        // A copy of an unread engine must stay unread; otherwise copying an icon would already
        // cost the reading of its frames.
        std::unique_ptr<QIconEngine> unread(engine.clone());
        QVERIFY(!static_cast<KFileIconEngine *>(unread.get())->framesLoaded());

        QImage image(32, 32, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        engine.paint(&painter, image.rect(), QIcon::Normal, QIcon::Off);
        painter.end();
        QVERIFY(engine.framesLoaded());
        // The image began fully transparent, so an opaque or partly opaque centre proves that
        // something was drawn.
        QVERIFY(qAlpha(image.pixel(16, 16)) > 0);
        // Once the frames are read a copy takes them along instead of reading them again.
        std::unique_ptr<QIconEngine> read(engine.clone());
        QVERIFY(static_cast<KFileIconEngine *>(read.get())->framesLoaded());
        QCOMPARE(read->actualSize(QSize(32, 32), QIcon::Normal, QIcon::Off),
                 engine.actualSize(QSize(32, 32), QIcon::Normal, QIcon::Off));
    }

    void missingResourceStillGivesAnIcon()
    {
        // The icon owns the engine. Having one is enough for it not to be null, even though there
        // are no frames to show, and the name still comes from the path.
        QIcon icon(new KFileIconEngine(QStringLiteral(":/icon/ico/nothing-here.ico")));
        QVERIFY(!icon.isNull());
        QVERIFY(icon.pixmap(32, 32).isNull());
        QVERIFY(icon.availableSizes().isEmpty());
        QCOMPARE(icon.name(), QStringLiteral("nothing-here"));
    }

    void shellIconIsAskedOncePerSuffix()
    {
        const QString lower = makeFile(QStringLiteral("c.bin"));
        const QIcon first = rowIcon(lower);
        QVERIFY(!first.isNull());
        QCOMPARE(queries.size(), 1);
        // The type alone decides: only the name is handed over.
        QCOMPARE(queries.at(0).path, QStringLiteral("c.bin"));
        QVERIFY(queries.at(0).byTypeOnly);
        // An equal cache key means the very same icon was handed out, and the count staying at 1
        // shows that it came from the cache.
        QCOMPARE(rowIcon(makeFile(QStringLiteral("other.bin"))).cacheKey(), first.cacheKey());
        QCOMPARE(queries.size(), 1);
        // The cache key keeps the suffix's case.
        rowIcon(makeFile(QStringLiteral("d.BIN")));
        // "BIN" is a new key beside "bin", so the count goes from 1 to 2; the next file with "BIN"
        // finds it and the count stays there.
        QCOMPARE(queries.size(), 2);
        rowIcon(makeFile(QStringLiteral("e.BIN")));
        QCOMPARE(queries.size(), 2);
    }

    void ownIconsAreAskedEveryTime_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("executable") << "executable";
        QTest::newRow("symbolic link") << "link";
        QTest::newRow("no suffix") << "bare";
        QTest::newRow("not a file") << "missing";
    }

    void ownIconsAreAskedEveryTime()
    {
        QFETCH(QString, kind);
        QString path;
        if (kind == QLatin1String("executable")) {
            path = makeFile(QStringLiteral("tool.sh"), true);
        } else if (kind == QLatin1String("link")) {
            path = tree.filePath(QStringLiteral("shortcut.lnk"));
            // The link has an existing target, so the row is about the link itself and not about a
            // missing file.
            QFile::link(makeFile(QStringLiteral("target.txt2")), path);
        } else if (kind == QLatin1String("bare")) {
            path = makeFile(QStringLiteral("README"));
        } else {
            path = tree.filePath(QStringLiteral("gone.bin2"));
        }
        // Asked twice on purpose: a cached answer would leave only one query in the log.
        rowIcon(path);
        rowIcon(path);
        QCOMPARE(queries.size(), 2);
        // Executables and links can carry an icon of their own, so the shell gets the full path
        // and looks at the file. The other two kinds send the bare name and let the type decide,
        // yet their answer is not kept either.
        const bool ownFile = kind == QLatin1String("executable") || kind == QLatin1String("link");
        QCOMPARE(queries.at(0).byTypeOnly, !ownFile);
        QCOMPARE(queries.at(0).path, ownFile ? path : QFileInfo(path).fileName());
    }

    // The share and the web address are remote by their form alone, which is why their rows report
    // a fixed drive.
    void remoteFilesGetTheGenericImage_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("drive");
        QTest::newRow("share") << "\\\\server\\share\\e.bin" << int(tavos::DriveType::Fixed);
        QTest::newRow("web") << "HTTPS://example.invalid/e.bin" << int(tavos::DriveType::Fixed);
        QTest::newRow("removable") << "/media/stick/e.bin" << int(tavos::DriveType::Removable);
        QTest::newRow("network mount") << "/mnt/nfs/e.bin" << int(tavos::DriveType::Remote);
        QTest::newRow("optical") << "/media/cd/e.bin" << int(tavos::DriveType::CdRom);
        QTest::newRow("unknown drive") << "/x/e.bin" << int(tavos::DriveType::Unknown);
        QTest::newRow("no root") << "/y/e.bin" << int(tavos::DriveType::NoRootDir);
    }

    void remoteFilesGetTheGenericImage()
    {
        QFETCH(QString, path);
        QFETCH(int, drive);
        // The fetched column hides the member of the same name, so the seam's value is set through
        // this.
        this->drive = tavos::DriveType(drive);
        QVERIFY(KFileIconProvider::isRemotePath(path));
        // Shares and addresses are no absolute paths here: a file's path is made absolute first.
        if (QDir::isRelativePath(path))
            return;
        // The same cache key as the named image, so it is the generic icon and not merely one that
        // looks like it.
        QCOMPARE(rowIcon(path).cacheKey(), pngIcon(QStringLiteral("icon_file")).cacheKey());
        QVERIFY(queries.isEmpty());
        // Asked for also for remote files, the shell answers.
        QVERIFY(!fileIcon(QFileInfo(path), false, true, true).isNull());
        // Exactly one query, from the call just made: the generic image above was given without
        // asking the shell.
        QCOMPARE(queries.size(), 1);
        // Without the fallback a remote file has no icon.
        QVERIFY(fileIcon(QFileInfo(path), false, false, false).isNull());
    }

    // The last two rows report a remote drive and must still count as local, so a path that is
    // relative or a single character is settled before the drive has a say.
    void localPaths_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("drive");
        QTest::newRow("fixed") << "/home/u/a.bin" << int(tavos::DriveType::Fixed);
        QTest::newRow("ram disk") << "/dev/shm/a.bin" << int(tavos::DriveType::RamDisk);
        QTest::newRow("one character") << "/" << int(tavos::DriveType::Remote);
        QTest::newRow("relative") << "docs/a.bin" << int(tavos::DriveType::Remote);
    }

    void localPaths()
    {
        QFETCH(QString, path);
        QFETCH(int, drive);
        this->drive = tavos::DriveType(drive);
        QVERIFY(!KFileIconProvider::isRemotePath(path));
    }

    void mountTableGivesTheDrive()
    {
        // Without the seam the drive comes from the real mount table, so the temporary folder must
        // be on a fixed disk or a RAM disk for this to pass.
        tavos::setDriveTypeSeam(nullptr);
        const QString drive = tavos::pathDrive(tree.filePath(QStringLiteral("a.bin")));
        QVERIFY(!drive.isEmpty());
        QVERIFY(tree.path().startsWith(drive));
        const tavos::DriveType type = tavos::driveType(drive);
        QVERIFY2(type == tavos::DriveType::Fixed || type == tavos::DriveType::RamDisk, qPrintable(drive));
        QVERIFY(!KFileIconProvider::isRemotePath(tree.filePath(QStringLiteral("a.bin"))));
        QCOMPARE(tavos::pathDrive(QStringLiteral("relative/a.bin")), QString());
        QCOMPARE(tavos::driveType(QStringLiteral("/no/such/root")), tavos::DriveType::NoRootDir);
        // Later cases need the controlled drive type again. The local variable hides the member
        // here, hence this.
        tavos::setDriveTypeSeam([this](const QString &) { return this->drive; });
    }

    void skippedShellIconHasNoFallback()
    {
        const QString path = makeFile(QStringLiteral("f.bin3"));
        // The fallback is allowed but does not apply: it is meant for remote files, and a local
        // one whose shell icon is skipped gets nothing.
        QVERIFY(fileIcon(QFileInfo(path), true, false, true).isNull());
        QVERIFY(queries.isEmpty());
    }

    void shellIconsOfTheIconTheme()
    {
        // The stand-in's image lists: the icon theme's MIME-type icon at 16, 32 and 48 pixels.
        tavos::setShellFileIconIndexSeam(nullptr);
        // With the recording seam removed this goes through the real query; init() installs the
        // seam again before the next case.
        const QIcon icon = rowIcon(makeFile(QStringLiteral("g.txt4")));
        QVERIFY(!icon.isNull());
        if (qEnvironmentVariableIsSet("TAV_TEST_NO_SHELL_APARTMENT"))
            return; // the toolkit's generic file icon
        const int index = tavos::shellFileIconIndex(QStringLiteral("h.png"), true);
        QVERIFY(index > 0);
        for (auto list :
             {tavos::ShellImageList::Small, tavos::ShellImageList::Large, tavos::ShellImageList::ExtraLarge})
            QVERIFY(!tavos::shellImageListIcon(list, index).isNull());
        // Index 0 gives no icon, which is why the other cases insist on an index above it.
        QVERIFY(tavos::shellImageListIcon(tavos::ShellImageList::Small, 0).isNull());
    }

    void withoutShellApartmentNothingIsCached()
    {
        if (!qEnvironmentVariableIsSet("TAV_TEST_NO_SHELL_APARTMENT"))
            QSKIP("runs when the shell's apartment cannot be started");
        // An icon still comes back, but the shell is not asked for it, so the log stays empty for
        // both files.
        QVERIFY(!rowIcon(makeFile(QStringLiteral("i.bin"))).isNull());
        rowIcon(makeFile(QStringLiteral("j.bin")));
        QVERIFY(queries.isEmpty());
        // The shell could start from here on, yet the next file still causes no query: the first
        // failure is final.
        tavos::setShellApartmentFailureSeam(false);
        // Not tried again in this process.
        rowIcon(makeFile(QStringLiteral("k.bin")));
        QVERIFY(queries.isEmpty());
    }

    // Last: the application's quit releases the provider.
    void releasedWhenTheApplicationQuits()
    {
        // The guarded pointer turns null when the provider is deleted, without keeping it alive.
        QPointer<KFileIconProvider> provider = KFileIconProvider::instance();
        // Quitting has to be posted, since a quit before the event loop runs would have no effect
        // and exec() would not return.
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        qApp->exec();
        // The loop has ended, so an object waiting for deferred deletion is deleted only by
        // delivering those events by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(provider.isNull());
        // A later question builds a new provider instead of reaching the old one.
        QVERIFY(!fileIcon(QFileInfo(QStringLiteral("a.docx")), true, false, false).isNull());
    }
};

TAV_TEST_MAIN(TestFileIconProvider)

#include "tst_kfileiconprovider.moc"
