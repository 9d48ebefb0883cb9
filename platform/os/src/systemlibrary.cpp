#include "tavos/systemlibrary.h"
#include "tavos/module.h"

#include <QFileInfo>

namespace tavos {

namespace {

QString &systemDirectoryOverride()
{
    static QString path;
    return path;
}

// The stand-in system libraries live in "system" beside this library, unless a seam or
// TAV_SYSTEM_DIR points elsewhere.
QString defaultSystemDirectory()
{
    const QByteArray fromEnvironment = qgetenv("TAV_SYSTEM_DIR");
    if (!fromEnvironment.isEmpty())
        return QString::fromLocal8Bit(fromEnvironment);
    static int anchor;
    return QFileInfo(modulePathByAddress(&anchor)).absolutePath() + QStringLiteral("/system");
}

} // namespace

bool systemWow64Directory(QString *path, unsigned *error)
{
    // A 64-bit system here has no separate folder of 32-bit libraries.
    Q_UNUSED(path);
    if (error)
        *error = ErrorCallNotImplemented;
    return false;
}

bool systemDirectory(QString *path, unsigned *error)
{
    const QString dir = systemDirectoryOverride().isEmpty() ? defaultSystemDirectory() : systemDirectoryOverride();
    if (path)
        *path = dir;
    if (error)
        *error = 0;
    return true;
}

void setSystemDirectorySeam(const QString &path)
{
    systemDirectoryOverride() = path;
}

} // namespace tavos
