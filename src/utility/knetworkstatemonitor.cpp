/*
 * Turns the presence of a named mutex into an online flag and reads the sign-in state beside it.
 * The first instance() call probes, then connects two cloud signals that lead back to probe().
 * That refreshes both flags but signals only a change of the online one.
 */
#include "utility/knetworkstatemonitor.h"

#include "corvane/kcloudsvrproxy.h"
#include "corvane/kcoreapplication.h"
#include "tavos/namedmutex.h"

namespace {

const QString offlineMarker = QStringLiteral("__#_TOTW_KRQ_DHWB_CPYQFJU_NLQ_#__");

KCloudSvrProxy *cloudClient()
{
    auto *app = qobject_cast<KCoreApplication *>(QCoreApplication::instance());
    return app ? app->cloudServiceProxy() : nullptr;
}

} // namespace

KNetworkStateMonitor *KNetworkStateMonitor::instance()
{
    static KNetworkStateMonitor *monitor = [] {
        auto *created = new KNetworkStateMonitor;
        // Nobody can be connected yet, so a service found offline here emits its change unheard;
        // callers must read isOnline() for the starting state.
        created->probe();
        if (KCloudSvrProxy *cloud = cloudClient()) {
            connect(cloud, &KCloudSvrProxy::loginStatusChanged, created, &KNetworkStateMonitor::onLoginStatusChanged);
            connect(cloud, &KCloudSvrProxy::userInfoChanged, created, &KNetworkStateMonitor::onLoginStatusChanged);
        }
        return created;
    }();
    return monitor;
}

void KNetworkStateMonitor::onLoginStatusChanged()
{
    probe();
}

void KNetworkStateMonitor::probe()
{
    // Only looks whether the service holds the marker; it is never created or waited on here.
    const bool nowOnline = !tavos::NamedMutex::exists(offlineMarker);
    KCloudSvrProxy *cloud = cloudClient();
    signedIn = cloud && cloud->checkVellLogined();
    if (nowOnline != online) {
        online = nowOnline;
        emit vellOffline();
    }
}
