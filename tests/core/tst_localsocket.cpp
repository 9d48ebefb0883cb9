/*
 * Tests the helpers for local Unix sockets: complete reads and writes, the check of the peer's
 * user, and the building of addresses. Most tests work on a connected pair of sockets within this
 * process, writing at one end and reading at the other. No listening socket or file in the file
 * system is needed.
 */
#include "tavos/localsocket.h"

#include <QElapsedTimer>
#include <QtTest>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

// Both ends of a connected Unix stream, closed when the test leaves.
struct SocketPair
{
    int fds[2] = {-1, -1};
    SocketPair() { QVERIFY(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) == 0); }
    ~SocketPair()
    {
        for (int fd : fds)
            if (fd >= 0)
                ::close(fd);
    }
    void closeEnd(int i)
    {
        ::close(fds[i]);
        // Marks the end as closed so that the destructor skips it; closing the number twice could
        // hit a descriptor opened since.
        fds[i] = -1;
    }
};

class TestLocalSocket : public QObject
{
    Q_OBJECT
private slots:
    void readsAcrossPartialWrites();
    void readFailsWhenPeerStaysSilentOrCloses();
    void writeToClosedPeerFailsWithoutSignal();
    void peerOfOwnSocketIsSameUser();
    void addressRejectsEmptyAndOverlongPaths();
};

void TestLocalSocket::readsAcrossPartialWrites()
{
    SocketPair pair;
    QVERIFY(tavos::writeFully(pair.fds[0], "abc", 3));
    QVERIFY(tavos::writeFully(pair.fds[0], "defg", 4));
    char buffer[7] = {};
    // A stream keeps no message borders: the 3 and 4 bytes written separately must fill one read
    // of 7.
    QVERIFY(tavos::readFully(pair.fds[1], buffer, sizeof buffer, tavos::deadlineAfter(1000)));
    QCOMPARE(QByteArray(buffer, sizeof buffer), QByteArray("abcdefg"));
    QVERIFY(tavos::writeFully(pair.fds[0], "xy", 2));
    QVERIFY(tavos::readFully(pair.fds[1], buffer, 2));
    QCOMPARE(QByteArray(buffer, 2), QByteArray("xy"));
}

void TestLocalSocket::readFailsWhenPeerStaysSilentOrCloses()
{
    SocketPair pair;
    QVERIFY(tavos::writeFully(pair.fds[0], "ab", 2));
    char buffer[4] = {};
    QElapsedTimer clock;
    clock.start();
    // Half a frame and then nothing: the deadline ends the wait.
    QVERIFY(!tavos::readFully(pair.fds[1], buffer, sizeof buffer, tavos::deadlineAfter(100)));
    // Far above the 100 ms deadline, so that a slow machine does not fail the test.
    QVERIFY(clock.elapsed() < 5000);
    pair.closeEnd(0);
    // No deadline is given, so it is the closed peer that must end this read.
    QVERIFY(!tavos::readFully(pair.fds[1], buffer, sizeof buffer));
}

void TestLocalSocket::writeToClosedPeerFailsWithoutSignal()
{
    SocketPair pair;
    pair.closeEnd(1);
    // Writing to a closed peer normally raises SIGPIPE, which would kill the test process; the
    // helper has to return false instead.
    QVERIFY(!tavos::writeFully(pair.fds[0], "abc", 3));
}

void TestLocalSocket::peerOfOwnSocketIsSameUser()
{
    SocketPair pair;
    QVERIFY(tavos::peerIsSameUser(pair.fds[0]));
    QVERIFY(!tavos::peerIsSameUser(-1));
}

void TestLocalSocket::addressRejectsEmptyAndOverlongPaths()
{
    sockaddr_un address {};
    QVERIFY(!tavos::unixSocketAddress(QString(), &address));
    // As many characters as sun_path has bytes, which leaves no room for the terminating NUL.
    QVERIFY(!tavos::unixSocketAddress(QString(int(sizeof address.sun_path), QLatin1Char('a')), &address));
    QVERIFY(tavos::unixSocketAddress(QStringLiteral("/tmp/x.sock"), &address));
    QCOMPARE(address.sun_family, sa_family_t(AF_UNIX));
    QCOMPARE(QByteArray(address.sun_path), QByteArray("/tmp/x.sock"));
}

QTEST_GUILESS_MAIN(TestLocalSocket)
#include "tst_localsocket.moc"
