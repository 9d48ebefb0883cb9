#pragma once

#include <QString>

// Posts the search page's usage event "feature_search_desk" with one parameter ("action" or
// "time") through the application's telemetry poster; nothing happens outside the module's
// application object.
void postDesktopSearchEvent(const QString &name, const QString &value);
inline void postDesktopSearchAction(const QString &action)
{
    postDesktopSearchEvent(QStringLiteral("action"), action);
}
