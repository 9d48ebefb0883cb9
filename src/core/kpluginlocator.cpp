/*
 * Decides whether a named add-on package lies in the pool, may be used and is unchanged, and gives
 * its folder. The locator loads the list once; checkInstalledPlugin() takes the version from it,
 * derives the folder and compares that folder's attribute file with the list entry. Last, the
 * times of the package's files are held against the time recorded in the attribute file. Times are
 * compared as 100-nanosecond steps since 1601.
 */
#include "core/kpluginlocator.h"
#include "core/kpluginlist.h"
#include "utility/kpathutil.h"

#include <corvane/orx.h>

#include <QDateTime>
#include <QDir>
#include <QDomDocument>
#include <QFileInfo>
#include <QSet>

#include <algorithm>

namespace {

const QString timeFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss");
const QString attributeFileName = QStringLiteral("__attr.plg");
// 134774 days of 86400000 milliseconds.
constexpr qint64 msecsFrom1601To1970 = Q_INT64_C(11644473600000);

QMap<QString, int> editionNames()
{
    return {
        {QStringLiteral("free"), 1},
        {QStringLiteral("commercial"), 2},
        {QStringLiteral("professional"), 3},
        {QStringLiteral("educational"), 4},
    };
}

bool lastWriteTime(const QFileInfo &info, qint64 *fileTime)
{
    // Milliseconds since 1970 are moved to the 1601 origin and multiplied by 10000, so the start
    // of 1970 becomes 116444736000000000.
    const QDateTime modified = info.lastModified();
    if (!modified.isValid())
        return false;
    *fileTime = (modified.toMSecsSinceEpoch() + msecsFrom1601To1970) * 10000;
    return true;
}

// These names may be newer than the limit in any folder walked; a file named outright in the file
// list is not exempt.
bool isSkippedEntry(const QString &name)
{
    return name.compare(QLatin1String("download.7z"), Qt::CaseInsensitive) == 0
        || name.compare(attributeFileName, Qt::CaseInsensitive) == 0;
}

// Whether the real path of path (every link followed) is root, the real path of the package
// folder, or lies below it.
bool realPathInside(const QString &root, const QString &path)
{
    const QString real = QFileInfo(path).canonicalFilePath();
    // The added slash keeps "/pool/ab" from counting as inside "/pool/a".
    return !root.isEmpty() && !real.isEmpty() && (real == root || real.startsWith(root + QLatin1Char('/')));
}

// Folders already walked, by their canonical path, so that a link back up the tree ends the walk.
// A link is followed only where it stays inside the package: one that leaves it fails the walk.
bool walkFiles(const QString &path, qint64 limit, const QString &fileList, const QString &root, QSet<QString> *visited)
{
    const QFileInfo info(path);
    if (!info.exists())
        return false;
    if (!info.isDir()) {
        qint64 written = 0;
        return lastWriteTime(info, &written) && written <= limit;
    }
    if (!fileList.isEmpty() && fileList != QLatin1String("*.*")) {
        if (fileList.compare(QLatin1String("<none>"), Qt::CaseInsensitive) == 0)
            return true;
        const QStringList parts = fileList.split(QLatin1Char(';'));
        for (const QString &part : parts) {
            const QString listed = path + QLatin1Char('/') + part;
            if (!realPathInside(root, listed) || !walkFiles(listed, limit, QString(), root, visited))
                return false;
        }
        return true;
    }
    const QString canonical = info.canonicalFilePath();
    if (visited->contains(canonical))
        return true;
    visited->insert(canonical);
    const QDir folder(path);
    if (!folder.isReadable())
        return true;
    // Hidden entries count as well. System makes Qt list broken links, which have no canonical
    // path and so fail the test below.
    const QFileInfoList entries
        = folder.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::NoSort);
    for (const QFileInfo &entry : entries) {
        if (isSkippedEntry(entry.fileName()))
            continue;
        if (entry.isSymLink() && !realPathInside(root, entry.filePath()))
            return false;
        if (entry.isDir()) {
            if (!walkFiles(entry.filePath(), limit, QString(), root, visited))
                return false;
            continue;
        }
        qint64 written = 0;
        if (!lastWriteTime(entry, &written) || written > limit)
            return false;
    }
    return true;
}

} // namespace

KPluginAuthInfo::KPluginAuthInfo()
    : distribNumber(orx::product::distribNumber())
    , authTypes(editionNames())
{
    bool ok = false;
    authType = suiteRegistryValue(QStringLiteral("AuthType")).toInt(&ok);
    // Covers both a missing value and one that is not a number.
    if (!ok)
        authType = orx::auth::defaultAuthTypeId();
}

KPluginAuthInfo::KPluginAuthInfo(const QString &distribNumber, int authType)
    : distribNumber(distribNumber)
    , authType(authType)
    , authTypes(editionNames())
{
}

KPluginLocator::KPluginLocator()
    : poolPath(pluginDirPath(2))
{
    // authInfo is a member and therefore complete before this body runs; its distribution number
    // filters the list.
    listLoaded = loadPluginList(authInfo.distribNumber, &packages);
}

