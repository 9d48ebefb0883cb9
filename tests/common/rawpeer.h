#pragma once

// A peer of a local socket server that writes and reads raw bytes, for tests that play a client
// that is slow, silent, malformed or hostile.

#include "tavos/localsocket.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <cerrno>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

class RawPeer
{
public:
    RawPeer() = default;
    explicit RawPeer(const QString &path) { connectTo(path); }
    ~RawPeer() { close(); }
    RawPeer(const RawPeer &) = delete;
    RawPeer &operator=(const RawPeer &) = delete;
    RawPeer(RawPeer &&other) noexcept
        : fd(other.fd)
    {
        other.fd = -1;
    }

    bool connectTo(const QString &path)
    {
        close();
        sockaddr_un address {};
        if (!tavos::unixSocketAddress(path, &address))
            return false;
        fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
            close();
        return fd >= 0;
    }
    bool isOpen() const { return fd >= 0; }
    int descriptor() const { return fd; }
    void close()
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }

    bool write(const QByteArray &bytes) { return fd >= 0 && tavos::writeFully(fd, bytes.constData(), bytes.size()); }
    // Writes what the socket takes without waiting; the number of bytes taken.
    qint64 writeSome(const QByteArray &bytes)
    {
        const ssize_t put = ::send(fd, bytes.constData(), std::size_t(bytes.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
        return put < 0 ? 0 : put;
    }
    bool read(void *buffer, std::size_t size, int timeoutMs)
    {
        return fd >= 0 && tavos::readFully(fd, buffer, size, tavos::deadlineAfter(timeoutMs));
    }
    void shutdownWrite() { ::shutdown(fd, SHUT_WR); }

    // Reads and discards until the server closes the connection; false when it is still open
    // after the time.
    bool closedWithin(int timeoutMs)
    {
        const std::int64_t deadline = tavos::deadlineAfter(timeoutMs);
        char buffer[65536];
        for (;;) {
            if (!waitUntil(POLLIN, deadline))
                return false;
            const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
            if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN))
                return true;
        }
    }

    // Waits, reading nothing, until the server closes the connection; false when it is still open
    // after the time. A peer that plays one that takes no reply must not take it while it waits.
    bool hungUpWithin(int timeoutMs)
    {
        return waitUntil(POLLRDHUP, tavos::deadlineAfter(timeoutMs)) & (POLLRDHUP | POLLHUP | POLLERR);
    }

    // Writes the input while reading what comes back, ends its sending, then reads until the
    // server closes the connection. What came back; closed tells whether the server closed it
    // before the time ran out.
    QByteArray converse(const QByteArray &input, int timeoutMs, bool *closed)
    {
        *closed = false;
        QByteArray received;
        const std::int64_t deadline = tavos::deadlineAfter(timeoutMs);
        int written = 0;
        bool sending = true;
        char buffer[65536];
        for (;;) {
            if (sending && written == input.size()) {
                ::shutdown(fd, SHUT_WR);
                sending = false;
            }
            const short ready = waitUntil(short(POLLIN | (sending ? POLLOUT : 0)), deadline);
            if (!ready)
                return received;
            if (sending && (ready & POLLOUT)) {
                const ssize_t put = ::send(fd, input.constData() + written, std::size_t(input.size() - written),
                                           MSG_NOSIGNAL | MSG_DONTWAIT);
                if (put > 0)
                    written += int(put);
                else if (put < 0 && errno != EAGAIN && errno != EINTR)
                    sending = false; // the server stopped reading: what it answered still comes
            }
            if (ready & (POLLIN | POLLHUP | POLLERR)) {
                const ssize_t got = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
                if (got > 0) {
                    received.append(buffer, int(got));
                } else if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
                    *closed = true;
                    return received;
                }
            }
        }
    }

private:
    // Waits until the connection shows one of the events or the deadline passes; the events that
    // came, none once the time ran out.
    short waitUntil(short events, std::int64_t deadline) const
    {
        for (;;) {
            const int left = int(std::max<std::int64_t>(0, deadline - tavos::deadlineAfter(0)));
            pollfd waiting {fd, events, 0};
            const int ready = ::poll(&waiting, 1, left);
            if (ready < 0 && errno == EINTR)
                continue;
            return ready > 0 ? waiting.revents : short(0);
        }
    }

    int fd = -1;
};
