// The local file search service: indexes the file names under its roots, keeps the index current
// and answers the clients of this user over a Unix-domain socket in the private runtime folder.

#include "indexservice.h"
#include "protocol.h"
#include "searchsession.h"

#include "tavos/localsocket.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace tarvoseek;

namespace {

constexpr int maxClients = 64;
std::atomic<int> clientCount {0};

std::string toBytes(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), std::size_t(bytes.size()));
}

IndexService::Options readOptions()
{
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Harlwick"),
                       QStringLiteral("tarvoseek"));
    settings.setIniCodec("UTF-8");
    IndexService::Options options;
    QStringList roots = settings.value(QStringLiteral("roots"), QStringList {QDir::homePath()}).toStringList();
    const QByteArray fromEnvironment = qgetenv("TARVOSEEK_ROOTS");
    if (!fromEnvironment.isEmpty())
        roots = QString::fromUtf8(fromEnvironment).split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const QString &root : qAsConst(roots))
        options.roots.push_back(toBytes(root));
    const QStringList excluded = settings.value(QStringLiteral("excluded")).toStringList();
    for (const QString &folder : excluded)
        options.excluded.push_back(toBytes(folder));
    return options;
}

bool writeFrame(int fd, const std::string &frame)
{
    return tavos::writeFully(fd, frame.data(), frame.size());
}

// Answers one request; false ends the connection (a malformed request).
bool answer(int fd, SearchSession &session, IndexService &service, const std::string &payload)
{
    FrameReader in(payload.data(), payload.size());
    const auto type = Message(in.u8());
    switch (type) {
    case Message::Hello: {
        const std::uint32_t version = in.u32();
        if (!in.ok() || version != protocolVersion)
            return false;
        // The client counts as initialised once the first index is built.
        service.waitReady(-1);
        FrameWriter out(Message::Hello);
        out.u32(protocolVersion);
        return writeFrame(fd, out.finish());
    }
    case Message::Search: {
        const std::string_view fileType = in.bytes();
        const std::string_view text = in.bytes();
        if (!in.ok())
            return false;
        session.search(text, fileType);
        FrameWriter out(Message::Search);
        return writeFrame(fd, out.finish());
    }
    case Message::Count: {
        FrameWriter out(Message::Count);
        out.u32(std::uint32_t(session.count()));
        return writeFrame(fd, out.finish());
    }
    case Message::Results: {
        const auto index = std::int32_t(in.u32());
        const auto range = std::int32_t(in.u32());
        if (!in.ok())
            return false;
        const std::vector<SearchSession::Hit> hits = session.results(index, range);
        FrameWriter out(Message::Results);
        out.u32(std::uint32_t(hits.size()));
        for (const SearchSession::Hit &hit : hits) {
            out.bytes(hit.name);
            out.bytes(hit.folder);
            out.i64(hit.size);
            out.i64(hit.fileTime);
        }
        return out.size() - 4 <= maxReplySize && writeFrame(fd, out.finish());
    }
    case Message::SortByDate: {
        FrameWriter out(Message::SortByDate);
        out.u8(session.sortByDate() ? 1 : 0);
        return writeFrame(fd, out.finish());
    }
    case Message::FilterPath: {
        const std::string_view folder = in.bytes();
        if (!in.ok())
            return false;
        FrameWriter out(Message::FilterPath);
        out.u8(session.filterPath(folder) ? 1 : 0);
        return writeFrame(fd, out.finish());
    }
    }
    return false;
}

void serve(int fd, IndexService *service)
{
    SearchSession session(*service);
    std::string payload;
    for (;;) {
        char header[4];
        if (!tavos::readFully(fd, header, sizeof header))
            break;
        const std::uint32_t length = frameLength(header);
        if (length == 0 || length > maxRequestSize)
            break;
        payload.resize(length);
        if (!tavos::readFully(fd, payload.data(), length) || !answer(fd, session, *service, payload))
            break;
    }
    ::close(fd);
    --clientCount;
}

int listenOn(const QString &path)
{
    sockaddr_un address {};
    if (!tavos::unixSocketAddress(path, &address))
        return -1;
    const QByteArray encoded = QFile::encodeName(path);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    // The lock is held, so a socket file left here belongs to a service that is gone.
    ::unlink(encoded.constData());
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
        || ::chmod(encoded.constData(), 0600) != 0 || ::listen(fd, 16) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

int main(int argc, char **argv)
{
    // The index's large arrays grow by copying; with a fixed threshold they always live in their
    // own mappings, whose pages go back to the system as soon as a grown copy replaces them.
    ::mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tarvoseekserver"));

    const QString lockFile = lockPath();
    const QString socketFile = socketPath();
    if (lockFile.isEmpty() || socketFile.isEmpty()) {
        std::fprintf(stderr, "tarvoseekserver: no private runtime folder\n");
        return 1;
    }
    const int lockFd = ::open(QFile::encodeName(lockFile).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lockFd < 0 || ::flock(lockFd, LOCK_EX | LOCK_NB) != 0) {
        std::fprintf(stderr, "tarvoseekserver: already running\n");
        return 0;
    }
    // The lock file names the running service's process.
    const QByteArray pid = QByteArray::number(qint64(::getpid())) + '\n';
    if (::ftruncate(lockFd, 0) != 0 || ::write(lockFd, pid.constData(), std::size_t(pid.size())) < 0)
        std::fprintf(stderr, "tarvoseekserver: cannot write the lock file\n");

    // Signals are taken through a descriptor by the accepting thread only.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    const int signalFd = ::signalfd(-1, &stopSignals, SFD_CLOEXEC);

    const int listenFd = listenOn(socketFile);
    if (listenFd < 0) {
        std::fprintf(stderr, "tarvoseekserver: cannot listen on %s\n", qPrintable(socketFile));
        return 1;
    }

    IndexService service(readOptions());
    service.start();

    for (;;) {
        pollfd fds[2] = {{listenFd, POLLIN, 0}, {signalFd, POLLIN, 0}};
        if (::poll(fds, signalFd >= 0 ? 2 : 1, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (fds[1].revents)
            break;
        if (!(fds[0].revents & POLLIN))
            continue;
        const int client = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        if (!tavos::peerIsSameUser(client) || clientCount.load() >= maxClients) {
            ::close(client);
            continue;
        }
        ++clientCount;
        std::thread(serve, client, &service).detach();
    }
    ::unlink(QFile::encodeName(socketFile).constData());
    // Client threads may still be answering; end without waiting for them.
    std::fflush(nullptr);
    ::_exit(0);
}
