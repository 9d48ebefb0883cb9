/*
 * Places the service's socket and its lock under one base name, told apart by suffix.
 */
#include "protocol.h"

#include "tavos/runtimedir.h"

namespace tarvoseek {

QString socketPath()
{
    return tavos::runtimeObjectPath(QStringLiteral("tarvoseek"), QStringLiteral(".sock"));
}

QString lockPath()
{
    return tavos::runtimeObjectPath(QStringLiteral("tarvoseek"), QStringLiteral(".lock"));
}

} // namespace tarvoseek
