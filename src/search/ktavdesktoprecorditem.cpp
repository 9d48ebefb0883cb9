/*
 * Keeps the full keyword apart from the shortened text on the button. The constructor only stores
 * the keyword, so setupLook has to run before the item shows it.
 */
#include "search/ktavdesktoprecorditem.h"

#include "utility/kdpiutil.h"

#include <QFontMetrics>
#include <QKeySequence>
#include <QPainter>

KTavdesktopRecordItem::KTavdesktopRecordItem(const QString &keyword, QWidget *parent)
    : KTavDesktopFlatButton(parent)
    , record(keyword)
{
}

void KTavdesktopRecordItem::setupLook()
{
    QFont font(QStringLiteral("Microsoft YaHei UI"));
    font.setPixelSize(int(dpiScaled(12)));
    const QFontMetrics metrics(font);
    const QString shown = metrics.elidedText(record, Qt::ElideRight, int(dpiScaled(93)));
    setFont(font);
    setText(shown);
    // A keyword is shown as typed: an "&" in it makes no keyboard mnemonic.
    setShortcut(QKeySequence());
    // The width follows the elided text: at scale 1, a 40 pixel text gives a 56 pixel button.
    setFixedSize(int(metrics.horizontalAdvance(shown) + dpiScaled(16)), int(dpiScaled(24)));
    setTextColors(QColor(255, 255, 255));
    setBackgroundColors(QColor(255, 255, 255, 25), QColor(255, 255, 255, 51), QColor(255, 255, 255, 51));
    setRadius(int(dpiScaled(4)));
}

void KTavdesktopRecordItem::onClicked()
{
    emit sigRecordItemClicked(record);
}

void KTavdesktopRecordItem::paintEvent(QPaintEvent *event)
{
    {
        // The inner block ends this painter before the base class paints the same widget, since
        // only one painter may be active on it.
        QPainter painter(this);
        painter.setFont(font());
        painter.setPen(QColor(0, 0, 0, 153));
        const int drop = int(dpiScaled(1));
        painter.drawText(rect().adjusted(0, drop, 0, drop), Qt::AlignCenter, text());
    }
    KTavDesktopFlatButton::paintEvent(event);
}
