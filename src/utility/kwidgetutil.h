#pragma once

#include <QColor>
#include <QPalette>

class QWidget;

// Small changes to a widget's font and palette; a null widget is left alone.
void setFontPixelSize(QWidget *widget, int pixelSize);
void setFontUnderline(QWidget *widget, bool underline);
// Sets the colour of the role in every colour group.
void setPaletteColor(QWidget *widget, QPalette::ColorRole role, const QColor &color);
