// The real service process against peers that stay idle, send slowly or never read their replies.

#include "../common/framemutator.h"
#include "../common/rawpeer.h"

#include "protocol.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <deque>
#include <string>

#include <sys/resource.h>

using namespace tarvoseek;

namespace {

// The service is started with this many descriptors, so that its connection limit is reached.
constexpr int serviceDescriptors = 1200;

QByteArray frame(FrameWriter &writer)
{
    const std::string &bytes = writer.finish();
    return QByteArray(bytes.data(), int(bytes.size()));
}

QByteArray hello()
{
    FrameWriter out(Message::Hello);
    out.u32(protocolVersion);
    return frame(out);
}

QByteArray search(const char *text)
{
    FrameWriter out(Message::Search);
    out.bytes("ALL FILE");
    out.bytes(text);
    return frame(out);
}

QByteArray count()
{
    FrameWriter out(Message::Count);
    return frame(out);
}

QByteArray results(std::uint32_t index, std::uint32_t range)
{
    FrameWriter out(Message::Results);
    out.u32(index);
    out.u32(range);
    return frame(out);
}

// The payload of the next reply, empty when none comes in time.
QByteArray reply(RawPeer &peer, int timeoutMs = 5000)
{
    char header[4];
    if (!peer.read(header, sizeof header, timeoutMs))
        return {};
    QByteArray payload(int(frameLength(header)), '\0');
    if (payload.isEmpty() || !peer.read(payload.data(), std::size_t(payload.size()), timeoutMs))
        return {};
    return payload;
}

QByteArray sortByDate()
{
    FrameWriter out(Message::SortByDate);
    return frame(out);
}

QByteArray filterPath(const QByteArray &folder)
{
    FrameWriter out(Message::FilterPath);
    out.bytes(std::string_view(folder.constData(), std::size_t(folder.size())));
    return frame(out);
}

// Whether the bytes are whole reply frames of known types, each within the reply cap.
bool wellFormedReplies(const QByteArray &bytes)
{
    int at = 0;
    while (at < bytes.size()) {
        if (bytes.size() - at < 5)
            return false;
        const std::uint32_t length = frameLength(bytes.constData() + at);
        const auto type = std::uint8_t(bytes.at(at + 4));
        if (length == 0 || length > maxReplySize || length > std::uint32_t(bytes.size() - at - 4) || type < 1
            || type > 6)
            return false;
        at += 4 + int(length);
    }
    return true;
}

// A client that connects, says hello, searches and counts; the count, or -1 when not answered.
int newClientCount(const char *text)
{
    RawPeer peer(socketPath());
    if (!peer.write(hello()) || reply(peer).isEmpty() || !peer.write(search(text)) || reply(peer).isEmpty()
        || !peer.write(count()))
        return -1;
    const QByteArray answer = reply(peer);
    if (answer.size() != 5)
        return -1;
    FrameReader in(answer.constData(), std::size_t(answer.size()));
    in.u8();
    return int(in.u32());
}

} // namespace

class TestTarvoseekServer : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir tree;
    QProcess service;

