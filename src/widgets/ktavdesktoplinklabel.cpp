/*
 * Switches the font underline on as the mouse enters and off as it leaves, unless the underline is
 * permanent, and turns presses into labelClicked().
 */
#include "ktavdesktoplinklabel.h"

#include "kwidgetutil.h"

KTavDesktopLinkLabel::KTavDesktopLinkLabel(QWidget *parent)
    : QLabel(parent)
{
}

void KTavDesktopLinkLabel::setAlwaysUnderlined(bool always)
{
    alwaysUnderlined = always;
    if (always)
        setFontUnderline(this, true);
}

void KTavDesktopLinkLabel::mousePressEvent(QMouseEvent *event)
{
    Q_UNUSED(event);
    // The event is not examined, so any mouse button counts.
    emit labelClicked();
}

void KTavDesktopLinkLabel::mouseDoubleClickEvent(QMouseEvent *event)
{
    Q_UNUSED(event);
}

void KTavDesktopLinkLabel::enterEvent(QEvent *event)
{
    Q_UNUSED(event);
    if (!alwaysUnderlined)
        setFontUnderline(this, true);
}

void KTavDesktopLinkLabel::leaveEvent(QEvent *event)
{
    Q_UNUSED(event);
    if (!alwaysUnderlined)
        setFontUnderline(this, false);
}
