/*
 * Chooses a file's icon by its suffix. Suffixes in the type table get one of the module's own
 * icons, built on first request and then shared. For the others the shell is asked, then the
 * toolkit, and a generic picture is the last resort, with the caller's flags able to cut this
 * chain short. Shell icons of ordinary files are cached by suffix. When the application quits, the
 * table is emptied, the shell's apartment is closed and the provider schedules its own deletion.
 */
#include "kfileiconprovider.h"

#include "kfileiconengine.h"
#include "kiconloader.h"

#include <tavos/shellicon.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileIconProvider>
#include <QPixmap>

namespace {

KFileIconProvider *provider = nullptr;
// Starting the shell's apartment is tried once per process.
bool comAttempted = false;

// Bits of imageListMask, to be combined: 5 asks for the small and the extra large pictures.
enum ImageListBit { SmallList = 1, LargeList = 2, ExtraLargeList = 4 };

} // namespace

KFileIconProvider *KFileIconProvider::instance()
{
    if (!provider)
        provider = new KFileIconProvider;
    return provider;
}

KFileIconProvider::KFileIconProvider()
{
    // suffixToIconId() returns some of these ids as literals (2, 5, 6, 15, 16, 17), so renumbering
    // a row means changing them there too.
    const struct
    {
        int id;
        QStringList suffixes;
        const char *name;
    } table[] = {
        {0, {"rtf", "doc", "docm"}, "doc"},
        {1, {"docx"}, "docx"},
        {2, {"tav"}, "tav"},
        {3, {"dotm", "dot", "dotx"}, "dot"},
        {4, {"tix"}, "tix"},
        {5, {"vun"}, "vun"},
        {6, {"vut"}, "vut"},
        {7, {"zk"}, "zk"},
        {8, {"zkt"}, "zkt"},
        {9, {"potm", "potx", "pot"}, "pot"},
        {10, {"xlam", "xla"}, "xla"},
        {11, {"xlsb", "xlsm", "csv", "xls"}, "xls"},
        {12, {"xlsx"}, "xlsx"},
        {13, {"xltm", "xltx", "xlt"}, "xlt"},
        {14, {"dif"}, "dif"},
        {15, {"xml"}, "tavxml"},
        {16, {"xml"}, "zkxml"},
        {17, {"xml"}, "defaultxml"},
        {18, {"ppsm", "ppsx", "pptm", "pps", "ppt"}, "ppt"},
        {19, {"pptx"}, "pptx"},
        {20, {"pdf"}, "pdf"},
        {21, {"tavs"}, "tavs"},
        {22, {"tavo"}, "tavo"},
        {23, {"zks"}, "zks"},
        {24, {"zko"}, "zko"},
        {25, {"vuns"}, "vuns"},
        {26, {"vuno"}, "vuno"},
        {27, {"txt"}, "txt"},
        {28, {"mth", "mhtml", "htm", "html"}, "html"},
        {29, {"pom"}, "processon_flow"},
        {30, {"pof"}, "processon_mind"},
        {31, {"form"}, "form"},
    };
    for (const auto &row : table) {
        typeTable.insert(
            row.id,
            KFileIconEntry {row.suffixes, QIcon(), QStringLiteral(":/icon/ico/%1.ico").arg(QLatin1String(row.name))});
    }
    if (QCoreApplication::instance())
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this,
                &KFileIconProvider::onAppAboutToQuit);
}

// Clearing the pointer lets a later instance() build a new provider instead of returning a deleted
// one.
KFileIconProvider::~KFileIconProvider()
{
    if (provider == this)
        provider = nullptr;
}

// Expects a lower-case suffix, as the comparisons are case-sensitive; icon() lowers it first.
// Gives -1, which no row uses, for an unknown suffix.
int KFileIconProvider::suffixToIconId(const QString &suffix) const
{
    // Three rows list "xml", so a search of the table could not tell them apart; the application's
    // name decides.
    if (suffix == QLatin1String("xml")) {
        const QString application = QCoreApplication::applicationName();
        if (application == QLatin1String("tav"))
            return 15;
        if (application == QLatin1String("zk"))
            return 16;
        return 17;
    }
    // These suffixes are in no row and borrow another type's icon; "tixx" gets that of "tav", not
    // that of "tix".
    if (suffix == QLatin1String("tavx") || suffix == QLatin1String("tixx"))
        return 2;
    if (suffix == QLatin1String("vunx"))
        return 5;
    if (suffix == QLatin1String("vutx"))
        return 6;
    for (auto entry = typeTable.cbegin(); entry != typeTable.cend(); ++entry) {
        if (entry->suffixes.contains(suffix))
            return entry.key();
    }
    return -1;
}

