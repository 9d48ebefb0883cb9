/*
 * Adds a hint on top of the normal painting of a line edit, using its own placeholder string
 * instead of Qt's placeholderText.
 */
#include "search/ktavsearchlineedit.h"

#include "utility/kdpiutil.h"

#include <QInputMethodEvent>
#include <QPainter>

KTavSearchLineEdit::KTavSearchLineEdit(QWidget *parent)
    : QLineEdit(parent)
{
}

void KTavSearchLineEdit::inputMethodEvent(QInputMethodEvent *event)
{
    composing = !event->preeditString().isEmpty();
    QLineEdit::inputMethodEvent(event);
}

void KTavSearchLineEdit::paintEvent(QPaintEvent *event)
{
    QLineEdit::paintEvent(event);
    // text() leaves out pre-edit characters, so the flag kept by inputMethodEvent must suppress
    // the hint as well.
    if (!text().isEmpty() || composing)
        return;
    QPainter painter(this);
    painter.setFont(font());
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QColor(187, 187, 187, 238));
    const QRect hintRect = rect().adjusted(int(dpiScaled(34)), int(dpiScaled(6)), 0, int(dpiScaled(-12)));
    painter.drawText(hintRect, Qt::AlignLeft | Qt::AlignVCenter, placeholder);
}
