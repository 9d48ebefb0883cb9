#pragma once

#include "corvane/kcloudsvrproxy.h"

// The module's client of the suite's cloud service. Once the service connection is ready it
// repeats the network-state monitor's and the service's notices as its own signals.
class KTavDesktopCloudSvr : public KCloudSvrProxy
{
    Q_OBJECT
public:
    explicit KTavDesktopCloudSvr(QObject *parent = nullptr);

    void onServiceNotify(const QString &name, const QVariant &value, int code, const QString &requestId) override;

signals:
    void vellOffline();
    void notifyRecentFileListChanged();
    void notifyFileCreation(NotifyFileCreationArg arg);

public slots:
    void onVellInited();

private:
    bool signalsForwarded = false;
};
