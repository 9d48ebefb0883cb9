#pragma once

#include <QObject>

// Follows whether the cloud service is online: the service holds its offline marker, a named
// mutex, while it is offline. Probes at creation and at every sign-in or user-record change.
class KNetworkStateMonitor : public QObject
{
    Q_OBJECT
public:
    // The process-wide monitor; the first call builds it and probes once.
    static KNetworkStateMonitor *instance();

    bool isOnline() const { return online; }
    bool isSignedIn() const { return signedIn; }

signals:
    // The online state changed, in either direction.
    void vellOffline();

public slots:
    void onLoginStatusChanged();

private:
    KNetworkStateMonitor() = default;
    void probe();

    bool online = true;
    bool signedIn = false;
};