QIcon KFileIconProvider::icon(const QFileInfo &info, bool skipShellIcon, bool shellIconForRemote, bool fallback)
{
    const QString fileName = info.fileName();
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    // Only the part after the last dot counts: "Report.old.DOCX" gives "docx" and id 1. A name
    // without a dot gives an empty suffix and so no table entry.
    const QString suffix = dot < 0 ? QString() : fileName.mid(dot + 1).toLower();
    const int id = suffixToIconId(suffix);

    auto entry = typeTable.find(id);
    if (entry != typeTable.end()) {
        // The QIcon takes ownership of the engine and stays in the table, so later calls share it
        // and its frames.
        if (entry->icon.isNull())
            entry->icon = QIcon(new KFileIconEngine(entry->resourcePath));
        return entry->icon;
    }
    // This return comes before the fallback, so the caller gets a null icon even when fallback is
    // set.
    if (skipShellIcon)
        return QIcon();

    QIcon result;
    if (shellIconForRemote || !isRemotePath(info.absoluteFilePath()))
        result = shellOrToolkitIcon(info);
    if (fallback && result.isNull())
        result = pngIcon(QStringLiteral("icon_file"));
    return result;
}

QIcon KFileIconProvider::shellOrToolkitIcon(const QFileInfo &info)
{
    QIcon result = systemFileIcon(info);
    if (result.isNull())
        result = QFileIconProvider().icon(info);
    return result;
}

QIcon KFileIconProvider::systemFileIcon(const QFileInfo &info)
{
    QString key;
    // Only files whose icon is looked up by name alone get a key. Links and executables may each
    // have their own icon, so one entry per suffix would be wrong for them.
    if (info.isFile() && !info.isExecutable() && !info.isSymLink() && !info.suffix().isEmpty())
        key = QStringLiteral("tav_") + info.suffix();
    if (!key.isEmpty()) {
        const auto cached = shellIconCache.constFind(key);
        if (cached != shellIconCache.cend())
            return *cached;
    }
    if (!comAttempted) {
        comAttempted = true;
        comStarted = tavos::initializeShellApartment();
    }
    if (!comStarted)
        return QIcon();
    // A null icon is cached too, so the shell is not asked again for that suffix;
    // shellOrToolkitIcon() then turns to the toolkit each time.
    const QIcon result = shellIconForFile(info);
    if (!key.isEmpty())
        shellIconCache.insert(key, result);
    return result;
}

QIcon KFileIconProvider::shellIconForFile(const QFileInfo &info) const
{
    int index = 0;
    // Links and executables are looked up by their full path, other files by name only.
    if (info.isSymLink() || info.isExecutable()) {
        const QString path = QDir::toNativeSeparators(info.absoluteFilePath());
        if (path.isEmpty())
            return QIcon();
        index = tavos::shellFileIconIndex(path, false);
    } else {
        index = tavos::shellFileIconIndex(info.fileName(), true);
    }

    QIcon result;
    const struct
    {
        int bit;
        tavos::ShellImageList list;
    } lists[] = {
        {SmallList, tavos::ShellImageList::Small},
        {LargeList, tavos::ShellImageList::Large},
        {ExtraLargeList, tavos::ShellImageList::ExtraLarge},
    };
    // The one index is used in each list the mask selects. Sizes without a picture are skipped,
    // and if none is found the icon stays null.
    for (const auto &list : lists) {
        if (!(imageListMask & list.bit))
            continue;
        const QImage image = tavos::shellImageListIcon(list.list, index);
        if (!image.isNull())
            result.addPixmap(QPixmap::fromImage(image), QIcon::Normal, QIcon::Off);
    }
    return result;
}

bool KFileIconProvider::isRemotePath(const QString &path)
{
    if (path.size() < 2)
        return false;
    const QString native = QDir::toNativeSeparators(path).left(260);
    // On Windows the separators are already backslashes here, so "//server/share" matches the
    // first test, and the web prefixes are compared only up to the colon.
    const QString lower = native.toLower();
    if (lower.startsWith(QLatin1String("\\\\")) || lower.startsWith(QLatin1String("http:"))
        || lower.startsWith(QLatin1String("https:")))
        return true;
    const QString drive = tavos::pathDrive(native);
    if (drive.isEmpty())
        return false;
    const tavos::DriveType type = tavos::driveType(drive);
    // Every drive type other than fixed and RAM disk counts as remote; a path without a drive was
    // already taken as local.
    return type != tavos::DriveType::Fixed && type != tavos::DriveType::RamDisk;
}

void KFileIconProvider::onAppAboutToQuit()
{
    typeTable.clear();
    if (comStarted) {
        tavos::uninitializeShellApartment();
        comStarted = false;
    }
    // Deletion is deferred because this slot is still running on the object.
    deleteLater();
}

QIcon fileIcon(const QFileInfo &info, bool skipShellIcon, bool shellIconForRemote, bool fallback)
{
    return KFileIconProvider::instance()->icon(info, skipShellIcon, shellIconForRemote, fallback);
}
