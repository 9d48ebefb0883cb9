/*
 * Paints a flat button whose text, frame and background colours follow its state. paintEvent()
 * lays out icon and text in a box of the size hint's size, picks one colour set, then paints
 * background, frame, text and icon in that order, each over the last. sizeHint() and
 * layoutContent() count the same margins, icon size and spacing, so a change to one must be
 * matched in the other. An invalid background or frame colour leaves that layer out, while an
 * invalid text colour gives white.
 */
#include "ktavdesktopflatbutton.h"

#include "kdpiutil.h"

#include <QPainter>
#include <QStyleOptionButton>

namespace {

// The fraction is cut off, not rounded: 7.5 becomes 7.
int scaledPixels(qreal value)
{
    return static_cast<int>(dpiScaled(value));
}

} // namespace

KTavDesktopFlatButton::KTavDesktopFlatButton(QWidget *parent)
    : QAbstractButton(parent)
    , borderWidth(scaledPixels(1))
    , spacing(scaledPixels(6))
{
    colorMap.insert(Normal, ColorSet());
    setContentsMargins(0, 0, 0, 0);
}

// The member pointer lets one body serve text, frame and background. The normal colour is stored
// even when invalid; an invalid colour for another state is skipped, keeping what that state had.
// A state's entry is not filled up from Normal: giving only a hover text colour still creates a
// hover entry, whose frame and background stay as ColorSet makes them. Callers should therefore
// set every layer a state needs.
void KTavDesktopFlatButton::setLayerColors(QColor ColorSet::*layer, const QColor &normal, const QColor &hover,
                                           const QColor &pressed, const QColor &disabled)
{
    colorMap[Normal].*layer = normal;
    const std::pair<int, const QColor *> others[] = {{Hover, &hover}, {Pressed, &pressed}, {Disabled, &disabled}};
    for (const auto &[state, color] : others) {
        if (color->isValid())
            colorMap[state].*layer = *color;
    }
}

void KTavDesktopFlatButton::setTextColors(const QColor &normal, const QColor &hover, const QColor &pressed,
                                          const QColor &disabled)
{
    setLayerColors(&ColorSet::text, normal, hover, pressed, disabled);
}

void KTavDesktopFlatButton::setFrameColors(const QColor &normal, const QColor &hover, const QColor &pressed,
                                           const QColor &disabled)
{
    setLayerColors(&ColorSet::frame, normal, hover, pressed, disabled);
}

void KTavDesktopFlatButton::setBackgroundColors(const QColor &normal, const QColor &hover, const QColor &pressed,
                                                const QColor &disabled)
{
    setLayerColors(&ColorSet::background, normal, hover, pressed, disabled);
}

void KTavDesktopFlatButton::setRadius(int value)
{
    radius = value;
}

void KTavDesktopFlatButton::setBorderWidth(int width)
{
    borderWidth = width;
}

void KTavDesktopFlatButton::setIconPosition(int position)
{
    iconPosition = position;
}

void KTavDesktopFlatButton::setFrameStyle(int style)
{
    frameStyle = style;
    // The colour, radius, border and icon position setters do not ask for a repaint; what they
    // change shows at the next paint event.
    update();
}

QSize KTavDesktopFlatButton::sizeHint() const
{
    const QMargins m = contentsMargins();
    const QSize icon = iconSize();
    if (text().isEmpty())
        return QSize(icon.width() + m.left() + m.right(), icon.height() + m.top() + m.bottom());
    const QSize textSize = fontMetrics().size(Qt::TextSingleLine, text());
    if (iconPosition != IconLeft && iconPosition != IconRight)
        return QWidget::sizeHint();
    // The gap counts only between a text and an icon. With text 40 wide, icon 16, spacing 6 and no
    // margins the width is 40 + 16 + 6 = 62; without the icon it is 56.
    const int gap = textSize.width() != 0 && !this->icon().isNull() ? spacing : 0;
    // The icon's width counts even without an icon, as the layout reserves it.
    return QSize(textSize.width() + icon.width() + m.left() + m.right() + gap,
                 qMax(textSize.height(), icon.height()) + m.top() + m.bottom());
}

void KTavDesktopFlatButton::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event);
    QPainter painter(this);
    QStyleOptionButton option;
    option.initFrom(this);
    // initFrom() fills in the enabled and mouse-over states but knows nothing of a button being
    // down. colorSetFor() and paintIcon() both rely on this flag for the pressed look.
    if (isDown())
        option.state |= QStyle::State_Sunken;

    QRect iconRect;
    QRect textRect;
    // Using the size hint's box instead of the whole rect keeps icon and text together when the
    // button is wider than they need.
    layoutContent(centeredRect(rect(), sizeHint()), &iconRect, &textRect);
    const ColorSet colors = colorSetFor(option);
    paintBackground(painter, colors);
    paintFrame(painter, colors);
    paintText(painter, colors, textRect);
    paintIcon(painter, option, iconRect);
}

