/*
 * Shows one picture area above one line of text, both chosen by a numeric state. The constructor
 * builds all parts once; setState then picks the text, switches the picture stack between the
 * animation and the still icon, and starts or stops the movie. The optional link is shown only for
 * state 5 once setState has run, and a click on it is passed on together with the current state.
 */
#include "search/ktavdesktopsearchstatewidget.h"

#include "utility/kdpiutil.h"
#include "utility/kiconloader.h"
#include "utility/kwidgetutil.h"
#include "widgets/ktavdesktoplinklabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMovie>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace {

int scaled(qreal value)
{
    return int(dpiScaled(value));
}

QFont stateFont()
{
    QFont font(QStringLiteral("Microsoft YaHei UI"));
    font.setPixelSize(scaled(14));
    return font;
}

} // namespace

KTAVDesktopSearchStateWidget::KTAVDesktopSearchStateWidget(QWidget *parent, bool withLink)
    : QWidget(parent)
{
    setupUi(withLink);
}

void KTAVDesktopSearchStateWidget::setupUi(bool withLink)
{
    // Without the link the pointer stays null, which is why later uses test it first.
    if (withLink) {
        link = new KTavDesktopLinkLabel(this);
        link->setText(tr("Click Here To Emit LinkLabel Signal."));
        link->setAlignment(Qt::AlignCenter);
        link->setFont(stateFont());
        link->setAlwaysUnderlined(true);
        link->setCursor(Qt::PointingHandCursor);
        setPaletteColor(link, QPalette::WindowText, QColor(255, 255, 255));
        link->setFixedHeight(scaled(18));
        setFontPixelSize(link, scaled(14));
        connect(link, &KTavDesktopLinkLabel::labelClicked, this, &KTAVDesktopSearchStateWidget::onButtonClicked);
    }

    setFixedSize(dpiScaledSize(640, 358));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(dpiScaledMargins(0, 80, 0, 0));
    layout->setSpacing(0);

    auto *pictureContainer = new QWidget(this);
    pictureStack = new QStackedLayout(pictureContainer);
    pictureStack->setAlignment(Qt::AlignHCenter);

    auto *animationPage = new QWidget(pictureContainer);
    // The same 140 that setState asks for the icon on the other page, so both pages need a like
    // height.
    animationPage->setFixedHeight(scaled(140));
    auto *animationLayout = new QHBoxLayout(animationPage);
    animationLabel = new QLabel(animationPage);
    animationLabel->setFixedSize(dpiScaledSize(40, 44));
    animationLayout->addWidget(animationLabel, 0, Qt::AlignCenter);
    // From a scale factor of 2 upwards the file from the highdpi folder is used; the movie itself
    // is not scaled here.
    const QString movieFile
        = dpiScaled(1.0) >= 2 ? QStringLiteral(":/icon/highdpi/searching.gif") : QStringLiteral(":/icon/searching.gif");
    animation = new QMovie(movieFile, QByteArray(), animationLabel);
    animationLabel->setMovie(animation);
    // The order of adding sets the indexes setState relies on: 0 is the animation, 1 the icon.
    pictureStack->addWidget(animationPage);

    iconLabel = new QLabel(pictureContainer);
    pictureStack->addWidget(iconLabel);

    textLabel = new QLabel(this);
    textLabel->setFont(stateFont());
    textLabel->setStyleSheet(QStringLiteral("color:rgba(255, 255, 255, 40%)"));

    layout->addWidget(pictureContainer, 0, Qt::AlignCenter);
    if (link)
        layout->addWidget(link, 0, Qt::AlignCenter);
    layout->addSpacing(scaled(10));
    layout->addWidget(textLabel, 0, Qt::AlignHCenter);
    layout->addStretch();
}

void KTAVDesktopSearchStateWidget::setState(int value)
{
    state = value;
    // Hidden first for every state; only the case for state 5 shows it again.
    if (link)
        link->hide();

    const QIcon nothingIcon = pngIcon(QStringLiteral("icon_nothing"));
    switch (state) {
    case 0:
        icon = nothingIcon;
        text = tr("Nothing");
        break;
    case 2:
        text = tr("Searching...");
        break;
    case 3:
        text = tr("Sorting by date...");
        break;
    case 5:
        icon = nothingIcon;
        text = tr("The Local File Search Service Is Not Running.");
        if (link)
            link->show();
        break;
    case 6:
        text = tr("The Local File Search Service Is Initializing.");
        break;
    // An unlisted state such as 1 keeps the previous text and icon, and below it lands on the icon
    // page with the movie stopped.
    default:
        break;
    }

    // States 2, 3 and 6 animate. They may leave an older icon in place, which does no harm to the
    // display because the icon page is hidden.
    if (state == 2 || state == 6) {
        pictureStack->setCurrentIndex(0);
        animationLabel->setMovie(animation);
        animationLabel->setVisible(true);
        animation->start();
    } else if (state == 3) {
        pictureStack->setCurrentIndex(0);
        animationLabel->setVisible(true);
        animation->start();
    } else {
        pictureStack->setCurrentIndex(1);
        animationLabel->setVisible(false);
        animation->stop();
    }

    iconLabel->setPixmap(icon.pixmap(dpiScaledSize(140, 140), QIcon::Normal, QIcon::Off));
    textLabel->setText(text);
    update();
}

void KTAVDesktopSearchStateWidget::setLinkText(const QString &value)
{
    if (link)
        link->setText(value);
}

bool KTAVDesktopSearchStateWidget::isAnimating() const
{
    return animation->state() == QMovie::Running;
}

// Reports the state at the time of the click, so the receiver can tell which situation the link
// was offered in.
void KTAVDesktopSearchStateWidget::onButtonClicked()
{
    emit buttonClicked(state);
}
