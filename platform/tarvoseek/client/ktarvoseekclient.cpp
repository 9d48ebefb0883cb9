/*
 * Talks to the search service over a Unix socket, driven by a timer while connecting and by socket
 * notifiers afterwards. An attempt moves link from Idle through Connecting and Handshaking to
 * Ready, which the service's Hello with the same protocol version brings about; requests made in
 * another state are dropped. Requests become frames queued in output, and received bytes gather in
 * input until whole frames can be turned into signals. Since a signal's receiver may close or
 * reopen the link, linkSerial changes at each opening and closing, and code that continues after a
 * signal or a delay compares it first.
 */
#include "ktarvoseekclient.h"

#include "protocol.h"

#include "tavos/localsocket.h"
#include "tavos/module.h"

#include <QFileInfo>
#include <QProcess>
#include <QSocketNotifier>

#include <cerrno>
#include <climits>
#include <cstring>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace tarvoseek;

// Declared ahead of its definition because startService uses its address to find the library that
// holds this code.
extern "C" Q_DECL_EXPORT KTarvoseekHelper *CreateKTarvoseekHelper(QObject *parent, int force);

namespace {

constexpr int retryMs = 100;
// How long a service that was just started may take to open its socket.
constexpr int startTimeoutMs = 10000;

std::string toBytes(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), std::size_t(bytes.size()));
}

QString fromBytes(std::string_view bytes)
{
    return QString::fromUtf8(bytes.data(), int(bytes.size()));
}

} // namespace

KTarvoseekClient::KTarvoseekClient(QObject *parent)
    : KTarvoseekHelper(parent)
    , fileType(QStringLiteral("ALL FILE"))
{
    retryTimer.setSingleShot(true);
    connect(&retryTimer, &QTimer::timeout, this, &KTarvoseekClient::tryConnect);
}

KTarvoseekClient::~KTarvoseekClient()
{
    closeLink();
}

void KTarvoseekClient::init(bool force)
{
    switch (link) {
    case Link::Ready:
        QTimer::singleShot(0, this, [this] {
            // The link may be lost between the call and this turn of the event loop, so the state
            // is tested again before success is reported.
            if (link == Link::Ready)
                Q_EMIT initialized();
        });
        return;
    case Link::Connecting:
    case Link::Handshaking:
        // One attempt at a time; a forced request upgrades the running one.
        forceStart = forceStart || force;
        return;
    case Link::Idle:
        break;
    }
    link = Link::Connecting;
    forceStart = force;
    serviceStarted = false;
    attemptClock.start();
    // Answers never arrive inside the caller's own call.
    retryTimer.start(0);
}

bool KTarvoseekClient::isConnected() const
{
    return link == Link::Ready;
}