// folder is written only when every check has passed.
bool KPluginLocator::checkInstalledPlugin(const QString &name, QString *folder) const
{
    QString version;
    if (!listLoaded || !findPluginVersion(name, &version))
        return false;
    const QString packageFolder = pluginPackageFolder(poolPath, name, version);
    if (packageFolder.isEmpty() || !QFileInfo(packageFolder).isDir())
        return false;
    // The folder itself, not a link to one elsewhere: what is checked and loaded lies in the pool.
    const QString pool = QFileInfo(poolPath).canonicalFilePath();
    if (pool.isEmpty()
        || QFileInfo(packageFolder).canonicalFilePath()
            != pool + QLatin1Char('/') + QFileInfo(packageFolder).fileName())
        return false;
    KPluginInfo attributes;
    if (!readPluginAttrFile(packageFolder, &attributes) || !isPluginUsable(attributes))
        return false;
    // The attribute file must agree with the list on name and version, and any text in abandon
    // rejects the package, even "0".
    if (attributes.name != name || !attributes.abandon.isEmpty() || attributes.version != version)
        return false;
    if (!checkPluginFilesUnchanged(packageFolder, attributes.time, attributes.check_filelist))
        return false;
    *folder = packageFolder;
    return true;
}

bool KPluginLocator::findPluginVersion(const QString &name, QString *version) const
{
    for (const KPluginInfo &info : packages) {
        // The first usable entry in list order wins, without comparing versions; an expired or
        // filtered one lets a later entry of the same name through.
        if (info.name == name && isPluginUsable(info, &authInfo)) {
            *version = info.version;
            return true;
        }
    }
    return false;
}

bool getInstalledPluginPath(const QString &name, QString *folder)
{
    // Built on the first call; a list that failed to load is not read again in this process.
    static const KPluginLocator locator;
    return locator.checkInstalledPlugin(name, folder);
}

QString pluginPackageFolder(const QString &poolPath, const QString &name, const QString &version)
{
    // Name and version come from the list: the folder they make must be one entry of the pool.
    const QString folderName = name + QLatin1Char('_') + version;
    // "abc" and "1.2" make "abc_1.2"; a separator or ".." in either part gives an empty path.
    if (poolPath.isEmpty() || name.isEmpty() || folderName.contains(QLatin1Char('/'))
        || folderName.contains(QLatin1Char('\\')) || folderName.contains(QLatin1String(".."))
        || folderName.contains(QChar(0)))
        return QString();
    return QDir::toNativeSeparators(poolPath + QLatin1Char('/') + folderName);
}

bool readPluginAttrFile(const QString &folder, KPluginInfo *info)
{
    const QString path = folder + QLatin1Char('/') + attributeFileName;
    QDomDocument document;
    // The location is tested before the file is opened, so a link leading out of the package is
    // not read. The 0 means that no trailer is cut off.
    if (!isInsidePackage(folder, path) || !readPlgDocument(path, &document, pluginAttributeKey(), 0))
        return false;
    KPluginInfo attributes;
    parsePluginElement(document.documentElement(), &attributes);
    *info = attributes;
    return true;
}

bool isPluginUsable(const KPluginInfo &info, const KPluginAuthInfo *authInfo)
{
    // Without given values the current ones are fetched, and the call repeats once with them.
    if (!authInfo) {
        const KPluginAuthInfo fresh;
        return isPluginUsable(info, &fresh);
    }
    if (info.name.isEmpty() || info.version.isEmpty() || info.type.isEmpty() || info.host.isEmpty())
        return false;
    if (!info.expired.isEmpty()) {
        // Read as local time, like the current time it is compared with.
        const QDateTime expired = QDateTime::fromString(info.expired, timeFormat);
        if (expired.isValid() && expired < QDateTime::currentDateTime())
            return false;
    }
    return isDistribNumberAllowed(authInfo->distribNumber, info.include_dictnum, info.exclude_dictnum)
        && isAuthTypeAllowed(*authInfo, info.auth);
}

bool isAuthTypeAllowed(const KPluginAuthInfo &authInfo, const QString &auth)
{
    // A package that names no edition is for every edition.
    if (auth.isEmpty())
        return true;
    const QStringList names = auth.split(QLatin1Char(';'));
    return std::any_of(names.cbegin(), names.cend(), [&authInfo](const QString &edition) {
        // Names match exactly, case included: "free;professional" admits types 1 and 3, and an
        // unknown name matches nothing.
        const auto found = authInfo.authTypes.constFind(edition);
        return found != authInfo.authTypes.constEnd() && found.value() == authInfo.authType;
    });
}

bool checkPluginFilesUnchanged(const QString &folder, const QString &time, const QString &checkFileList)
{
    // Stays 0 when the recorded time cannot be read, so any checked file written after 1601 fails.
    qint64 limit = 0;
    const QDateTime recorded = QDateTime::fromString(time, timeFormat);
    if (recorded.isValid()) {
        const QDateTime origin(QDate(1601, 1, 1), QTime(0, 0), Qt::UTC);
        // Two seconds are added because the recorded time has only whole seconds. A recorded time
        // equal to the start of 1970 in UTC gives 116444736020000000.
        limit = origin.msecsTo(recorded.addSecs(1).addSecs(1)) * 10000;
    }
    return findFilesModifiedAfter(folder, limit, checkFileList);
}

// True means that no checked file is later than limit; one written exactly at the limit passes.
// Each call starts with an empty set of visited folders.
bool findFilesModifiedAfter(const QString &path, qint64 limit, const QString &fileList)
{
    QSet<QString> visited;
    return walkFiles(path, limit, fileList, QFileInfo(path).canonicalFilePath(), &visited);
}

bool isInsidePackage(const QString &folder, const QString &path)
{
    // A path that does not exist has no canonical form and counts as outside.
    return realPathInside(QFileInfo(folder).canonicalFilePath(), path);
}
