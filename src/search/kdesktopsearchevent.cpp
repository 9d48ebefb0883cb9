/*
 * Packs one name and value into a map for the application's collector, and drops the event
 * silently when that collector is missing.
 */
#include "search/kdesktopsearchevent.h"

#include "core/ktavdesktopapplication.h"
#include "core/ktavdesktopcollectinfomgr.h"

#include <QHash>

void postDesktopSearchEvent(const QString &name, const QString &value)
{
    // The cast also gives null for an application of another class.
    auto *app = qobject_cast<KTavDesktopApplication *>(QCoreApplication::instance());
    if (!app || !app->collectInfoMgr())
        return;
    QHash<QString, QString> params;
    params.insert(name, value);
    app->collectInfoMgr()->postEvent(params, QStringLiteral("feature_search_desk"));
}
