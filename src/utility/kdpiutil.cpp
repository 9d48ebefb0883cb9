/*
 * Scales lengths through KLiteStyle and does the rectangle arithmetic of simple layouts. A layout
 * cuts strips one after another from the same rectangle, which shrinks with each cut, so the order
 * of the calls decides where each piece lands. Only the dpiScaled functions scale their input; the
 * others use sizes, margins and radii as given.
 */
#include "kdpiutil.h"

#include <corvane/klitestyle.h>

namespace {

int truncated(qreal value)
{
    return static_cast<int>(value);
}

} // namespace

qreal dpiScaled(qreal value)
{
    return KLiteStyle::dpiScaled(value);
}

qreal dpiScaleFactor()
{
    return dpiScaled(1.0);
}

QSize dpiScaledSize(int width, int height)
{
    return QSize(truncated(dpiScaled(width)), truncated(dpiScaled(height)));
}

QMargins dpiScaledMargins(int left, int top, int right, int bottom)
{
    return QMargins(truncated(dpiScaled(left)), truncated(dpiScaled(top)), truncated(dpiScaled(right)),
                    truncated(dpiScaled(bottom)));
}

QSize sizeWithMargins(const QSize &size, const QMargins &margins)
{
    return QSize(size.width() + margins.left() + margins.right(), size.height() + margins.top() + margins.bottom());
}

QRect centeredRect(const QRect &area, const QSize &size)
{
    return QRect(area.x() + (area.width() - size.width()) / 2, area.y() + (area.height() - size.height()) / 2,
                 size.width(), size.height());
}

// With factor 1, a rectangle at left 10 and a width of 20, the strip ends at 10 + 20 - 1 = 29 and
// the rest starts at 30. With factor 2 the strip ends at 28, one pixel narrower, while the rest
// still starts at 30.
QRect takeLeftRect(QRect &rect, int width)
{
    QRect strip = rect;
    strip.setRight(truncated(rect.left() + width - dpiScaleFactor()));
    rect.setLeft(rect.left() + width);
    return strip;
}

QRect takeRightRect(QRect &rect, int width)
{
    QRect strip = rect;
    // QRect::right() is the last pixel inside: for right 109, width 20 and factor 1 the strip
    // starts at 90 and the rest ends at 89.
    strip.setLeft(truncated(rect.right() - width + dpiScaleFactor()));
    rect.setRight(rect.right() - width);
    return strip;
}

QRect takeTopRect(QRect &rect, int height)
{
    QRect strip = rect;
    strip.setBottom(truncated(rect.top() + height - dpiScaleFactor()));
    rect.setTop(rect.top() + height);
    return strip;
}

QRect takeLeftCenteredRect(QRect &rect, const QSize &size)
{
    return centeredRect(takeLeftRect(rect, size.width()), size);
}

QRect takeRightCenteredRect(QRect &rect, const QSize &size)
{
    return centeredRect(takeRightRect(rect, size.width()), size);
}

// For a 100 by 40 rectangle at the origin with radius 8 and only the top left rounded, the path
// runs (8,0), arc to (0,8), (0,40), (100,40), (100,0) and back.
QPainterPath roundedRectPath(const QRect &rect, int radius, int corners)
{
    QPainterPath path;
    if (!(corners & RoundedAllCorners)) {
        path.addRect(rect);
        return path;
    }
    const qreal x = rect.x();
    const qreal y = rect.y();
    const qreal w = rect.width();
    const qreal h = rect.height();
    const qreal r = radius;
    const qreal d = 2 * r;
    const bool topLeft = corners & RoundedTopLeft;
    const bool topRight = corners & RoundedTopRight;
    const bool bottomLeft = corners & RoundedBottomLeft;
    const bool bottomRight = corners & RoundedBottomRight;

    // Counter-clockwise from the top edge; each arc is joined to the point before it by a line.
    path.moveTo(topLeft ? x + r : x, y);
    // arcTo() takes the box of the whole circle, hence d, and counts angles counter-clockwise from
    // three o'clock: 90 to 180 is the top left quarter.
    if (topLeft)
        path.arcTo(x, y, d, d, 90, 90);
    path.lineTo(x, bottomLeft ? y + h - r : y + h);
    if (bottomLeft)
        path.arcTo(x, y + h - d, d, d, 180, 90);
    path.lineTo(bottomRight ? x + w - r : x + w, y + h);
    if (bottomRight)
        path.arcTo(x + w - d, y + h - d, d, d, 270, 90);
    path.lineTo(x + w, topRight ? y + r : y);
    if (topRight)
        path.arcTo(x + w - d, y, d, d, 0, 90);
    path.closeSubpath();
    return path;
}
