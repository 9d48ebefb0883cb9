#pragma once

#include <QObject>

class QWidget;
struct FramelessHelperSettings;

// Gives a frameless top-level widget back what the system frame provided: dragging by a band at
// its top, resizing by its edges and corners with the matching cursors, and pulling it back onto
// the screen on release. Works as an event filter on the widget itself, not on its children.
class FramelessHelper : public QObject
{
    Q_OBJECT
public:
    explicit FramelessHelper(QObject *parent = nullptr);
    ~FramelessHelper() override;

    // One widget per helper: a second call changes nothing.
    void activateOn(QWidget *widget);
    // 0 is ignored; takes effect only once a widget is attached.
    void setTitleHeight(int height);
    void setMovable(bool movable);
    void setResizable(bool resizable);
    void setKeepInScreen(bool keepInScreen);

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    FramelessHelperSettings *settings;
};
