#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>

struct sockaddr_un;

namespace tavos {

// Whether the peer of a connected Unix socket runs as this user.
bool peerIsSameUser(int fd);

// Fills a Unix socket address for the path; false when the path is empty or too long for one.
bool unixSocketAddress(const QString &path, sockaddr_un *address);

// A point on the monotonic clock, in milliseconds, the given time from now.
std::int64_t deadlineAfter(int timeoutMs);

constexpr std::int64_t noDeadline = -1;

// Reads exactly size bytes from a blocking socket, waiting no longer than the deadline; false when
// the peer closes, fails or the deadline passes first.
bool readFully(int fd, void *buffer, std::size_t size, std::int64_t deadline = noDeadline);

// Writes all size bytes to a socket, waiting no longer than the deadline; false when the peer is
// gone or the deadline passes first. Never raises SIGPIPE.
bool writeFully(int fd, const void *buffer, std::size_t size, std::int64_t deadline = noDeadline);

// A blocking stream socket connected to the address, or -1 when nobody listens there or the
// listener does not take the connection before the deadline.
int connectLocal(const sockaddr_un &address, std::int64_t deadline);

} // namespace tavos