private Q_SLOTS:
    void initTestCase()
    {
        // The test holds more connections than the service may keep.
        rlimit limit {};
        QCOMPARE(::getrlimit(RLIMIT_NOFILE, &limit), 0);
        limit.rlim_cur = limit.rlim_max;
        QCOMPARE(::setrlimit(RLIMIT_NOFILE, &limit), 0);
        QVERIFY(limit.rlim_cur > 3 * serviceDescriptors);

        // Long names make a page of hits larger than what the socket buffers hold.
        QVERIFY(tree.isValid());
        const QString padding(180, QLatin1Char('p'));
        for (int i = 0; i < 1000; ++i) {
            QFile file(tree.filePath(QStringLiteral("alpha %1 %2.txt").arg(i).arg(padding)));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        QFile beta(tree.filePath(QStringLiteral("beta.png")));
        QVERIFY(beta.open(QIODevice::WriteOnly));

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TARVOSEEK_ROOTS"), tree.path());
        service.setProcessEnvironment(environment);
        service.setProcessChannelMode(QProcess::ForwardedChannels);
        service.start(QStringLiteral("/bin/sh"),
                      {QStringLiteral("-c"), QStringLiteral("ulimit -n %1 && exec \"$0\"").arg(serviceDescriptors),
                       QStringLiteral(TARVOSEEK_BIN_DIR "/tarvoseekserver")});
        QVERIFY(service.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(socketPath()), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(newClientCount("beta"), 1, 10000);
    }

    void cleanupTestCase()
    {
        service.terminate();
        QVERIFY(service.waitForFinished(5000));
    }

    // Past the connection limit the longest idle connections make room: a new client is answered.
    void idleConnectionsNeverKeepANewClientOut()
    {
        std::deque<RawPeer> idle;
        for (int i = 0; i < serviceDescriptors + 100; ++i) {
            idle.emplace_back(socketPath());
            QVERIFY(idle.back().isOpen());
        }
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(newClientCount("beta"), 1);
        QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
        // The oldest gave way; the newest are still served.
        QVERIFY(idle.front().closedWithin(2000));
        QVERIFY(idle.back().write(hello()));
        QVERIFY(!reply(idle.back()).isEmpty());
        // At least a thousand connections were kept.
        int open = 0;
        for (RawPeer &peer : idle) {
            if (!peer.closedWithin(0))
                ++open;
        }
        QVERIFY2(open >= 1000, qPrintable(QString::number(open)));
    }

    // A request that stays unfinished and a reply that is not taken end their connection after
    // five seconds; an idle connection stays, and others are served meanwhile.
    void slowAndSilentPeersAreDropped()
    {
        RawPeer idle(socketPath());
        RawPeer trickle(socketPath());
        const QByteArray slow = search("alpha");
        QVERIFY(trickle.write(slow.left(3)));
        RawPeer deaf(socketPath());
        QVERIFY(deaf.write(hello() + search("alpha")));
        for (int i = 0; i < 12; ++i)
            deaf.writeSome(results(0, 1000));

        QElapsedTimer clock;
        clock.start();
        bool trickleDropped = false;
        int sent = 3;
        while (clock.elapsed() < 8000 && !trickleDropped) {
            // One byte every 400 ms: the frame would be whole after about 10 s.
            QTest::qWait(400);
            trickleDropped = !trickle.write(slow.mid(sent++, 1)) || trickle.closedWithin(0);
            QCOMPARE(newClientCount("beta"), 1);
        }
        QVERIFY(trickleDropped);
        QVERIFY2(clock.elapsed() >= 4500, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(deaf.hungUpWithin(3000));
        QVERIFY2(clock.elapsed() < 9000, qPrintable(QString::number(clock.elapsed())));

        QVERIFY(idle.write(hello()));
        QVERIFY(!reply(idle).isEmpty());
    }

    // Mutated frames, alone and in runs, are answered with whole replies or end their connection;
    // the service keeps serving throughout.
    void mutatedFramesNeverStopTheService()
    {
        const QByteArray folder = QFile::encodeName(tree.path());
        const QList<QByteArray> seeds {hello(),
                                       hello() + search("beta") + count() + results(0, 50),
                                       search("alpha 1 pp"),
                                       search(""),
                                       count(),
                                       results(0, 1000),
                                       results(990, 20),
                                       sortByDate() + results(0, 5),
                                       filterPath(folder) + count(),
                                       filterPath("relative/folder"),
                                       hello() + search("alpha") + sortByDate() + filterPath(folder + "/sub")};
        FrameMutator mutator(seeds, FrameMutator::seedValue(20261226));
        const int cases = FrameMutator::caseCount(3000);
        for (int i = 0; i < cases; ++i) {
            const QByteArray input = mutator.next();
            RawPeer peer(socketPath());
            QVERIFY(peer.isOpen());
            bool closed = false;
            const QByteArray answers = peer.converse(input, 8000, &closed);
            QVERIFY2(
                closed,
                qPrintable(QStringLiteral("case %1 left open: %2").arg(i).arg(QString::fromLatin1(input.toHex()))));
            QVERIFY2(wellFormedReplies(answers),
                     qPrintable(QStringLiteral("case %1: %2").arg(i).arg(QString::fromLatin1(input.toHex()))));
            if (i % 500 == 499) {
                QCOMPARE(service.state(), QProcess::Running);
                QCOMPARE(newClientCount("beta"), 1);
            }
        }
        QCOMPARE(service.state(), QProcess::Running);
        QCOMPARE(newClientCount("beta"), 1);
    }

    // Requests sent back to back, and a request followed by the end of the peer's sending, are
    // all answered in order.
    void pipelinedRequestsAreAnsweredInOrder()
    {
        RawPeer peer(socketPath());
        QVERIFY(peer.write(hello() + search("beta") + count() + results(0, 10)));
        peer.shutdownWrite();
        QCOMPARE(reply(peer).at(0), char(Message::Hello));
        QCOMPARE(reply(peer).at(0), char(Message::Search));
        const QByteArray counted = reply(peer);
        QCOMPARE(counted, QByteArray("\x03\x01\x00\x00\x00", 5));
        QCOMPARE(reply(peer).at(0), char(Message::Results));
        QVERIFY(peer.closedWithin(2000));
    }
};

QTEST_GUILESS_MAIN(TestTarvoseekServer)
#include "tst_tarvoseekserver.moc"
