/*
 * Builds the whole box in the constructor, then paints everything that is not a button by hand.
 * setupKind() adapts the general set of buttons to the requested kind, and the layout places them
 * around a gap in which paintEvent() draws the mark, the title and the content. Clicks and keys
 * both end in accept() or reject(), which give exec() its result. Layout, window size, shadow and
 * painting all count on the same s(6) margin around the panel, so it has to change in all of them
 * together.
 */
#include "ktavdesktopmessagebox.h"

#include "framelesshelper.h"
#include "kdpiutil.h"
#include "kiconloader.h"
#include "ktavdesktopflatbutton.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QTextOption>
#include <QVBoxLayout>

namespace {

// Cuts off the fraction instead of rounding: a scaled value of 7.5 becomes 7.
int s(qreal value)
{
    return static_cast<int>(dpiScaled(value));
}

// Each list holds the icon names in the order normal, hover, pressed. onCheckBtnClick() swaps one
// whole list for the other.
const QString uncheckedIcon = QStringLiteral("checkbtn_uncheck_normal;checkbtn_uncheck_hover;checkbtn_uncheck_pressed");
const QString checkedIcon = QStringLiteral("checkbtn_checked_normal;checkbtn_checked_hover;checkbtn_checked_pressed");

} // namespace

KTavDesktopMessageBox::KTavDesktopMessageBox(QWidget *parent, int kind)
    : QDialog(parent)
    , kind(kind)
    , panelRadius(s(6))
    , checkBtn(new KTavDesktopFlatButton(this))
    , closeBtn(new KTavDesktopFlatButton(this))
    , okBtn(new KTavDesktopFlatButton(this))
    , cancelBtn(new KTavDesktopFlatButton(this))
{
    // Keeps the margin around the panel and its cut-off corners see-through, since paintEvent()
    // fills only the rounded panel.
    setAttribute(Qt::WA_TranslucentBackground);
    // A tool window has no taskbar button.
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    setModal(true);

    auto *shadow = new QGraphicsDropShadowEffect(this);
    // The blur is as wide as the margin left around the panel, and with no offset it spreads
    // evenly to all four sides.
    shadow->setBlurRadius(s(6));
    shadow->setColor(QColor(0, 0, 0, 80));
    shadow->setOffset(0, 0);
    setGraphicsEffect(shadow);

    closeBtn->setIcon(pngIcon(QStringLiteral("icon_close_normal;icon_close_hover;icon_close_pressed")));
    closeBtn->setIconSize(dpiScaledSize(16, 16));
    closeBtn->setFixedSize(dpiScaledSize(16, 16));
    connect(closeBtn, &QAbstractButton::clicked, this, &KTavDesktopMessageBox::onCloseBtnClick);

    QFont buttonFont(QStringLiteral("Microsoft YaHei UI"));
    buttonFont.setPixelSize(s(14));
    checkBtn->setFont(buttonFont);
    okBtn->setFont(buttonFont);
    cancelBtn->setFont(buttonFont);

    checkBtn->setTextColors(QColor(0, 0, 0, 127), QColor(0, 0, 0, 178), QColor(Qt::black));
    checkBtn->setBackgroundColors(Qt::white, Qt::white, Qt::white);
    checkBtn->setFrameStyle(KTavDesktopFlatButton::NoFrame);
    // Matches the initial value of checked; from here on onCheckBtnClick() keeps the two in step.
    checkBtn->setIcon(pngIcon(uncheckedIcon));
    checkBtn->setIconPosition(KTavDesktopFlatButton::IconLeft);
    checkBtn->setIconSize(dpiScaledSize(16, 16));
    connect(checkBtn, &QAbstractButton::clicked, this, &KTavDesktopMessageBox::onCheckBtnClick);

    okBtn->setFixedSize(dpiScaledSize(96, 32));
    okBtn->setText(tr("OK"));
    okBtn->setTextColors(QColor(85, 85, 85), QColor(66, 66, 66), QColor(85, 85, 85));
    okBtn->setBackgroundColors(Qt::white, QColor(0, 0, 0, 5), QColor(0, 0, 0, 13));
    okBtn->setFrameColors(QColor(204, 204, 204), QColor(0, 0, 0, 77), QColor(0, 0, 0, 102));
    okBtn->setFrameStyle(KTavDesktopFlatButton::RoundedFrame);
    okBtn->setRadius(s(4));
    connect(okBtn, &QAbstractButton::clicked, this, &KTavDesktopMessageBox::onOkBtnClick);

    cancelBtn->setFixedSize(dpiScaledSize(96, 32));
    cancelBtn->setText(tr("Cancel"));
    cancelBtn->setTextColors(Qt::white, Qt::white, Qt::white);
    cancelBtn->setBackgroundColors(QColor(80, 135, 229), QColor(80, 135, 229, 204), QColor(71, 121, 205));
    cancelBtn->setBorderWidth(0);
    cancelBtn->setRadius(s(4));
    cancelBtn->setFrameStyle(KTavDesktopFlatButton::NoFrame);
    connect(cancelBtn, &QAbstractButton::clicked, this, &KTavDesktopMessageBox::onCancelBtnClick);

    // No button takes the keyboard focus, so Space or Tab never reaches one: the box's keys are
    // Return, Enter and Escape, handled by the box itself.
    for (KTavDesktopFlatButton *button : {checkBtn, closeBtn, okBtn, cancelBtn})
        button->setFocusPolicy(Qt::NoFocus);

    // Has to follow the general button setup, because a kind may replace a caption set there, such
    // as "Cancel".
    setupKind();
    // The margin is added as 2 * s(6), not s(12), to equal the two margins that are cut off
    // separately: if 6 scales to 7.5 and 12 to 15, the sum is 14 and not 15.
    setFixedSize(s(456) + 2 * s(6), s(210) + 2 * s(6));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(s(6), s(6), s(6), s(6));
    layout->setSpacing(0);
    auto *topRow = new QHBoxLayout;
    topRow->setSpacing(0);
    topRow->setContentsMargins(dpiScaledMargins(0, 12, 12, 0));
    topRow->addStretch();
    topRow->addWidget(closeBtn);
    auto *bottomRow = new QHBoxLayout;
    bottomRow->setSpacing(0);
    bottomRow->setContentsMargins(dpiScaledMargins(32, 0, 32, 32));
    bottomRow->addWidget(checkBtn);
    bottomRow->addStretch();
    bottomRow->addWidget(okBtn);
    bottomRow->addSpacing(s(16));
    bottomRow->addWidget(cancelBtn);
    layout->addLayout(topRow);
    // This stretch is the gap for the painted title and content, which the layout knows nothing
    // about. Unscaled, the content ends 124 below the panel's top and a 32 high button row starts
    // at 210 - 32 - 32 = 146, so a taller text area or row soon overlaps.
    layout->addStretch();
    layout->addLayout(bottomRow);

    // The whole box is its title band: a press anywhere outside the buttons drags it.
    auto *helper = new FramelessHelper(this);
    helper->activateOn(this);
    // setFixedSize() has already resized the box, so height() is the final height here, margins
    // included.
    helper->setTitleHeight(height());
    helper->setMovable(true);
    helper->setResizable(false);
    helper->setKeepInScreen(true);

    activateWindow();
}