// Writes only the rects that are to be drawn, so the caller must pass in null ones: paintText()
// and paintIcon() skip an empty rect.
void KTavDesktopFlatButton::layoutContent(const QRect &content, QRect *iconRect, QRect *textRect) const
{
    if (text().isEmpty()) {
        *iconRect = content;
        return;
    }
    if (icon().isNull() || iconSize().isNull()) {
        *textRect = content;
        return;
    }
    // The icon is cut off the box first, then the gap, and the text gets the remainder: of a box
    // 62 wide, an icon of 16 and spacing of 6 leave 40, the text width that sizeHint() counted.
    QRect rest = content.marginsRemoved(contentsMargins());
    if (iconPosition == IconLeft) {
        *iconRect = takeLeftCenteredRect(rest, iconSize());
        takeLeftRect(rest, spacing);
        *textRect = rest;
    } else if (iconPosition == IconRight) {
        *iconRect = takeRightCenteredRect(rest, iconSize());
        takeRightRect(rest, spacing);
        *textRect = rest;
    }
}

KTavDesktopFlatButton::ColorSet KTavDesktopFlatButton::colorSetFor(const QStyleOptionButton &option) const
{
    // Disabled wins over pressed, and pressed over hover.
    int state = Normal;
    if (!(option.state & QStyle::State_Enabled))
        state = Disabled;
    else if (option.state & QStyle::State_Sunken)
        state = Pressed;
    else if (option.state & QStyle::State_MouseOver)
        state = Hover;
    // This must come before the checked test: a checked button under the mouse with no hover set
    // falls back to Normal here, and so takes the pressed look below.
    if (!colorMap.contains(state))
        state = Normal;
    // A checked button shows the pressed look while at rest, also when no pressed set was given.
    if (isCheckable() && isChecked() && state == Normal)
        state = Pressed;
    return colorMap.value(state);
}

void KTavDesktopFlatButton::paintBackground(QPainter &painter, const ColorSet &colors) const
{
    if (!colors.background.isValid())
        return;
    // Square corners need no smoothing. The hint is switched off again afterwards because the
    // later layers use the same painter.
    painter.setRenderHint(QPainter::Antialiasing, radius != 0);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colors.background);
    painter.drawRoundedRect(rect(), radius, radius);
    painter.setRenderHint(QPainter::Antialiasing, false);
}

void KTavDesktopFlatButton::paintFrame(QPainter &painter, const ColorSet &colors) const
{
    if (!colors.frame.isValid())
        return;
    const QRect r = rect();
    if (frameStyle == UnderlineFrame) {
        const qreal one = dpiScaled(1);
        // In a button 100 by 30, with a border and a scaled pixel of 1 each, this runs from (2,
        // 29) to (97, 29), a single row. A border of 2 moves the top to 28 and gives two rows.
        const QPoint topLeft(int(r.left() + borderWidth + one), int(r.bottom() - borderWidth + one));
        const QPoint bottomRight(int(r.right() - borderWidth - one), r.bottom());
        painter.fillRect(QRect(topLeft, bottomRight), colors.frame);
    } else if (frameStyle == RoundedFrame) {
        // No outline is stroked: the whole shape is filled with the frame colour and the
        // background is painted again, smaller by the border on each side, which leaves a ring.
        // Without a valid background the frame colour fills the button.
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colors.frame);
        painter.drawRoundedRect(r, radius, radius);
        if (colors.background.isValid()) {
            const QRect inner = r.adjusted(borderWidth, borderWidth, -borderWidth, -borderWidth);
            // A translucent background is laid on white so that the ring does not show through.
            if (colors.background.alpha() != 255) {
                painter.setBrush(Qt::white);
                painter.drawRoundedRect(inner, radius, radius);
            }
            painter.setBrush(colors.background);
            painter.drawRoundedRect(inner, radius, radius);
        }
        painter.setRenderHint(QPainter::Antialiasing, false);
    }
}

void KTavDesktopFlatButton::paintText(QPainter &painter, const ColorSet &colors, const QRect &textRect) const
{
    if (textRect.isEmpty() || text().isEmpty())
        return;
    QFont textFont = font();
    textFont.setFamily(QStringLiteral("Microsoft YaHei UI"));
    painter.setFont(textFont);
    painter.setPen(colors.text.isValid() ? colors.text : QColor(Qt::white));
    painter.setBrush(Qt::NoBrush);
    // Text beside an icon is aligned away from it, so spare width falls between the two.
    Qt::Alignment alignment = Qt::AlignHCenter;
    if (!icon().isNull() && iconPosition == IconLeft)
        alignment = Qt::AlignRight;
    else if (!icon().isNull() && iconPosition == IconRight)
        alignment = Qt::AlignLeft;
    painter.drawText(textRect, int(alignment | Qt::AlignVCenter), text());
}

void KTavDesktopFlatButton::paintIcon(QPainter &painter, const QStyleOptionButton &option, const QRect &iconRect) const
{
    const QIcon buttonIcon = icon();
    if (iconRect.isEmpty() || buttonIcon.isNull())
        return;
    // The icon follows the real mouse state, not the colour set a checked button borrows.
    QIcon::Mode mode = QIcon::Normal;
    // Selected serves as the pressed picture, which is the third part of an icon spec.
    if (!(option.state & QStyle::State_Enabled))
        mode = QIcon::Disabled;
    else if (option.state & QStyle::State_Sunken)
        mode = QIcon::Selected;
    else if (option.state & QStyle::State_MouseOver)
        mode = QIcon::Active;
    // Without this step Qt would derive a picture for a missing mode, such as a greyed one for
    // Disabled; here the normal picture is shown unchanged.
    if (buttonIcon.availableSizes(mode, QIcon::Off).isEmpty())
        mode = QIcon::Normal;
    buttonIcon.paint(&painter, iconRect, Qt::AlignCenter, mode, QIcon::Off);
}
