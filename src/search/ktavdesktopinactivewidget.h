#pragma once

#include <QWidget>

class KTavDesktopFlatButton;
class QLabel;

// The collapsed face of the search window: a slim "Search file" bar on the desktop. A press on its
// magnifier or words opens the search page; its close button, shown while hovered, closes the
// window. The window paints the background behind it.
class KTavDesktopInactiveWidget : public QWidget
{
    Q_OBJECT
public:
    explicit KTavDesktopInactiveWidget(QWidget *parent = nullptr);

    KTavDesktopFlatButton *closeButton() const { return closeBtn; }
    QRect pressArea() const;

Q_SIGNALS:
    void activeSearch(bool active);
    void hideSearchWindow();

public Q_SLOTS:
    void onCloseBtnClick();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void setupUi();

    KTavDesktopFlatButton *closeBtn = nullptr;
    QLabel *searchIcon = nullptr;
    QLabel *titleLabel = nullptr;
};
