/*
 * Builds the bar's centred icon and title with a close button at the right, and turns mouse input
 * into two signals. A press inside the rectangle around icon and title emits activeSearch(true); a
 * click on the close button ends in hideSearchWindow, in some cases followed by a shortcut dialog.
 * The search window listens to both signals and does the switching and closing itself.
 */
#include "search/ktavdesktopinactivewidget.h"

#include "search/kdesktopsearchevent.h"
#include "search/ktavdesktopshortcut.h"
#include "search/ktavdesktopshortcutdlg.h"
#include "utility/kdpiutil.h"
#include "utility/kiconloader.h"
#include "utility/ktavdesktopsettings.h"
#include "widgets/ktavdesktopflatbutton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QSpacerItem>
#include <QVBoxLayout>

KTavDesktopInactiveWidget::KTavDesktopInactiveWidget(QWidget *parent)
    : QWidget(parent)
{
    setupUi();
}

void KTavDesktopInactiveWidget::setupUi()
{
    setFixedHeight(int(dpiScaled(49)));
    setStyleSheet(QStringLiteral("background : transparent"));

    auto *barLayout = new QHBoxLayout(this);
    // Without margins the container starts at 0,0 of this widget. pressArea relies on that: it
    // takes label positions inside the container and compares them with mouse positions in this
    // widget.
    barLayout->setContentsMargins(0, 0, 0, 0);
    auto *container = new QWidget(this);
    container->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    container->setStyleSheet(QStringLiteral("border-radius:%1px;").arg(dpiScaled(4), 0, 'g'));
    barLayout->addWidget(container);

    auto *containerLayout = new QHBoxLayout(container);
    containerLayout->setContentsMargins(dpiScaledMargins(0, 5, 7, 5));
    containerLayout->setSpacing(0);

    auto *closeArea = new QWidget(container);
    auto *closeLayout = new QVBoxLayout(closeArea);
    closeLayout->setContentsMargins(0, 0, 0, 0);
    closeLayout->setSpacing(0);
    closeBtn = new KTavDesktopFlatButton(closeArea);
    closeBtn->setFixedSize(dpiScaledSize(16, 16));
    closeBtn->setIcon(pngIcon(QStringLiteral("inactive_close;inactive_close;inactive_close")));
    connect(closeBtn, &KTavDesktopFlatButton::clicked, this, &KTavDesktopInactiveWidget::onCloseBtnClick);
    closeLayout->addWidget(closeBtn);
    // A hidden button takes no room in a layout. This spacer keeps the column as wide as the
    // button, so the centred icon and title don't shift when the button comes and goes with the
    // pointer.
    closeLayout->addItem(new QSpacerItem(int(dpiScaled(16)), 0, QSizePolicy::Fixed, QSizePolicy::Fixed));

    searchIcon = new QLabel(container);
    searchIcon->setFixedSize(dpiScaledSize(21, 21));
    searchIcon->setPixmap(pngIcon(QStringLiteral("icon_search_light;")).pixmap(dpiScaledSize(21, 21), QIcon::Normal));

    titleLabel = new QLabel(container);
    titleLabel->setFixedHeight(int(dpiScaled(20)));
    titleLabel->setText(tr("Search file"));
    titleLabel->setStyleSheet(
        QStringLiteral("font-size:%1px;font-weight:400;color:rgb(255,255,255);").arg(int(dpiScaled(14))));

    containerLayout->addStretch();
    containerLayout->addWidget(searchIcon, 0, Qt::AlignCenter);
    containerLayout->addSpacing(int(dpiScaled(12)));
    containerLayout->addWidget(titleLabel, 0, Qt::AlignCenter);
    containerLayout->addSpacing(int(dpiScaled(12)));
    containerLayout->addStretch();
    containerLayout->addWidget(closeArea, 0, Qt::AlignRight | Qt::AlignTop);
}

QRect KTavDesktopInactiveWidget::pressArea() const
{
    // Both corners belong to the area.
    const QPoint end(titleLabel->x() + titleLabel->width(), titleLabel->y() + titleLabel->height());
    return QRect(searchIcon->pos(), end);
}

void KTavDesktopInactiveWidget::mousePressEvent(QMouseEvent *event)
{
    if (pressArea().contains(event->pos())) {
        emit activeSearch(true);
        postDesktopSearchAction(QStringLiteral("click_desktop"));
    }
    // The base handler ignores the press, which lets it travel on to the parent window.
    QWidget::mousePressEvent(event);
}

void KTavDesktopInactiveWidget::enterEvent(QEvent *event)
{
    closeBtn->setVisible(true);
    QWidget::enterEvent(event);
}

void KTavDesktopInactiveWidget::leaveEvent(QEvent *event)
{
    closeBtn->setVisible(false);
    QWidget::leaveEvent(event);
}

void KTavDesktopInactiveWidget::onCloseBtnClick()
{
    if (!shouldShowDesktopShortcutDlg()) {
        emit hideSearchWindow();
        return;
    }
    // Built before the signal but shown only by exec(), which blocks until the dialog is closed.
    // The window's slot runs directly within the emit, so it has closed the window by then.
    KTavDesktopShortcutDlg dialog(this);
    // The window goes first; the offer then stands on its own.
    emit hideSearchWindow();
    dialog.exec();
    postDesktopSearchAction(QStringLiteral("shortcut_show"));
    KTavDesktopSettings settings;
    // The search window sets this key back to 0 at the first page opening of a new day.
    settings.setValue(QStringLiteral("closeTime"), 1);
}
