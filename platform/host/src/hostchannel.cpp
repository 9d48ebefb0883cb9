/*
 * Carries requests and replies between processes of one user over Unix-domain sockets. The first
 * registerListener after setTargetName binds the socket and starts the accept thread, which gives
 * each peer a thread that reads one frame, runs the listeners and writes one reply. send() wraps
 * sendBytes(), the client half, which opens a new connection for each message. The mutex guards
 * the listeners, the name and the listening socket, and is not held while listeners run.
 */
#include "tavhost/hostchannel.h"
#include "hostmembuffer.h"

#include "tavos/localsocket.h"
#include "tavos/runtimedir.h"

#include <QByteArray>
#include <QFile>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace {

// A frame: magic, then the sizes of its parts, then the parts. Requests carry the channel name and
// the request bytes; replies carry the reply bytes.
constexpr quint32 requestMagic = 0x48564154; // "TAVH"
constexpr quint32 replyMagic = 0x52564154; // "TAVR"
// A peer has this long to send its whole request and to take the reply.
constexpr int frameTimeoutMs = 1000;
// Connections served at the same time, each on its own thread; more are refused at once.
constexpr int maxServedConnections = 256;
std::atomic<int> servedConnections {0};

QString socketPathFor(const QString &target)
{
    return tavos::runtimeObjectPath(QStringLiteral("host-") + target, QStringLiteral(".sock"));
}

// Two bytes per UTF-16 unit in the machine's own order, which both ends share: "ab" gives 4 bytes.
QByteArray channelBytes(const QString &channel)
{
    return QByteArray(reinterpret_cast<const char *>(channel.utf16()), channel.size() * 2);
}

} // namespace

HostChannel &HostChannel::instance()
{
    // Never destroyed: the serving threads may run until the process ends.
    static auto *channel = new HostChannel;
    return *channel;
}

void HostChannel::setTargetName(const QString &name)
{
    std::lock_guard<std::mutex> guard(lock);
    targetName = name;
}

void HostChannel::registerListener(const char16_t *channel, void *context, HostTransmissionCallback callback)
{
    if (!channel || !callback)
        return;
    std::lock_guard<std::mutex> guard(lock);
    listeners.push_back({QString::fromUtf16(channel), context, callback});
    // If starting fails, listenFd stays negative and the next registration tries again.
    if (listenFd < 0 && !targetName.isEmpty())
        startServing();
}

int HostChannel::isReady()
{
    return 1;
}

