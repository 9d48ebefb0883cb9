/*
 * Checks that the network monitor takes a held named marker as offline and looks at it again when
 * the cloud service reports a login or a user change. The tests share one monitor and one marker,
 * so each starts from the state the previous one left. TAV_MARKER_AT_START chooses whether a run
 * begins with the marker held.
 */
#include "../core/cloudtestapplication.h"

#include "utility/knetworkstatemonitor.h"

#include "corvane/kcloudserviceseam.h"
#include "tavos/namedmutex.h"
#include "tavos/runtimedir.h"

#include <QDir>
#include <QtTest>

namespace {

const QString offlineMarker = QStringLiteral("__#_TOTW_KRQ_DHWB_CPYQFJU_NLQ_#__");

// The cloud service's marker as the test holds it; "present" runs start with it held.
tavos::NamedMutex &marker()
{
    // Static, so the marker stays held from one test to the next until it is closed.
    static tavos::NamedMutex mutex;
    return mutex;
}

bool startsOffline()
{
    return qgetenv("TAV_MARKER_AT_START") == "present";
}

} // namespace

class TestNetworkStateMonitor : public QObject
{
    Q_OBJECT
private slots:
    void firstProbeTakesTheMarkerAsItIs()
    {
        const QStringList before = QDir(tavos::runtimeDir()).entryList(QDir::Files);
        if (startsOffline())
            QCOMPARE(marker().create(offlineMarker), tavos::NamedMutex::Result::Created);
        // The marker must be in place before this first call, as the result is compared with the
        // state at the start.
        KNetworkStateMonitor *monitor = KNetworkStateMonitor::instance();
        QCOMPARE(monitor->isOnline(), !startsOffline());
        QCOMPARE(monitor->isSignedIn(), false);
        if (!startsOffline()) {
            // Only tested: the monitor leaves no marker behind.
            QCOMPARE(QDir(tavos::runtimeDir()).entryList(QDir::Files), before);
            QVERIFY(!tavos::NamedMutex::exists(offlineMarker));
        }
    }

    void signInReportsWithoutMarkerChangeEmitNothing()
    {
        QSignalSpy offline(KNetworkStateMonitor::instance(), &KNetworkStateMonitor::vellOffline);
        corvane::cloudseam::setLogin(QStringLiteral("u1"));
        QVERIFY(KNetworkStateMonitor::instance()->isSignedIn());
        corvane::cloudseam::changeUserInfo();
        corvane::cloudseam::setLogin(QString());
        QVERIFY(!KNetworkStateMonitor::instance()->isSignedIn());
        QCOMPARE(offline.count(), 0);
    }

    void eachChangeOfTheMarkerIsAnnouncedAtTheNextReport()
    {
        KNetworkStateMonitor *monitor = KNetworkStateMonitor::instance();
        QSignalSpy offline(monitor, &KNetworkStateMonitor::vellOffline);
        // Flip the marker twice; each flip is seen at the next report, one way or the other.
        for (int flip = 1; flip <= 2; ++flip) {
            if (marker().isHeld())
                marker().close();
            else
                QCOMPARE(marker().create(offlineMarker), tavos::NamedMutex::Result::Created);
            // The flip alone emits nothing; the monitor learns of it from the report below.
            QCOMPARE(offline.count(), flip - 1);
            // Each flip uses a different report, so both kinds are shown to trigger a new look.
            if (flip == 1)
                corvane::cloudseam::changeUserInfo();
            else
                corvane::cloudseam::setLogin(QStringLiteral("u2"));
            // Despite its name the signal comes in both directions. Starting online, flip 1
            // creates the marker, giving count 1 and offline; flip 2 closes it, giving count 2 and
            // online.
            QCOMPARE(offline.count(), flip);
            QCOMPARE(monitor->isOnline(), !marker().isHeld());
        }
    }
};

TAV_CLOUD_TEST_MAIN(TestNetworkStateMonitor)

#include "tst_knetworkstatemonitor.moc"
