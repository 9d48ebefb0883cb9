#pragma once

#include <QHash>
#include <QString>

enum class KDcProbability : int {};

// The suite's telemetry client: present between orx::init and orx::clear.
class KDcInfoC
{
public:
    static KDcInfoC *instance();

    void postGeneralEvent(const QString &eventName, const QHash<QString, QString> &params, int category, int level,
                          KDcProbability probability, bool immediate);
};
