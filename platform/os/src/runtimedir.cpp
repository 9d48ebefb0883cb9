#include "tavos/runtimedir.h"

#include <QByteArray>
#include <QDir>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace tavos {

namespace {

bool ensurePrivateDir(const QByteArray &path)
{
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st
    {
    };
    if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
        return false;
    if ((st.st_mode & 077) != 0 && ::chmod(path.constData(), 0700) != 0)
        return false;
    return true;
}

} // namespace

QString runtimeDir()
{
    QByteArray base = qgetenv("XDG_RUNTIME_DIR");
    QByteArray path;
    if (!base.isEmpty()) {
        path = base + "/harlwick";
    } else {
        base = qgetenv("TMPDIR");
        if (base.isEmpty())
            base = "/tmp";
        path = base + "/harlwick-" + QByteArray::number(::getuid());
    }
    if (!ensurePrivateDir(path))
        return {};
    return QString::fromLocal8Bit(path);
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

} // namespace tavos
