#include "corvane/klitestyle.h"

#include <QGuiApplication>
#include <QScreen>

#include <cmath>

namespace {

qreal &scaleFactorOverride()
{
    static qreal factor = 0;
    return factor;
}

} // namespace

qreal KLiteStyle::dpiScaled(qreal value)
{
    return value * scaleFactor();
}

qreal KLiteStyle::scaleFactor()
{
    if (scaleFactorOverride() > 0)
        return scaleFactorOverride();
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return 1.0;
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return 1.0;
    // Screens report odd dpi values (an X server at its default gives about 100); the user's
    // setting behind them is a whole quarter step.
    const qreal steps = std::round(screen->logicalDotsPerInch() / 96.0 * 4.0);
    return steps < 4 ? 1.0 : steps / 4.0;
}

void KLiteStyle::setScaleFactorSeam(qreal factor)
{
    scaleFactorOverride() = factor;
}
