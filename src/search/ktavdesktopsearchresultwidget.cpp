/*
 * Fills the widget below its top 42 scaled pixels with translucent black, rounding only the lower
 * corners.
 */
#include "search/ktavdesktopsearchresultwidget.h"

#include "utility/kdpiutil.h"

#include <QPainter>

void KTavDesktopSearchResultWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::transparent);
    painter.setBrush(QColor(0, 0, 0, 77));
    const int side = int(dpiScaled(1));
    // The other three sides stay one scaled pixel inside the widget.
    const QRect panel = rect().adjusted(side, int(dpiScaled(42)), -side, -side);
    painter.drawPath(roundedRectPath(panel, int(dpiScaled(4)), RoundedBottomLeft | RoundedBottomRight));
}
