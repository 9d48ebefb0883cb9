#include "protocol.h"

#include "tavos/runtimedir.h"

#include <sys/socket.h>
#include <unistd.h>

namespace tarvoseek {

QString socketPath()
{
    return tavos::runtimeObjectPath(QStringLiteral("tarvoseek"), QStringLiteral(".sock"));
}

QString lockPath()
{
    return tavos::runtimeObjectPath(QStringLiteral("tarvoseek"), QStringLiteral(".lock"));
}

bool peerIsSameUser(int fd)
{
    ucred credentials {};
    socklen_t length = sizeof credentials;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0 && length == sizeof credentials
        && credentials.uid == ::getuid();
}

} // namespace tarvoseek
