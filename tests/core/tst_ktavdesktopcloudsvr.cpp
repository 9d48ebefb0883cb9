/*
 * Tests how KTavDesktopCloudSvr relays the notices of the cloud service. Events are raised on the
 * service side, through the proxy's event object or the cloudseam functions, and counted with
 * spies on the client's own signals. The client belongs to the test application and is shared by
 * both tests, so connections made in the first still exist in the second.
 */
#include "cloudtestapplication.h"

#include "utility/knetworkstatemonitor.h"

#include "corvane/kcloudserviceseam.h"
#include "tavos/namedmutex.h"

#include <QtTest>

namespace {

// The cast is unchecked: it relies on the test main having created a CloudTestApplication.
KTavDesktopCloudSvr *cloud()
{
    return static_cast<CloudTestApplication *>(QCoreApplication::instance())->cloud;
}

// While a mutex of this name exists, the service counts as offline.
const QString offlineMarker = QStringLiteral("__#_TOTW_KRQ_DHWB_CPYQFJU_NLQ_#__");

} // namespace

class TestCloudSvr : public QObject
{
    Q_OBJECT
private slots:
    // Runs first: the service's readiness report arrives with nothing listening to the client.
    void readinessWithoutListenersStillConnects()
    {
        // The report queued at construction.
        QCoreApplication::processEvents();
        QSignalSpy listChanged(cloud(), &KTavDesktopCloudSvr::notifyRecentFileListChanged);
        emit KCloudSvrProxy::vellEventObject()->signal_notifyRecentFileListChanged();
        QCOMPARE(listChanged.count(), 1);
    }

    void twoReadinessReportsForwardEachNoticeOnce()
    {
        // Reported twice on purpose: if each report connected the signals anew, the counts below
        // would be 2 instead of 1.
        corvane::cloudseam::reportInited();
        corvane::cloudseam::reportInited();

        QSignalSpy listChanged(cloud(), &KTavDesktopCloudSvr::notifyRecentFileListChanged);
        QSignalSpy created(cloud(), &KTavDesktopCloudSvr::notifyFileCreation);
        QSignalSpy offline(cloud(), &KTavDesktopCloudSvr::vellOffline);
        emit KCloudSvrProxy::vellEventObject()->signal_notifyRecentFileListChanged();
        emit KCloudSvrProxy::vellEventObject()->signal_notifyFileCreation(
            NotifyFileCreationArg {QStringLiteral("f1"), QStringLiteral("/cloud/a.docx")});
        QCOMPARE(listChanged.count(), 1);
        QCOMPARE(created.count(), 1);
        QCOMPARE(created.first().first().value<NotifyFileCreationArg>().filePath, QStringLiteral("/cloud/a.docx"));

        // The monitor's notice, relayed: the service goes offline, then a sign-in report probes.
        tavos::NamedMutex marker;
        QCOMPARE(marker.create(offlineMarker), tavos::NamedMutex::Result::Created);
        corvane::cloudseam::setLogin(QStringLiteral("u1"));
        QCOMPARE(offline.count(), 1);
        // Removed before the next sign-in change, so that its probe finds a different state and a
        // second notice follows.
        marker.close();
        corvane::cloudseam::setLogin(QString());
        QCOMPARE(offline.count(), 2);
    }
};

TAV_CLOUD_TEST_MAIN(TestCloudSvr)

#include "tst_ktavdesktopcloudsvr.moc"
