/*
 * Connects, reads and writes on Unix stream sockets within a deadline, and checks which user is at
 * the other end. deadlineAfter turns a time-out into a point on the monotonic clock; that one
 * value can be passed to connectLocal, writeFully and readFully in turn, so that they share a
 * single time budget. unixSocketAddress builds the address that connectLocal needs.
 */
#include "tavos/localsocket.h"

#include <QByteArray>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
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
    // The kernel supplies the peer's credentials; a failed query counts as another user.
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0 && length == sizeof credentials
        && credentials.uid == ::getuid();
}

bool unixSocketAddress(const QString &path, sockaddr_un *address)
{
    const QByteArray encoded = QFile::encodeName(path);
    // A path that fills sun_path exactly is refused too: it needs a closing zero, which the memset
    // below provides.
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
            // Worked out anew on each round, so interrupted or partial reads do not extend the
            // whole wait.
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
        // Zero means the peer has closed; bytes already received stay in the buffer, but the
        // caller learns only of the failure.
        if (got <= 0)
            return false;
        out += got;
        size -= std::size_t(got);
    }
    return true;
}

bool writeFully(int fd, const void *buffer, std::size_t size, std::int64_t deadline)
{
    const auto *in = static_cast<const char *>(buffer);
    // Writing to a closed peer then fails with EPIPE instead of raising SIGPIPE. With a deadline
    // the send must not block, as the waiting is left to poll.
    const int flags = MSG_NOSIGNAL | (deadline != noDeadline ? MSG_DONTWAIT : 0);
    while (size > 0) {
        const ssize_t put = ::send(fd, in, size, flags);
        if (put < 0 && errno == EINTR)
            continue;
        if (put < 0 && deadline != noDeadline && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            const std::int64_t left = deadline - nowMs();
            if (left <= 0)
                return false;
            pollfd waiting {fd, POLLOUT, 0};
            if (::poll(&waiting, 1, int(left)) < 0 && errno != EINTR)
                return false;
            continue;
        }
        if (put <= 0)
            return false;
        in += put;
        size -= std::size_t(put);
    }
    return true;
}

int connectLocal(const sockaddr_un &address, std::int64_t deadline)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    // A listener whose queue is full keeps a connect waiting, at most for the send time-out.
    const std::int64_t left = std::max<std::int64_t>(1, deadline - nowMs());
    // A zero time-out would mean waiting without limit, hence the floor of 1 ms above. With 1500
    // ms left this becomes 1 s and 500000 us.
    timeval wait {};
    wait.tv_sec = time_t(left / 1000);
    wait.tv_usec = suseconds_t((left % 1000) * 1000);
    int result = ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
    if (result == 0)
        result = ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address);
    if (result != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace tavos
