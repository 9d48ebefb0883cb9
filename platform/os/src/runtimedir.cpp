#include "tavos/runtimedir.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavos {

namespace {

// Whether every entry of the open folder is this user's own and none is a link: an object another
// user made while the folder was open to others could pass for one of ours.
bool holdsOnlyOwnObjects(int folder)
{
    const int listing = ::dup(folder);
    if (listing < 0)
        return false;
    DIR *entries = ::fdopendir(listing);
    if (!entries) {
        ::close(listing);
        return false;
    }
    bool own = true;
    while (const dirent *entry = ::readdir(entries)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        struct stat st
        {
        };
        if (::fstatat(folder, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT)
                continue;
            own = false;
            break;
        }
        if (st.st_uid != ::getuid() || S_ISLNK(st.st_mode)) {
            own = false;
            break;
        }
    }
    ::closedir(entries);
    return own;
}

enum class Folder { Private, Missing, Foreign };

// Makes the folder when it is missing, then checks it: a real folder (not a link) owned by this
// user, left with no access for others, and holding only objects of this user.
Folder ensurePrivateDir(const QByteArray &path, bool create)
{
    if (create && ::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return Folder::Foreign;
    const int folder = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0)
        return errno == ENOENT ? Folder::Missing : Folder::Foreign;
    struct stat st
    {
    };
    bool own = ::fstat(folder, &st) == 0 && st.st_uid == ::getuid();
    // Closed to others first, so that nothing new can appear while the entries are looked at.
    if (own && (st.st_mode & 077) != 0)
        own = ::fchmod(folder, 0700) == 0;
    own = own && holdsOnlyOwnObjects(folder);
    ::close(folder);
    return own ? Folder::Private : Folder::Foreign;
}

QByteArray cacheHome()
{
    const QByteArray cache = qgetenv("XDG_CACHE_HOME");
    if (cache.startsWith('/'))
        return cache;
    QByteArray home = qgetenv("HOME");
    if (home.isEmpty()) {
        if (const passwd *user = ::getpwuid(::getuid()))
            home = user->pw_dir;
    }
    return home.isEmpty() ? QByteArray() : home + "/.cache";
}

// Taken when the usual folder is not this user's own. It lies in the user's own cache folder,
// where no one else can make it first, and once made it stays the meeting place of every later
// process of the user, even when the usual folder comes free again.
QByteArray fallbackPath()
{
    const QByteArray cache = cacheHome();
    return cache.isEmpty() ? QByteArray() : cache + "/harlwick-runtime";
}

QString usableFallback()
{
    const QByteArray path = fallbackPath();
    if (path.isEmpty() || !QDir().mkpath(QString::fromLocal8Bit(cacheHome())))
        return {};
    return ensurePrivateDir(path, true) == Folder::Private ? QString::fromLocal8Bit(path) : QString();
}

} // namespace

QString runtimeDir()
{
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty()) {
        const QByteArray path = runtime + "/harlwick";
        if (ensurePrivateDir(path, true) == Folder::Private)
            return QString::fromLocal8Bit(path);
        return usableFallback();
    }
    const QByteArray fallback = fallbackPath();
    if (!fallback.isEmpty() && ensurePrivateDir(fallback, false) == Folder::Private)
        return QString::fromLocal8Bit(fallback);
    QByteArray base = qgetenv("TMPDIR");
    if (base.isEmpty())
        base = "/tmp";
    const QByteArray path = base + "/harlwick-" + QByteArray::number(::getuid());
    if (ensurePrivateDir(path, true) == Folder::Private)
        return QString::fromLocal8Bit(path);
    return usableFallback();
}

QString runtimeObjectPath(const QString &name, const QString &suffix)
{
    const QString dir = runtimeDir();
    if (dir.isEmpty())
        return {};
    // Names come from callers and may hold separators; keep letters, digits and a few marks.
    QString safe;
    for (const QChar c : name) {
        if (c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('-') || c == QLatin1Char('#')
            || c == QLatin1Char('.'))
            safe += c;
        else
            safe += QStringLiteral("%%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
    }
    if (safe.startsWith(QLatin1Char('.')))
        safe.prepend(QLatin1Char('_'));
    return dir + QLatin1Char('/') + safe + suffix;
}

int openRuntimeFile(const QString &path, int flags)
{
    if (path.isEmpty())
        return -1;
    const int fd = ::open(QFile::encodeName(path).constData(), flags | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return -1;
    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid()) {
        ::close(fd);
        errno = EPERM;
        return -1;
    }
    return fd;
}

} // namespace tavos
