#include "fakehost.h"

#include "core/kmembufferimpl.h"
#include "core/ktavdesktopipc.h"

#include <QSignalSpy>
#include <QtTest>

#include <cstring>
#include <thread>

// A request buffer with exactly the given bytes, however malformed.
class RawBuffer final : public IKMemBuffer
{
public:
    // A negative claimedSize, such as the default, makes byteSize() report the real length. Other
    // values are reported as given, so a row can claim 9 bytes over 10, or 4 bytes over none.
    explicit RawBuffer(const QByteArray &bytes, int claimedSize = -1)
        : bytes(bytes)
        , size(claimedSize < 0 ? bytes.size() : claimedSize)
    {
    }
    int alloc(int) override { return 0; }
    int byteSize() override { return size; }
    // QByteArray::data() is not null even for an empty array, so the null pointer of a buffer
    // without data has to be produced here.
    char16_t *data() override { return bytes.isEmpty() ? nullptr : reinterpret_cast<char16_t *>(bytes.data()); }

private:
    QByteArray bytes;
    int size;
};

class TestHostChannel : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    // Runs before anything else connects to the channel object's signal.
    void messagesBeforeAnyReceiverArriveOnceOneConnects();
    void bufferSizes_data();
    void bufferSizes();
    void allocReplacesTheArray();
    void splitsRequests_data();
    void splitsRequests();
    void wrongChannelAnswersError();
    void malformedRequestsAreNeverReadPastTheirEnd_data();
    void malformedRequestsAreNeverReadPastTheirEnd();
    void sendsNodeAndMessageToTheRunningInstance();
    void failedSendReportsFalse();
};

void TestHostChannel::initTestCase()
{
    QVERIFY(KTavDesktopIpc::instance()->listenTransmission());
    QCOMPARE(FakeHost::instance().listenerChannel, QStringLiteral("_TRANSMISSION_"));
    QVERIFY(FakeHost::instance().listenerCallback);
    // Registered once: a second call asks the host nothing more.
    FakeHost::instance().listenerCallback = nullptr;
    QVERIFY(KTavDesktopIpc::instance()->listenTransmission());
    QVERIFY(!FakeHost::instance().listenerCallback);
    // Put back by hand: the channel will not register a second time, and the later tests deliver
    // their requests through this callback.
    FakeHost::instance().listenerCallback = &KTavDesktopIpc::onHostTransmission;
}

void TestHostChannel::messagesBeforeAnyReceiverArriveOnceOneConnects()
{
    // A second start that hands over while the first instance is still being built.
    std::thread host([] {
        for (const QString &text : {QStringLiteral("tavdesktop_active_window?=/src=one"),
                                    QStringLiteral("tavdesktop_active_window?=/src=two")}) {
            KMemBufferImpl request(text);
            QCOMPARE(FakeHost::instance().deliver(QStringLiteral("_TRANSMISSION_"), &request),
                     QStringLiteral("handled"));
        }
    });
    // Joining before the spy exists makes sure both deliveries are over while nothing is connected
    // to the signal.
    host.join();
    QSignalSpy spy(KTavDesktopIpc::instance(), &KTavDesktopIpc::ipcTransmission);
    // Delivered from the event loop, once the receiver is built, in the order they came.
    QCOMPARE(spy.count(), 0);
    // Runs the event loop until both held messages have arrived, or fails at the timeout.
    QTRY_COMPARE(spy.count(), 2);
    QCOMPARE(spy.at(0).at(1).toString(), QStringLiteral("/src=one"));
    QCOMPARE(spy.at(1).at(1).toString(), QStringLiteral("/src=two"));
    KMemBufferImpl later(QStringLiteral("tavdesktop_active_window?=/src=three"));
    QCOMPARE(FakeHost::instance().deliver(QStringLiteral("_TRANSMISSION_"), &later), QStringLiteral("handled"));
    // With a receiver connected and the backlog gone, the signal is emitted within deliver itself:
    // the count is 3 without another turn of the event loop.
    QCOMPARE(spy.count(), 3);
}

