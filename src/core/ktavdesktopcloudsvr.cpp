/*
 * Construction only listens for the service's readiness; the first such report links the outside
 * notices to this object's own signals, and later reports change nothing.
 */
#include "core/ktavdesktopcloudsvr.h"

#include "utility/knetworkstatemonitor.h"

KTavDesktopCloudSvr::KTavDesktopCloudSvr(QObject *parent)
    : KCloudSvrProxy(parent)
{
    connect(this, &KCloudSvrProxy::vellInited, this, &KTavDesktopCloudSvr::onVellInited, Qt::AutoConnection);
}

void KTavDesktopCloudSvr::onServiceNotify(const QString &, const QVariant &, int, const QString &)
{
}

void KTavDesktopCloudSvr::onVellInited()
{
    // The service may report readiness again after a reconnect; one set of connections is enough.
    if (signalsForwarded)
        return;
    // Never reset: Qt keeps duplicate connections, so a second pass would emit each notice twice.
    signalsForwarded = true;
    connect(KNetworkStateMonitor::instance(), &KNetworkStateMonitor::vellOffline, this,
            &KTavDesktopCloudSvr::vellOffline, Qt::AutoConnection);
    // Fetched here and not in the constructor, so it is asked for only after readiness is
    // reported.
    KVellEventObject *events = vellEventObject();
    connect(events, &KVellEventObject::signal_notifyRecentFileListChanged, this,
            &KTavDesktopCloudSvr::notifyRecentFileListChanged, Qt::AutoConnection);
    connect(events, &KVellEventObject::signal_notifyFileCreation, this, &KTavDesktopCloudSvr::notifyFileCreation,
            Qt::AutoConnection);
}
