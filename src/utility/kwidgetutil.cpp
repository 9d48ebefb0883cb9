/*
 * Each helper changes one property on a copy of the widget's font or palette and sets the copy
 * back, so the other properties keep their values.
 */
#include "kwidgetutil.h"

#include <QWidget>

void setFontPixelSize(QWidget *widget, int pixelSize)
{
    if (!widget)
        return;
    QFont font = widget->font();
    font.setPixelSize(pixelSize);
    widget->setFont(font);
}

void setFontUnderline(QWidget *widget, bool underline)
{
    if (!widget)
        return;
    QFont font = widget->font();
    font.setUnderline(underline);
    widget->setFont(font);
}

void setPaletteColor(QWidget *widget, QPalette::ColorRole role, const QColor &color)
{
    if (!widget)
        return;
    QPalette palette = widget->palette();
    palette.setColor(QPalette::All, role, color);
    widget->setPalette(palette);
}