void TestHostChannel::bufferSizes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("byteSize");
    // Empty text has no array at all, so the size is 0 and not the 2 bytes of a lone terminator.
    QTest::newRow("empty text: no array") << QString() << 0;
    QTest::newRow("one unit") << QStringLiteral("a") << 4;
    // The node has 15 characters, the separator 2 and the message 10, which makes 27 units of two
    // bytes plus the terminating NUL: 56 bytes.
    QTest::newRow("node and message") << QStringLiteral("tavdesktop_exit?=6.0.1.1024") << 2 * 27 + 2;
    // One character outside the BMP takes two UTF-16 units, so the size is 2 * 2 + 2 = 6.
    QTest::newRow("non-BMP text counts units") << QString::fromUtf8("\xF0\x9F\x98\x80") << 6;
}

void TestHostChannel::bufferSizes()
{
    QFETCH(QString, text);
    QFETCH(int, byteSize);
    KMemBufferImpl buffer(text);
    QCOMPARE(buffer.byteSize(), byteSize);
    if (byteSize == 0) {
        QVERIFY(!buffer.data());
        // There is no array to read in this case, and the checks below would dereference null.
        return;
    }
    QCOMPARE(QString::fromUtf16(buffer.data()), text);
    QCOMPARE(buffer.data()[text.size()], u'\0');
}

void TestHostChannel::allocReplacesTheArray()
{
    KMemBufferImpl buffer(QStringLiteral("old"));
    QCOMPARE(buffer.alloc(8), 1);
    QCOMPARE(buffer.byteSize(), 8);
    std::memset(buffer.data(), 0xab, 8); // the whole byte size is writable
    QCOMPARE(buffer.alloc(7), 1);
    QCOMPARE(buffer.byteSize(), 7);
    std::memset(buffer.data(), 0xcd, 8); // an odd size is rounded up to whole units
    // A refused size still drops the old array: the byte size goes from 7 to 0 instead of staying
    // as it was.
    QCOMPARE(buffer.alloc(-4), 0);
    QCOMPARE(buffer.byteSize(), 0);
    // The largest int must survive the rounding up to whole units, where adding one would
    // overflow. Whether the memory can be had depends on the machine, so the test only asks that
    // the result and the reported size agree.
    const int huge = buffer.alloc(0x7fffffff);
    QCOMPARE(huge == 1, buffer.byteSize() == 0x7fffffff);
}

void TestHostChannel::splitsRequests_data()
{
    QTest::addColumn<QString>("request");
    QTest::addColumn<QString>("node");
    QTest::addColumn<QString>("msg");
    QTest::newRow("node and message") << "tavdesktop_active_window?=/src=shortcut"
                                      << "tavdesktop_active_window"
                                      << "/src=shortcut";
    QTest::newRow("no separator: all node") << "tavdesktop_exit"
                                            << "tavdesktop_exit"
                                            << "";
    // Only the first part is the node. The others are joined without their separator, so b and c
    // arrive as bc.
    QTest::newRow("three parts run together") << "a?=b?=c"
                                              << "a"
                                              << "bc";
    QTest::newRow("empty node") << "?=text"
                                << ""
                                << "text";
    // The buffer here holds just the terminator, 2 bytes, which is a valid request: it is answered
    // as handled and signalled with two empty strings.
    QTest::newRow("empty text") << ""
                                << ""
                                << "";
    QTest::newRow("separator is case- and order-exact") << "a=?b?="
                                                        << "a=?b"
                                                        << "";
}

void TestHostChannel::splitsRequests()
{
    QFETCH(QString, request);
    QFETCH(QString, node);
    QFETCH(QString, msg);
    QSignalSpy spy(KTavDesktopIpc::instance(), &KTavDesktopIpc::ipcTransmission);
    QByteArray bytes(reinterpret_cast<const char *>(request.utf16()), request.size() * 2);
    // Adds the terminating NUL unit, which counts in the claimed size. Without it the request
    // would be malformed, like the "no NUL" row further down.
    bytes.append(2, '\0');
    RawBuffer buffer(bytes);
    QCOMPARE(FakeHost::instance().deliver(QStringLiteral("_TRANSMISSION_"), &buffer), QStringLiteral("handled"));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toString(), node);
    QCOMPARE(spy.at(0).at(1).toString(), msg);
}

