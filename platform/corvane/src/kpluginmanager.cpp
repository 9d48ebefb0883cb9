/*
 * Resolves a plugin's folder and, if asked, makes it along with its parents.
 */
#include "corvane/kpluginmanager.h"
#include "corvane/orx.h"

#include <QDir>

QString KPluginManager::getPluginPath(const QString &pluginName, bool create) const
{
    const QString path = orx::getPluginPath(pluginName);
    if (create)
        QDir().mkpath(path);
    return path;
}