// Runs with the lock held by registerListener. The new thread takes the same lock first, so it
// cannot read listenFd before it is set.
bool HostChannel::startServing()
{
    const QString path = socketPathFor(targetName);
    sockaddr_un address {};
    if (!tavos::unixSocketAddress(path, &address))
        return false;
    // Serialise binding among hosts of this user, so that a stale socket is replaced only once.
    const int lockFd = tavos::openRuntimeFile(path + QStringLiteral(".lock"), O_RDWR | O_CREAT);
    if (lockFd < 0)
        return false;
    ::flock(lockFd, LOCK_EX);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    bool bound = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    // The address may belong to a live host or to a socket file left by one that has ended; only a
    // connect tells them apart. A live host keeps its socket and this start fails; a stale file is
    // removed, since bind refuses an existing path.
    if (fd >= 0 && !bound && errno == EADDRINUSE) {
        const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const bool alive = probe >= 0 && ::connect(probe, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
        if (probe >= 0)
            ::close(probe);
        if (!alive) {
            ::unlink(address.sun_path);
            bound = ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
        }
    }
    if (bound)
        bound = ::listen(fd, SOMAXCONN) == 0;
    ::flock(lockFd, LOCK_UN);
    ::close(lockFd);
    if (!bound) {
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    listenFd = fd;
    socketPath = path;
    std::thread([this] { serve(); }).detach();
    return true;
}

// Shutting the socket down wakes the blocked accept, whose error ends serve(). Connections already
// accepted run on. A second call does nothing, and the listeners stay registered.
void HostChannel::shutdown()
{
    std::lock_guard<std::mutex> guard(lock);
    if (listenFd < 0)
        return;
    ::shutdown(listenFd, SHUT_RDWR);
    ::close(listenFd);
    listenFd = -1;
    ::unlink(QFile::encodeName(socketPath).constData());
}

void HostChannel::serve()
{
    int fd;
    {
        std::lock_guard<std::mutex> guard(lock);
        fd = listenFd;
    }
    while (true) {
        const int connection = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) {
            // These two concern a single attempt; any other error ends serving.
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            return;
        }
        if (!tavos::peerIsSameUser(connection)) {
            ::close(connection);
            continue;
        }
        // fetch_add gives the count before the addition: at 255 the peer becomes the 256th served,
        // at 256 it is refused and the count taken back.
        if (servedConnections.fetch_add(1) >= maxServedConnections) {
            --servedConnections;
            ::close(connection);
            continue;
        }
        // Each peer on its own thread, so that a slow one delays nobody else.
        try {
            std::thread([this, connection] {
                handleConnection(connection);
                ::close(connection);
                --servedConnections;
            }).detach();
        } catch (const std::system_error &) {
            // The thread never started, so its own clean-up will not run.
            --servedConnections;
            ::close(connection);
        }
    }
}

void HostChannel::handleConnection(int connection)
{
    // One deadline covers the header, channel and request together, so a peer that trickles bytes
    // cannot extend it.
    const std::int64_t deadline = tavos::deadlineAfter(frameTimeoutMs);
    quint32 header[3] = {};
    if (!tavos::readFully(connection, header, sizeof header, deadline) || header[0] != requestMagic)
        return;
    const quint32 channelSize = header[1];
    const quint32 requestSize = header[2];
    // Lengths from a peer are checked before anything is read: an oversized frame is dropped.
    if (channelSize > quint32(maxChannelBytes) || channelSize % 2 != 0 || requestSize > quint32(maxRequestBytes))
        return;
    QByteArray channel(int(channelSize), '\0');
    QByteArray request(int(requestSize), '\0');
    if (!tavos::readFully(connection, channel.data(), channelSize, deadline)
        || !tavos::readFully(connection, request.data(), requestSize, deadline))
        return;
    const QString channelName
        = QString::fromUtf16(reinterpret_cast<const char16_t *>(channel.constData()), int(channelSize / 2));

    // Listeners run on a copy without the lock, so a callback may register another listener
    // without a deadlock. Callbacks can run on several threads at once, and their contexts must
    // bear that.
    std::vector<Listener> current;
    {
        std::lock_guard<std::mutex> guard(lock);
        current = listeners;
    }
    HostMemBuffer requestBuffer(request.constData(), request.size());
    HostMemBuffer replyBuffer;
    // Each listener gets the message whatever channel it registered for, so a callback has to
    // compare the name itself. All share one reply buffer, in order of registration.
    for (const Listener &listener : current)
        listener.callback(listener.context, reinterpret_cast<const char16_t *>(channelName.utf16()), 0, &requestBuffer,
                          &replyBuffer);

    const int replySize = replyBuffer.byteSize() > 0 && replyBuffer.data() ? replyBuffer.byteSize() : 0;
    const quint32 replyHeader[2] = {replyMagic, quint32(replySize)};
    // A fresh deadline, as the listeners may have used up the first.
    const std::int64_t replyDeadline = tavos::deadlineAfter(frameTimeoutMs);
    if (tavos::writeFully(connection, replyHeader, sizeof replyHeader, replyDeadline) && replySize > 0)
        tavos::writeFully(connection, replyBuffer.bytes(), size_t(replySize), replyDeadline);
}

int HostChannel::send(const char16_t *target, const char16_t *channel, IKMemBuffer *request, IKMemBuffer *reply,
                      int timeoutMs, int flags)
{
    Q_UNUSED(flags);
    if (!target || !channel || !request)
        return 0;
    const int size = request->byteSize();
    const QByteArray bytes = size > 0 && request->data()
        ? QByteArray(reinterpret_cast<const char *>(request->data()), size)
        : QByteArray();
    QByteArray answer;
    if (!sendBytes(QString::fromUtf16(target), QString::fromUtf16(channel), bytes, &answer, timeoutMs))
        return 0;
    if (reply && reply->alloc(answer.size()) && answer.size() > 0 && reply->data())
        std::memcpy(reply->data(), answer.constData(), size_t(answer.size()));
    return 1;
}

int HostChannel::sendBytes(const QString &target, const QString &channel, const QByteArray &request, QByteArray *reply,
                           int timeoutMs)
{
    sockaddr_un address {};
    if (!tavos::unixSocketAddress(socketPathFor(target), &address))
        return 0;
    // The whole exchange, from the connect to the last byte of the reply, within the time-out.
    const std::int64_t deadline = tavos::deadlineAfter(timeoutMs);
    // Nobody serving the target: the connect fails at once.
    const int fd = tavos::connectLocal(address, deadline);
    if (fd < 0)
        return 0;
    // Checked before the first byte is written, so the request does not reach another user's
    // process.
    if (!tavos::peerIsSameUser(fd)) {
        ::close(fd);
        return 0;
    }
    const QByteArray name = channelBytes(channel);
    const quint32 header[3] = {requestMagic, quint32(name.size()), quint32(request.size())};
    quint32 replyHeader[2] = {};
    // The chain follows the frame order and stops at the first failure, so the reply size is
    // looked at only after the header has arrived with the right magic.
    bool ok = tavos::writeFully(fd, header, sizeof header, deadline)
        && tavos::writeFully(fd, name.constData(), size_t(name.size()), deadline)
        && tavos::writeFully(fd, request.constData(), size_t(request.size()), deadline)
        && tavos::readFully(fd, replyHeader, sizeof replyHeader, deadline) && replyHeader[0] == replyMagic
        && replyHeader[1] <= quint32(maxRequestBytes);
    QByteArray answer;
    if (ok) {
        answer.resize(int(replyHeader[1]));
        ok = tavos::readFully(fd, answer.data(), replyHeader[1], deadline);
    }
    ::close(fd);
    // On failure the caller's array keeps its former content.
    if (ok && reply)
        *reply = answer;
    return ok ? 1 : 0;
}
