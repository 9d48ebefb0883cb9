/*
 * Maps files to MIME-type icons and paths to the mounts that hold them, from Qt's MIME database,
 * the icon theme folders and /proc/self/mounts. An icon takes two steps: shellFileIconIndex()
 * turns a path into an index of a growing name list, and shellImageListIcon() turns that index
 * into an image of the wanted size. pathDrive() finds the mount point of a path; driveType()
 * expects such a mount point, not an arbitrary path inside it. A seam that is set replaces the
 * real lookup entirely.
 */
#include "tavos/shellicon.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QMimeDatabase>
#include <QStandardPaths>
#include <QStringList>
#include <QTextStream>

#include <mutex>

namespace tavos {

namespace {

bool apartmentFails = false;
std::function<int(const QString &, bool)> indexSeam;
std::function<DriveType(const QString &)> driveSeam;

// The "system image list": icon names, index 0 left empty as the failure value.
QStringList &iconNames()
{
    static QStringList names {QString()};
    return names;
}

// Names are only appended, so an index handed out earlier keeps its meaning. An empty name finds
// entry 0, the failure value.
int indexOfIconName(const QString &name)
{
    QStringList &names = iconNames();
    int index = names.indexOf(name);
    if (index < 0) {
        names << name;
        index = names.size() - 1;
    }
    return index;
}

QStringList themeNames()
{
    QStringList themes;
    if (!QIcon::themeName().isEmpty())
        themes << QIcon::themeName();
    themes << QStringLiteral("Adwaita") << QStringLiteral("hicolor");
    return themes;
}

QImage themeImage(const QString &name, int size)
{
    const QStringList roots = QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("icons"),
                                                        QStandardPaths::LocateDirectory);
    // The theme loop is the outer one: the current theme wins in whichever data folder it lies,
    // before a fallback theme is tried. A file that exists but cannot be decoded does not end the
    // search.
    for (const QString &theme : themeNames()) {
        for (const QString &root : roots) {
            const QString file = QStringLiteral("%1/%2/%3x%3/mimetypes/%4.png").arg(root, theme).arg(size).arg(name);
            if (QFile::exists(file)) {
                QImage image(file);
                if (!image.isNull())
                    return image;
            }
        }
    }
    return QImage();
}

struct Mount
{
    QString point;
    QString device;
    QString type;
    DriveType kind = DriveType::Unknown;
};

QString unescapeMountField(QString field)
{
    // The mount table writes blanks and tabs in octal.
    field.replace(QStringLiteral("\\040"), QStringLiteral(" "));
    field.replace(QStringLiteral("\\011"), QStringLiteral("\t"));
    // The backslash comes last: a field with "\134040" stands for a literal "\040", which an
    // earlier pass would turn into a blank.
    field.replace(QStringLiteral("\\134"), QStringLiteral("\\"));
    return field;
}

bool isRemovableDevice(const QString &device)
{
    if (!device.startsWith(QLatin1String("/dev/")))
        return false;
    // The canonical path resolves links such as those under /dev/disk to the kernel's device name.
    // A device that does not exist gives an empty name, and the loop is skipped.
    QString name = QFileInfo(QFileInfo(device).canonicalFilePath()).fileName();
    // A partition's disk: sdb1 -> sdb, mmcblk0p1 -> mmcblk0.
    for (int tries = 0; tries < 2 && !name.isEmpty(); ++tries) {
        QFile flag(QStringLiteral("/sys/block/%1/removable").arg(name));
        if (flag.open(QIODevice::ReadOnly))
            return flag.readAll().trimmed() == "1";
        while (!name.isEmpty() && name.back().isDigit())
            name.chop(1);
        if (name.endsWith(QLatin1Char('p')))
            name.chop(1);
    }
    return false;
}

DriveType kindOf(const Mount &mount)
{
    static const QStringList remote {"nfs", "nfs4", "cifs", "smb3",      "smbfs", "sshfs",      "fuse.sshfs",
                                     "9p",  "afs",  "ceph", "glusterfs", "davfs", "fuse.davfs2"};
    static const QStringList ram {"tmpfs", "ramfs"};
    static const QStringList optical {"iso9660", "udf"};
    // The file system type decides first; the device is looked up in /sys only when the type says
    // nothing about the medium.
    if (remote.contains(mount.type))
        return DriveType::Remote;
    if (ram.contains(mount.type))
        return DriveType::RamDisk;
    if (optical.contains(mount.type))
        return DriveType::CdRom;
    if (isRemovableDevice(mount.device))
        return DriveType::Removable;
    return DriveType::Fixed;
}

QList<Mount> readMounts()
{
    QList<Mount> result;
    QFile table(QStringLiteral("/proc/self/mounts"));
    if (!table.open(QIODevice::ReadOnly | QIODevice::Text))
        return result;
    QTextStream stream(&table);
    QString line;
    while (stream.readLineInto(&line)) {
        const QStringList fields = line.split(QLatin1Char(' '));
        // Device, mount point and type are the first three fields; a shorter line is skipped.
        // Splitting at blanks works because blanks inside a field are still escaped here.
        if (fields.size() < 3)
            continue;
        Mount mount {unescapeMountField(fields.at(1)), unescapeMountField(fields.at(0)), fields.at(2)};
        mount.kind = kindOf(mount);
        result << mount;
    }
    return result;
}

// The drive of every result row is asked for; the table is read again at most once a second.
QList<Mount> mounts()
{
    static std::mutex guard;
    static QList<Mount> table;
    static QElapsedTimer age;
    std::lock_guard<std::mutex> lock(guard);
    if (!age.isValid() || age.elapsed() > 1000) {
        table = readMounts();
        age.start();
    }
    // Callers get their own list, so they can walk it after the lock is released while another
    // thread refreshes the table.
    return table;
}

} // namespace

