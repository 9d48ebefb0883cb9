#pragma once

#include <QLabel>

// A label that acts as a hyperlink: reports every press and underlines its text while hovered,
// or always when asked.
class KTavDesktopLinkLabel : public QLabel
{
    Q_OBJECT
public:
    explicit KTavDesktopLinkLabel(QWidget *parent = nullptr);

    // Turning it off leaves a showing underline until the mouse leaves.
    void setAlwaysUnderlined(bool always);

signals:
    void labelClicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    // The second press of a double click has already been reported.
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    bool alwaysUnderlined = false;
};