// Makes one connection attempt and either opens the link, schedules the next try or fails. A busy
// socket is retried whether or not the start was forced; an absent one only when it was, and the
// service is then started once per init. Without force, a missing socket fails at the first try.
void KTarvoseekClient::tryConnect()
{
    if (link != Link::Connecting)
        return;
    sockaddr_un address {};
    if (!tavos::unixSocketAddress(socketPath(), &address)) {
        failInit();
        return;
    }
    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (socket < 0) {
        failInit();
        return;
    }
    if (::connect(socket, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0) {
        // Checked before openLink, so nothing is sent to a socket served by another user.
        if (!tavos::peerIsSameUser(socket)) {
            ::close(socket);
            failInit();
            return;
        }
        openLink(socket);
        return;
    }
    // Saved at once, because close may overwrite errno.
    const int error = errno;
    ::close(socket);
    const bool busy = error == EAGAIN || error == EINPROGRESS || error == EINTR;
    const bool absent = error == ENOENT || error == ECONNREFUSED;
    if (busy || (absent && forceStart)) {
        if (absent && !serviceStarted) {
            serviceStarted = true;
            if (!startService()) {
                failInit();
                return;
            }
            // The time limit counts from the start of the service, not from init: with tries 100
            // ms apart, it gets about a hundred of them within its 10 seconds.
            attemptClock.start();
        }
        if (attemptClock.elapsed() < startTimeoutMs) {
            retryTimer.start(retryMs);
            return;
        }
    }
    failInit();
}

bool KTarvoseekClient::startService()
{
    // The service's program lies beside this library.
    const QString library = tavos::modulePathByAddress(reinterpret_cast<const void *>(&CreateKTarvoseekHelper));
    if (library.isEmpty())
        return false;
    const QString program = QFileInfo(library).absolutePath() + QStringLiteral("/tarvoseekserver");
    if (!QFileInfo(program).isExecutable())
        return false;
    return QProcess::startDetached(program, {});
}

void KTarvoseekClient::openLink(int socket)
{
    fd = socket;
    ++linkSerial;
    link = Link::Handshaking;
    input.clear();
    output.clear();
    readNotifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(readNotifier, &QSocketNotifier::activated, this, &KTarvoseekClient::onReadable);
    writeNotifier = new QSocketNotifier(fd, QSocketNotifier::Write, this);
    // A socket with buffer space is writable nearly all the time, so an enabled notifier would
    // fire without pause; flush enables it only while bytes are waiting.
    writeNotifier->setEnabled(false);
    connect(writeNotifier, &QSocketNotifier::activated, this, &KTarvoseekClient::flush);
    FrameWriter hello(Message::Hello);
    hello.u32(protocolVersion);
    send(hello.finish());
}

// Drops the socket and both buffers but leaves link alone, so each caller sets the state that
// follows. The notifiers go before the descriptor they watch is closed. It may be called with no
// link open, as failInit does when connecting failed.
void KTarvoseekClient::closeLink()
{
    delete readNotifier;
    readNotifier = nullptr;
    delete writeNotifier;
    writeNotifier = nullptr;
    if (fd >= 0)
        ::close(fd);
    fd = -1;
    ++linkSerial;
    input.clear();
    output.clear();
}

void KTarvoseekClient::failInit()
{
    closeLink();
    retryTimer.stop();
    // Idle before the signal, so that a receiver can call init again from its slot and begin a new
    // attempt.
    link = Link::Idle;
    Q_EMIT initializedError();
}

// Reports the end of an open link according to how far it had come: disconnected() after Ready, a
// quiet retry during a handshake still within the time limit, initializedError() after that limit.
// The old state is copied first because link is already Idle when receivers run.
void KTarvoseekClient::linkLost()
{
    const Link was = link;
    closeLink();
    link = Link::Idle;
    if (was == Link::Ready) {
        Q_EMIT disconnected();
    } else if (was == Link::Handshaking && attemptClock.elapsed() < startTimeoutMs) {
        // A service that was ending still took the connection: try again, as a new attempt would.
        link = Link::Connecting;
        retryTimer.start(retryMs);
    } else if (was != Link::Idle) {
        retryTimer.stop();
        Q_EMIT initializedError();
    }
}

void KTarvoseekClient::send(const std::string &frame)
{
    if (fd < 0)
        return;
    // Appended behind whatever is still unsent, so frames leave whole and in the order of the
    // calls.
    output.append(frame.data(), int(frame.size()));
    flush();
}

void KTarvoseekClient::flush()
{
    while (fd >= 0 && !output.isEmpty()) {
        // With MSG_NOSIGNAL a closed peer shows up as an error here instead of a SIGPIPE that
        // could end the process. A partial send is normal: the sent bytes are removed and the rest
        // is tried again.
        const ssize_t sent = ::send(fd, output.constData(), std::size_t(output.size()), MSG_NOSIGNAL);
        if (sent > 0) {
            output.remove(0, int(sent));
            continue;
        }
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        // The service is gone; say so from the event loop, not inside the caller's request.
        const quint64 serial = linkSerial;
        // If the link was closed or replaced before this runs, the serial differs and the newer
        // link is left untouched.
        QTimer::singleShot(0, this, [this, serial] {
            if (serial == linkSerial)
                linkLost();
        });
        output.clear();
        break;
    }
    if (writeNotifier)
        writeNotifier->setEnabled(!output.isEmpty());
}

// Drains the socket until it would block or has ended, then handles each complete frame in input.
// The end of the stream is only noted while reading, so answers that arrived just before it are
// still delivered.
void KTarvoseekClient::onReadable()
{
    const quint64 serial = linkSerial;
    char buffer[64 * 1024];
    bool closed = false;
    for (;;) {
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got > 0) {
            input.append(buffer, int(got));
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        closed = got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
        break;
    }
    int at = 0;
    while (input.size() - at >= 4) {
        const std::uint32_t length = frameLength(input.constData() + at);
        // A length outside this range means the stream can no longer be split into frames, so the
        // link is given up.
        if (length == 0 || length > maxReplySize) {
            linkLost();
            return;
        }
        // The 4-byte length does not count itself. With a length of 10 and 9 bytes buffered, only
        // 5 of the payload are there, so the frame stays in input until the next read.
        if (std::uint32_t(input.size() - at - 4) < length)
            break;
        // A copy, because a receiver of the frame's signal may close the link, which clears input.
        const QByteArray frame = input.mid(at + 4, int(length));
        at += 4 + int(length);
        if (!handleFrame(frame.constData(), frame.size())) {
            // A changed serial means the link was already ended during the call, and linkLost must
            // not then hit its successor.
            if (serial == linkSerial)
                linkLost();
            return;
        }
        // A receiver may have ended the link.
        if (serial != linkSerial)
            return;
    }
    input.remove(0, at);
    if (closed)
        linkLost();
}

// Decodes one payload, whose first byte is the message type, and emits the matching signal. False
// stands for an unknown type, a truncated field or a message out of place, and makes onReadable
// drop the link.
bool KTarvoseekClient::handleFrame(const char *payload, int size)
{
    FrameReader in(payload, std::size_t(size));
    const auto type = Message(in.u8());
    switch (type) {
    case Message::Hello:
        if (in.u32() != protocolVersion || !in.ok() || link != Link::Handshaking)
            return false;
        // Ready is set before the signals, so a receiver can send its first search from its slot.
        // A second Hello fails the state test above.
        link = Link::Ready;
        Q_EMIT connected();
        Q_EMIT initialized();
        return true;
    case Message::Search:
        Q_EMIT searchDataChanged();
        return true;
    case Message::Count: {
        const std::uint32_t count = in.u32();
        if (!in.ok())
            return false;
        Q_EMIT sigFilesCount(int(std::min<std::uint32_t>(count, INT_MAX)));
        return true;
    }
    case Message::Results: {
        const std::uint32_t count = in.u32();
        // Bounded before reserve, so a wrong count cannot ask for a huge allocation.
        if (!in.ok() || count > std::uint32_t(maxPageSize))
            return false;
        QVector<KSearchResult> results;
        results.reserve(int(count));
        for (std::uint32_t i = 0; i < count; ++i) {
            KSearchResult result;
            result.fileName = fromBytes(in.bytes());
            result.folderPath = fromBytes(in.bytes());
            // Folders end with a separator: the module joins folder and name without one for the
            // file-type icon and the tool tip.
            if (!result.folderPath.endsWith(QLatin1Char('/')))
                result.folderPath += QLatin1Char('/');
            result.size = in.i64();
            result.lastWriteTime = in.i64();
            // One incomplete hit rejects the entire page; receivers get no partial results.
            if (!in.ok())
                return false;
            results.push_back(result);
        }
        Q_EMIT sigFileResults(results);
        return true;
    }
    case Message::SortByDate: {
        const bool done = in.u8() != 0;
        if (!in.ok())
            return false;
        Q_EMIT sigSortByFileDateFinished(done);
        return true;
    }
    case Message::FilterPath: {
        const bool done = in.u8() != 0;
        if (!in.ok())
            return false;
        Q_EMIT sigSetFilterByPathFinished(done);
        return true;
    }
    }
    return false;
}

void KTarvoseekClient::search(const QString &text)
{
    if (link != Link::Ready)
        return;
    FrameWriter out(Message::Search);
    out.bytes(toBytes(fileType));
    // A UTF-16 unit takes at most 3 bytes in UTF-8, so text cut to an eighth of maxRequestSize
    // units fills at most three eighths of the request and leaves room for the other fields.
    out.bytes(toBytes(text.left(int(maxRequestSize / 8))));
    send(out.finish());
}

void KTarvoseekClient::getSearchFileCount()
{
    if (link != Link::Ready)
        return;
    send(FrameWriter(Message::Count).finish());
}

void KTarvoseekClient::getSearchFileResult(int index, int range)
{
    if (link != Link::Ready)
        return;
    FrameWriter out(Message::Results);
    out.u32(std::uint32_t(index));
    out.u32(std::uint32_t(range));
    send(out.finish());
}

void KTarvoseekClient::sortByFileDate()
{
    if (link != Link::Ready)
        return;
    send(FrameWriter(Message::SortByDate).finish());
}

void KTarvoseekClient::setFilterPath(const QString &folder)
{
    if (link != Link::Ready)
        return;
    FrameWriter out(Message::FilterPath);
    out.bytes(toBytes(folder.left(int(maxRequestSize / 8))));
    send(out.finish());
}

void KTarvoseekClient::setFileType(const QString &type, int reserved)
{
    Q_UNUSED(reserved);
    // Only remembered here; search sends it along with each text, so the current result set does
    // not change.
    fileType = type;
}

KTarvoseekHelper *CreateKTarvoseekHelper(QObject *parent, int force)
{
    // Starting the service is init's business; the object is the same either way.
    Q_UNUSED(force);
    return new KTarvoseekClient(parent);
}