bool initializeShellApartment()
{
    return !apartmentFails;
}

void uninitializeShellApartment()
{
}

void setShellApartmentFailureSeam(bool failing)
{
    apartmentFails = failing;
}

// With byTypeOnly just the file name's extension counts, so the file need not exist; otherwise its
// content may be examined too.
int shellFileIconIndex(const QString &path, bool byTypeOnly)
{
    if (indexSeam)
        return indexSeam(path, byTypeOnly);
    static QMimeDatabase database;
    const QMimeType type = byTypeOnly
        ? database.mimeTypeForFile(QFileInfo(path).fileName(), QMimeDatabase::MatchExtension)
        : database.mimeTypeForFile(path);
    if (!type.isValid())
        return 0;
    QString name = type.iconName();
    // The 32-pixel image stands for all sizes in this choice. The generic name is listed without a
    // check, so a nonzero index can still give a null image.
    if (themeImage(name, 32).isNull())
        name = type.genericIconName();
    return indexOfIconName(name);
}

void setShellFileIconIndexSeam(std::function<int(const QString &, bool)> seam)
{
    indexSeam = std::move(seam);
}

QImage shellImageListIcon(ShellImageList list, int index)
{
    const QStringList &names = iconNames();
    if (index <= 0 || index >= names.size())
        return QImage();
    const int size = list == ShellImageList::Small ? 16 : list == ShellImageList::Large ? 32 : 48;
    return themeImage(names.at(index), size);
}

QString pathDrive(const QString &path)
{
    const QString absolute = QDir::cleanPath(QDir::fromNativeSeparators(path));
    if (!absolute.startsWith(QLatin1Char('/')))
        return QString();
    QString best;
    for (const Mount &mount : mounts()) {
        const QString &point = mount.point;
        // The added slash keeps "/home" from claiming "/home2/a". Of "/" and "/home", both of
        // which hold "/home/a", the longer one wins.
        const bool holds
            = point == QLatin1String("/") || absolute == point || absolute.startsWith(point + QLatin1Char('/'));
        if (holds && point.size() > best.size())
            best = point;
    }
    return best;
}

DriveType driveType(const QString &drive)
{
    if (driveSeam)
        return driveSeam(drive);
    // A missing folder is NoRootDir, while an existing folder that is no mount point ends up as
    // Unknown.
    if (drive.isEmpty() || !QFileInfo(drive).isDir())
        return DriveType::NoRootDir;
    Mount found;
    for (const Mount &mount : mounts()) {
        if (mount.point == drive)
            found = mount; // the last mount over a point is the one in force
    }
    return found.point.isEmpty() ? DriveType::Unknown : found.kind;
}

void setDriveTypeSeam(std::function<DriveType(const QString &)> seam)
{
    driveSeam = std::move(seam);
}

} // namespace tavos
