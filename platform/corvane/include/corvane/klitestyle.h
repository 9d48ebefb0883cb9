#pragma once

#include <QtGlobal>

// The suite's device-pixel scaling: lengths are written for 96 dpi and scaled to the primary screen.
class KLiteStyle
{
public:
    // The length at 96 dpi, scaled by the primary screen's factor.
    static qreal dpiScaled(qreal value);
    // The primary screen's factor: its logical dpi over 96, in steps of a quarter as the system's
    // display settings offer them; 1.0 while no screen exists.
    static qreal scaleFactor();
    // Fixes the factor (tests render at 1.25, 1.5, 2.0); 0 or below restores the screen's own.
    static void setScaleFactorSeam(qreal factor);
};
