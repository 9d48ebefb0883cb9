#pragma once

#include <QMargins>
#include <QPainterPath>
#include <QRect>
#include <QSize>

// Lengths of the interface are written for 96 dpi; these scale them to the screen and do the small
// rectangle arithmetic that icon-and-text layouts share. Whole pixels are truncated toward zero.

qreal dpiScaled(qreal value);
// dpiScaled(1.0): above 1 the high-dpi images are used.
qreal dpiScaleFactor();
QSize dpiScaledSize(int width, int height);
QMargins dpiScaledMargins(int left, int top, int right, int bottom);
QSize sizeWithMargins(const QSize &size, const QMargins &margins);

// A rectangle of the size centred in the area, halves truncated toward zero.
QRect centeredRect(const QRect &area, const QSize &size);

// Each cuts a strip off one side of the rectangle and returns it; the rectangle keeps the rest.
// The strip's far edge is placed one scaled pixel inside, so at factor 1 it is exactly w wide.
QRect takeLeftRect(QRect &rect, int width);
QRect takeRightRect(QRect &rect, int width);
QRect takeTopRect(QRect &rect, int height);
// A strip as wide as the size, with the size centred in it.
QRect takeLeftCenteredRect(QRect &rect, const QSize &size);
QRect takeRightCenteredRect(QRect &rect, const QSize &size);

enum RoundedCorner {
    RoundedTopLeft = 0x1,
    RoundedTopRight = 0x2,
    RoundedBottomLeft = 0x4,
    RoundedBottomRight = 0x8,
    RoundedAllCorners = 0xF,
};
// The rectangle with the corners of the mask rounded by the radius (already scaled).
QPainterPath roundedRectPath(const QRect &rect, int radius, int corners);