// For CantOpenFile, cancelBtn is the one button left in the bottom row and reads "OK", yet it
// still runs onCancelBtnClick(). The box therefore ends with reject() however it is closed, and a
// caller can't read a confirmation from the result. Any other kind keeps the full row and an empty
// title.
void KTavDesktopMessageBox::setupKind()
{
    if (kind == CantOpenFile) {
        title = tr("Can't Open File");
        warningMarkShown = true;
        checkBtn->hide();
        okBtn->hide();
        cancelBtn->show();
        cancelBtn->setText(tr("OK"));
    }
}

// Stores the text without asking for a repaint, so call it before exec().
void KTavDesktopMessageBox::setContentText(const QString &text)
{
    content = text;
}

void KTavDesktopMessageBox::onCloseBtnClick()
{
    reject();
}

void KTavDesktopMessageBox::onCancelBtnClick()
{
    reject();
}

void KTavDesktopMessageBox::onOkBtnClick()
{
    accept();
}

void KTavDesktopMessageBox::onCheckBtnClick()
{
    // The button is not checkable in Qt's sense, so this flag and the icon carry the state and
    // must change together.
    checked = !checked;
    checkBtn->setIcon(pngIcon(checked ? checkedIcon : uncheckedIcon));
}

// Must name a button that setupKind() leaves visible, since Return and Enter click it.
KTavDesktopFlatButton *KTavDesktopMessageBox::defaultButton() const
{
    return kind == CantOpenFile ? cancelBtn : okBtn;
}

