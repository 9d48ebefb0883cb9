#pragma once

#include <QString>

// Knows where the suite's plug-ins live.
class KPluginManager
{
public:
    QString getPluginPath(const QString &pluginName, bool create) const;
};
