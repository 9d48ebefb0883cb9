/*
 * Answers two menu metrics itself, 0 and a scaled 8 cut to an integer, and passes the others to
 * the wrapped style.
 */
#include "ktavdesktopstyle.h"

#include "utility/kdpiutil.h"

KTavDesktopStyle::KTavDesktopStyle(QStyle *style)
    : QProxyStyle(style)
{
}

int KTavDesktopStyle::pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const
{
    switch (metric) {
    case PM_MenuVMargin:
        return 0;
    case PM_MenuPanelWidth:
        return int(dpiScaled(8));
    default:
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
}