void KTavDesktopMessageBox::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // click() emits clicked(), so the key takes the same slot as the mouse.
        defaultButton()->click();
        break;
    case Qt::Key_Escape:
        reject();
        break;
    default:
        // Every other key is swallowed: the box ends only by its buttons, Return, Enter and Escape.
        break;
    }
}

void KTavDesktopMessageBox::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event);
    QPainter painter(this);
    const QRect panel = rect().adjusted(s(6), s(6), -s(6), -s(6));
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(panel, panelRadius, panelRadius);

    const qreal left = panel.left();
    const qreal top = panel.top();
    // The paint helpers read these three rectangles, so they are computed before any helper runs.
    // Unscaled, the panel starts at 6, 6: the mark covers x 38 to 70 and the title starts at 78,
    // on the same 32 high row.
    markRect = QRect(int(left + dpiScaled(32)), int(top + dpiScaled(32)), s(32), s(32));
    titleRect = QRect(int(left + dpiScaled(72)), int(top + dpiScaled(32)), int(width() - dpiScaled(104)), s(32));
    contentRect
        = QRect(int(left + dpiScaled(32)), int(top + dpiScaled(80)), int(panel.width() - 2 * dpiScaled(32)), s(44));

    if (warningMarkShown)
        paintWarningMark(painter);
    paintContent(painter);
    paintTitle(painter);
}

void KTavDesktopMessageBox::paintWarningMark(QPainter &painter) const
{
    QFont markFont(QStringLiteral("Times New Roman"));
    markFont.setPixelSize(s(24));
    painter.setFont(markFont);
    painter.setBrush(QColor(242, 129, 48));
    painter.setPen(Qt::NoPen);
    // Angles are in sixteenths of a degree: 5760 / 16 = 360, a full disc.
    painter.drawPie(markRect, 0, 5760);
    painter.setPen(Qt::white);
    painter.drawText(markRect, Qt::AlignCenter, QStringLiteral("!"));
}

void KTavDesktopMessageBox::paintContent(QPainter &painter) const
{
    QFont contentFont(QStringLiteral("Microsoft YaHei"));
    contentFont.setPixelSize(s(14));
    painter.setFont(contentFont);
    painter.setPen(QColor(102, 102, 102));
    QTextOption option(Qt::AlignLeft | Qt::AlignVCenter);
    // A path may have no spaces to break at, so lines may break at any character.
    option.setWrapMode(QTextOption::WrapAnywhere);
    // About two lines' worth: a long path loses its middle rather than its end.
    const QString shown
        = painter.fontMetrics().elidedText(content, Qt::ElideMiddle, int(2 * contentRect.width() - dpiScaled(14)));
    // Unscaled, contentRect is 392 wide, so the text was elided to 2 * 392 - 14 = 770. The 14 held
    // back leaves room for a character that doesn't fit at the end of the first line and moves
    // whole to the second.
    painter.drawText(QRectF(contentRect), shown, option);
}

void KTavDesktopMessageBox::paintTitle(QPainter &painter) const
{
    QFont titleFont(QStringLiteral("Microsoft YaHei"));
    titleFont.setPixelSize(s(24));
    painter.setFont(titleFont);
    painter.setPen(titleColor);
    painter.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter, title);
}
