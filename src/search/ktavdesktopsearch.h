#pragma once

#include <QWidget>

// The desktop search window: opens as the search page at every start.
class KTavDesktopSearch : public QWidget
{
    Q_OBJECT
public:
    explicit KTavDesktopSearch(QWidget *parent = nullptr);

    // Shows the search page and brings it to the front.
    void showSearchWindow();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool placed = false;
};
