/*
 * Application object that owns the plugin manager and the task scheduler and hands both out. The
 * organization comes from the shared runtime record, so orx::init has to run before the
 * constructor for it to be taken from there. The service getters return null, which callers must
 * expect, and setupTranslators and setAppUserModel have no effect.
 */
#include "corvane/kcoreapplication.h"
#include "corvane/kasyncscheduler.h"
#include "corvane/kpluginmanager.h"
#include "internal.h"

KCoreApplication::KCoreApplication(int &argc, char **argv, const QString &appName, const QString &appId,
                                   const QString &appCaption, bool singleProcess)
    : QApplication(argc, argv)
    , pluginManager(new KPluginManager)
    , scheduler(new KAsyncScheduler(this))
{
    Q_UNUSED(appId);
    Q_UNUSED(appCaption);
    Q_UNUSED(singleProcess);
    // An empty name leaves in place whatever orx::init or Qt has set.
    if (!appName.isEmpty())
        setApplicationName(appName);
    const auto &rt = corvane::internal::runtime();
    if (!rt.organization.isEmpty())
        setOrganizationName(rt.organization);
    // A suite module lives on after its windows close: it is reopened by the next start.
    setQuitOnLastWindowClosed(false);
}

KCoreApplication::~KCoreApplication()
{
    // Running tasks end before the plugin manager is deleted and while the application object
    // still exists; the scheduler is a child and is deleted later by QObject.
    scheduler->stop();
    delete pluginManager;
}

void KCoreApplication::setupTranslators()
{
}

QString KCoreApplication::getDcAppId() const
{
    return applicationName();
}

QObject *KCoreApplication::clientService()
{
    return nullptr;
}

QObject *KCoreApplication::idleSvr()
{
    return nullptr;
}

QObject *KCoreApplication::feedbackDlgMgr()
{
    return nullptr;
}

QObject *KCoreApplication::searchHandlerMgr()
{
    return nullptr;
}

QObject *KCoreApplication::onlineFileConfigMgr()
{
    return nullptr;
}

void KCoreApplication::setAppUserModel(const QString &appUserModelId)
{
    Q_UNUSED(appUserModelId);
}

QRect KCoreApplication::dpiAwareAutoSpeculatedRect(const QRect &rect) const
{
    return rect;
}

void KCoreApplication::setProductName(const QString &name)
{
    product = name;
}

void KCoreApplication::setProductVersion(const QString &value)
{
    version = value;
}

QString KCoreApplication::productName() const
{
    return product;
}

QString KCoreApplication::productVersion() const
{
    return version;
}

KPluginManager *KCoreApplication::getPluginMgr()
{
    return pluginManager;
}

KAsyncScheduler *KCoreApplication::asyncScheduler()
{
    return scheduler;
}

void KCoreApplication::stopAsyncScheduler()
{
    scheduler->stop();
}
