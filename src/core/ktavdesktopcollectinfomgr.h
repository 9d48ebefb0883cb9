#pragma once

#include <QHash>
#include <QObject>
#include <QString>

// Adds the start source and the module version to every usage event and posts it to the suite's
// telemetry client.
class KTavDesktopCollectInfoMgr : public QObject
{
    Q_OBJECT
public:
    explicit KTavDesktopCollectInfoMgr(QObject *parent = nullptr);

    void setFrom(const QString &value);
    void setVersion(const QString &value);
    QString from() const { return fromValue; }
    QString version() const { return versionValue; }

    // The caller's own "from" and "version" are replaced; without a telemetry client nothing is
    // posted and the hash is left as it was.
    void postEvent(QHash<QString, QString> &params, const QString &eventName);

private:
    QString versionValue;
    QString fromValue;
};
