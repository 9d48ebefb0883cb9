#pragma once

#include <QWidget>

// The result area of the search page: paints the dark rounded panel under the filter row.
class KTavDesktopSearchResultWidget : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *event) override;
};
