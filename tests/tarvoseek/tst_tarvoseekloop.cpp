// The serving loop in this process over a real socket: requests answered on the loop itself and
// by its workers come back in order, and a count the loop answers itself is made again once the
// index has changed its ids.

#include "indexservice.h"
#include "protocol.h"
#include "serviceloop.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>
#include <memory>
#include <thread>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace tarvoseek;

namespace {

// The length is passed explicitly, so the copy holds all the UTF-8 bytes, including any null byte.
std::string bytes(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    return std::string(utf8.constData(), std::size_t(utf8.size()));
}

// QFile::open() does not create missing folders, so the parents are made first. A failed mkpath()
// shows up as a failed open. The file stays empty and is closed when the QFile goes out of scope.
bool makeFile(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly);
}

// The struct is zeroed before the copy, which leaves a null after the name.
sockaddr_un addressOf(const QString &path)
{
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    std::memcpy(address.sun_path, name.constData(), std::size_t(name.size()));
    return address;
}

// A blocking client that reads whole reply frames, each within a few seconds.
class Peer
{
public:
    explicit Peer(const QString &path)
        : fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        const sockaddr_un address = addressOf(path);
        // A failed connect leaves fd at -1. From then on send() returns false and the destructor
        // has nothing to close.
        if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
            ::close(fd);
            fd = -1;
        }
    }
    ~Peer()
    {
        if (fd >= 0)
            ::close(fd);
    }
    // The frame goes out in one call, and a partial write counts as failure. MSG_NOSIGNAL turns a
    // connection closed at the other end into an error return instead of a SIGPIPE that would end
    // the test process.
    bool send(FrameWriter &&frame)
    {
        const std::string &data = frame.finish();
        return fd >= 0 && ::send(fd, data.data(), data.size(), MSG_NOSIGNAL) == ssize_t(data.size());
    }
    // The payload of the next reply, empty when none comes.
    std::string reply()
    {
        // The four header bytes give the payload length, so exactly one frame is taken and the
        // next reply stays in the socket.
        char header[4];
        if (!read(header, sizeof header))
            return {};
        std::string payload(frameLength(header), '\0');
        if (payload.empty() || !read(payload.data(), payload.size()))
            return {};
        return payload;
    }
    // Takes the next frame as its answer, so replies to earlier requests must have been read
    // first. It gives -1 for any failure, which keeps a real count of 0 distinct.
    int count()
    {
        if (!send(FrameWriter(Message::Count)))
            return -1;
        const std::string answer = reply();
        FrameReader in(answer.data(), answer.size());
        if (Message(in.u8()) != Message::Count)
            return -1;
        const std::uint32_t value = in.u32();
        return in.ok() && in.atEnd() ? int(value) : -1;
    }

private:
    bool read(char *into, std::size_t size)
    {
        // A stream socket may hand over a frame in pieces, so this loops until size bytes are in.
        // The five seconds apply to each wait, not to the whole read. A recv() of 0 means the
        // other end closed.
        while (size > 0) {
            pollfd wait {fd, POLLIN, 0};
            if (::poll(&wait, 1, 5000) != 1)
                return false;
            const ssize_t got = ::recv(fd, into, size, 0);
            if (got <= 0)
                return false;
            into += got;
            size -= std::size_t(got);
        }
        return true;
    }

    int fd;
};

} // namespace

