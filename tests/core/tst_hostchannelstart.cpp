// The channel's one registration attempt, against a host that is not ready, and the channel in a
// host executable that offers no interface at all (built once with and once without the stand-in
// host's export). Each runs in a process of its own: the channel object lives for the process.

#ifndef TAV_WITHOUT_HOST
#include "fakehost.h"
#endif

#include "core/ktavdesktopipc.h"

#include <QtTest>

class TestHostChannelStart : public QObject
{
    Q_OBJECT
private slots:
#ifdef TAV_WITHOUT_HOST
    void withoutHostInterfaceBothReportFalse()
    {
        KTavDesktopIpc *channel = KTavDesktopIpc::instance();
        QVERIFY(!channel->listenTransmission());
        QVERIFY(!channel->sendTransmission(QStringLiteral("tavdesktop_active_window"), QStringLiteral("/src=x"),
                                           QString()));
        // Nothing is remembered: a later call looks again, and fails again.
        QVERIFY(!channel->listenTransmission());
    }
#else
    void hostNotReadyIsAskedOnce()
    {
        FakeHost &host = FakeHost::instance();
        host.ready = 0;
        KTavDesktopIpc *channel = KTavDesktopIpc::instance();
        QVERIFY(channel->listenTransmission());
        QCOMPARE(host.readyQueries, 1);
        QVERIFY(!host.listenerCallback);
        // Ready now, but never asked again: no listener for the life of the process.
        host.ready = 1;
        QVERIFY(channel->listenTransmission());
        QCOMPARE(host.readyQueries, 1);
        QVERIFY(!host.listenerCallback);
        QVERIFY(host.listenerChannel.isEmpty());
        // Sending does not depend on the listener.
        QVERIFY(
            channel->sendTransmission(QStringLiteral("tavdesktop_active_window"), QStringLiteral("/src=x"), QString()));
        QCOMPARE(host.sent.size(), 1);
    }
#endif
};

QTEST_GUILESS_MAIN(TestHostChannelStart)
#include "tst_hostchannelstart.moc"
