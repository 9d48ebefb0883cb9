#include "tavos/localsocket.h"

#include <QByteArray>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <ctime>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace tavos {

namespace {

std::int64_t nowMs()
{
    timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

} // namespace

bool peerIsSameUser(int fd)
{
    ucred credentials {};
    socklen_t length = sizeof credentials;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0 && length == sizeof credentials
        && credentials.uid == ::getuid();
}

bool unixSocketAddress(const QString &path, sockaddr_un *address)
{
    const QByteArray encoded = QFile::encodeName(path);
    if (path.isEmpty() || std::size_t(encoded.size()) >= sizeof address->sun_path)
        return false;
    std::memset(address, 0, sizeof *address);
    address->sun_family = AF_UNIX;
    std::memcpy(address->sun_path, encoded.constData(), std::size_t(encoded.size()));
    return true;
}

std::int64_t deadlineAfter(int timeoutMs)
{
    return nowMs() + timeoutMs;
}

bool readFully(int fd, void *buffer, std::size_t size, std::int64_t deadline)
{
    auto *out = static_cast<char *>(buffer);
    while (size > 0) {
        if (deadline != noDeadline) {
            const std::int64_t left = deadline - nowMs();
            if (left <= 0)
                return false;
            pollfd waiting {fd, POLLIN, 0};
            const int ready = ::poll(&waiting, 1, int(left));
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready <= 0)
                return false;
        }
        const ssize_t got = ::recv(fd, out, size, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        out += got;
        size -= std::size_t(got);
    }
    return true;
}

bool writeFully(int fd, const void *buffer, std::size_t size)
{
    const auto *in = static_cast<const char *>(buffer);
    while (size > 0) {
        const ssize_t put = ::send(fd, in, size, MSG_NOSIGNAL);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        in += put;
        size -= std::size_t(put);
    }
    return true;
}

} // namespace tavos