void TestHostChannel::wrongChannelAnswersError()
{
    QSignalSpy spy(KTavDesktopIpc::instance(), &KTavDesktopIpc::ipcTransmission);
    KMemBufferImpl request(QStringLiteral("tavdesktop_exit?=6.0.1.1024"));
    // Channel names are compared with letter case, so the lower-case spelling is refused like any
    // foreign name.
    QCOMPARE(FakeHost::instance().deliver(QStringLiteral("_transmission_"), &request), QStringLiteral("error"));
    QCOMPARE(FakeHost::instance().deliver(QStringLiteral("OTHER"), &request), QStringLiteral("error"));
    QCOMPARE(spy.count(), 0);
}

void TestHostChannel::malformedRequestsAreNeverReadPastTheirEnd_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("claimedSize");
    // The length is given because the text contains zero bytes, at the first of which a plain C
    // string would end. The 8 bytes are the four UTF-16 units a?=b in little-endian order, with no
    // terminator.
    const QByteArray text("a\0?\0=\0b\0", 8);
    QTest::newRow("odd size") << text + QByteArray("\0\0", 2) << 9;
    QTest::newRow("no NUL") << text << -1;
    // The terminator lies in bytes 8 and 9, but only bytes 0 to 7 are claimed. A reader that looks
    // for the NUL without regard to the size would wrongly accept this.
    QTest::newRow("NUL only past the claimed end") << text + QByteArray("\0\0", 2) << 8;
    // Even in size and full of NULs, so its length of 1048578 bytes is the only ground for
    // refusing it.
    QTest::newRow("too large") << QByteArray((1 << 20) + 2, '\0') << -1;
    QTest::newRow("negative size") << text << -6;
    QTest::newRow("no data") << QByteArray() << 4;
    QTest::newRow("one byte") << QByteArray(1, '\0') << -1;
}

void TestHostChannel::malformedRequestsAreNeverReadPastTheirEnd()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, claimedSize);
    QSignalSpy spy(KTavDesktopIpc::instance(), &KTavDesktopIpc::ipcTransmission);
    RawBuffer buffer(bytes, claimedSize);
    QCOMPARE(FakeHost::instance().deliver(QStringLiteral("_TRANSMISSION_"), &buffer), QStringLiteral("error"));
    QCOMPARE(spy.count(), 0);
}

void TestHostChannel::sendsNodeAndMessageToTheRunningInstance()
{
    FakeHost &host = FakeHost::instance();
    // Other tests share this host, so earlier sends must not count here.
    host.sent.clear();
    QVERIFY(KTavDesktopIpc::instance()->sendTransmission(QStringLiteral("tavdesktop_active_window"),
                                                         QStringLiteral("/src=shortcut"), QString()));
    QCOMPARE(host.sent.size(), 1);
    const FakeHost::Sent &sent = host.sent.first();
    QCOMPARE(sent.target, QStringLiteral("tavdesktop"));
    QCOMPARE(sent.channel, QStringLiteral("_TRANSMISSION_"));
    QCOMPARE(sent.request, QStringLiteral("tavdesktop_active_window?=/src=shortcut"));
    // The request has 24 + 2 + 13 = 39 characters, so with its terminator 80 bytes are sent.
    QCOMPARE(sent.requestBytes, 2 * sent.request.size() + 2);
    QCOMPARE(sent.replyBytes, 0);
    QCOMPARE(sent.timeoutMs, 10000);
    QCOMPARE(sent.flags, 0);
}

void TestHostChannel::failedSendReportsFalse()
{
    FakeHost::instance().sendResult = 0;
    QVERIFY(!KTavDesktopIpc::instance()->sendTransmission(QStringLiteral("n"), QStringLiteral("m"), QString()));
    // The host outlives this test, so its normal result is restored for whatever runs next.
    FakeHost::instance().sendResult = 1;
}

// Creates a QCoreApplication without a GUI; the messages held for a late receiver need its event
// loop.
QTEST_GUILESS_MAIN(TestHostChannel)
#include "tst_hostchannel.moc"
