/*
 * Gives modules an abstract application object to derive from: the getters for the cloud,
 * tarvoseek and recent-file services are pure virtual, so a class must implement all three before
 * it can be created. The other virtuals have base versions, to be overridden where a module needs
 * to. The service types are only forward-declared, so callers include their headers to use what
 * they are handed.
 */
#pragma once

#include <QApplication>
#include <QRect>

class KAsyncScheduler;
class KCloudSvrProxy;
class KPluginManager;
class KTarvoseekHelper;
class VUdererUzezProxy;

// The base class of every module's application object: a QApplication that knows its product and
// hands out the suite's services that the module provides.
class KCoreApplication : public QApplication
{
    Q_OBJECT
public:
    // Qt holds on to the reference, so argc and argv must outlive the application object.
    KCoreApplication(int &argc, char **argv, const QString &appName, const QString &appId, const QString &appCaption,
                     bool singleProcess);
    ~KCoreApplication() override;

    virtual void setupTranslators();
    virtual QString getDcAppId() const;
    virtual KCloudSvrProxy *cloudServiceProxy() = 0;
    virtual QObject *clientService();
    virtual KTarvoseekHelper *tarvoseekHelper(QObject *owner, int argument) = 0;
    virtual QObject *idleSvr();
    virtual VUdererUzezProxy *recentFileProxy() = 0;
    virtual QObject *feedbackDlgMgr();
    virtual QObject *searchHandlerMgr();
    virtual QObject *onlineFileConfigMgr();
    virtual void setAppUserModel(const QString &appUserModelId);
    virtual QRect dpiAwareAutoSpeculatedRect(const QRect &rect) const;

    void setProductName(const QString &name);
    void setProductVersion(const QString &version);
    QString productName() const;
    QString productVersion() const;

    KPluginManager *getPluginMgr();
    KAsyncScheduler *asyncScheduler();
    void stopAsyncScheduler();

private:
    QString product;
    QString version;
    KPluginManager *pluginManager = nullptr;
    KAsyncScheduler *scheduler = nullptr;
};
