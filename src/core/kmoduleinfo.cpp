/*
 * Finds the module's own file through the address of one of its functions, and formats file
 * versions and the server library's path.
 */
#include "core/kmoduleinfo.h"

#include "corvane/orx.h"
#include "tavos/module.h"

#include <QFileInfo>

QString modulePath()
{
    static QString cache;
    // An empty result is not kept, so a failed lookup is tried again.
    if (cache.isEmpty())
        cache = tavos::modulePathByAddress(reinterpret_cast<const void *>(&modulePath));
    return cache;
}

QString fileVersionText(const QString &path)
{
    std::uint32_t most = 0;
    std::uint32_t least = 0;
    if (path.isEmpty() || !QFileInfo::exists(path) || !tavos::fileVersion(path, &most, &least))
        return QStringLiteral("0.0.0.0");
    // Each 16-bit half is one number: 0x00020005 gives "2.5".
    return QStringLiteral("%1.%2.%3.%4").arg(most >> 16).arg(most & 0xffff).arg(least >> 16).arg(least & 0xffff);
}

QString moduleFileVersion()
{
    return fileVersionText(modulePath());
}

QString tarvoseekServerPath()
{
    return orx::getPluginPath(QStringLiteral("tarvoseek")) + QStringLiteral("/tarvoseekserver.dll");
}