class TestTarvoseekLoop : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir tree;
    QTemporaryDir sockets;
    QString socketFile;
    std::unique_ptr<IndexService> service;
    // Built on *service, so it is declared after it and released before it.
    std::unique_ptr<ServiceLoop> loop;
    std::thread serving;
    int listenFd = -1;
    // run() gets the read end, and cleanupTestCase() writes to the other end to stop it.
    int stopPipe[2] = {-1, -1};

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(tree.isValid() && sockets.isValid());
        QVERIFY(makeFile(tree.filePath(QStringLiteral("alpha one.txt"))));
        QVERIFY(makeFile(tree.filePath(QStringLiteral("sub/alpha two.txt"))));
        QVERIFY(makeFile(tree.filePath(QStringLiteral("sub/beta.txt"))));
        IndexService::Options options;
        options.roots.push_back(bytes(tree.path()));
        service = std::make_unique<IndexService>(options);
        service->start();
        // The counts in the tests rely on the three files above being indexed, so nothing is
        // served before this.
        QVERIFY(service->waitReady(10000));

        socketFile = sockets.filePath(QStringLiteral("loop.sock"));
        const sockaddr_un address = addressOf(socketFile);
        listenFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        QVERIFY(listenFd >= 0);
        // Binding and listening happen before the thread starts, so a test can connect at once and
        // wait in the backlog until the loop accepts it.
        QCOMPARE(::bind(listenFd, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
        QCOMPARE(::listen(listenFd, 16), 0);
        QCOMPARE(::pipe(stopPipe), 0);
        loop = std::make_unique<ServiceLoop>(*service, ServiceLoop::Options());
        serving = std::thread([this] { loop->run(listenFd, stopPipe[0]); });
    }

    void cleanupTestCase()
    {
        // The thread exists only if initTestCase() got to its end. It must be joined before loop
        // is reset, because it is running a method of that object.
        if (serving.joinable()) {
            QCOMPARE(::write(stopPipe[1], "x", 1), ssize_t(1));
            serving.join();
        }
        loop.reset();
        service.reset();
        for (const int fd : {listenFd, stopPipe[0], stopPipe[1]}) {
            if (fd >= 0)
                ::close(fd);
        }
    }

    // Counts, answered on the loop, between requests its workers answer, back to back.
    void pipelinedCountsKeepTheirPlace()
    {
        // The Hello reply is read at once, so the replies left to read below start with the first
        // search.
        Peer peer(socketFile);
        FrameWriter hello(Message::Hello);
        hello.u32(protocolVersion);
        QVERIFY(peer.send(std::move(hello)));
        QCOMPARE(Message(peer.reply().at(0)), Message::Hello);
        // All twelve requests are sent before any of their replies is read.
        for (const char *text : {"alpha", "beta", "alpha two", "none"}) {
            FrameWriter search(Message::Search);
            search.bytes("ALL FILE");
            search.bytes(text);
            QVERIFY(peer.send(std::move(search)));
            QVERIFY(peer.send(FrameWriter(Message::Count)));
            QVERIFY(peer.send(FrameWriter(Message::Count)));
        }
        // Both alpha files match "alpha", one file each matches "beta" and "alpha two", and none
        // matches "none". A count answered ahead of its search would break the message order or
        // carry the number of the search before, such as 1 in place of the last 0.
        for (const int expected : {2, 1, 1, 0}) {
            QCOMPARE(Message(peer.reply().at(0)), Message::Search);
            for (int i = 0; i < 2; ++i) {
                const std::string answer = peer.reply();
                FrameReader in(answer.data(), answer.size());
                QCOMPARE(Message(in.u8()), Message::Count);
                QCOMPARE(int(in.u32()), expected);
            }
        }
    }

    // The set is made again from the same search once a rebuild gave the entries new ids.
    void countFollowsARebuild()
    {
        Peer peer(socketFile);
        FrameWriter search(Message::Search);
        search.bytes("ALL FILE");
        search.bytes("alpha");
        QVERIFY(peer.send(std::move(search)));
        QCOMPARE(Message(peer.reply().at(0)), Message::Search);
        // Fixes the starting point: "alpha one.txt" and "alpha two.txt" match, "beta.txt" does
        // not.
        QCOMPARE(peer.count(), 2);
        // Notices lost: the index is built anew, without a notice of the new file.
        service->holdNotices();
        // The file is made between holding and losing the notices, so its own notice is among
        // those lost. Its folder is new as well.
        QVERIFY(makeFile(tree.filePath(QStringLiteral("sub/deeper/alpha three.txt"))));
        service->loseHeldNotices();
        QCOMPARE(peer.count(), 3);
        // Asked again with nothing changed in between, the number must stay the same.
        QCOMPARE(peer.count(), 3);
    }
};

QTEST_GUILESS_MAIN(TestTarvoseekLoop)
#include "tst_tarvoseekloop.moc"
