#include "search/ktavdesktopsearch.h"

#include "search/kdesktopsearchevent.h"
#include "search/ktavdesktopinactivewidget.h"
#include "search/ktavdesktopsearchbodywidget.h"
#include "search/ktavdesktopsearchcontentwidget.h"
#include "search/ktavdesktopsearchctrl.h"
#include "utility/framelesshelper.h"
#include "utility/kaeromanager.h"
#include "utility/kdpiutil.h"
#include "utility/kiconloader.h"
#include "utility/kimagepreload.h"
#include "utility/ktavdesktopsettings.h"

#include <tavos/preload.h>
#include <tavos/window.h>

#include <QApplication>
#include <QDate>
#include <QDesktopWidget>
#include <QGuiApplication>
#include <QPainter>
#include <QResizeEvent>
#include <QScreen>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace {

const QString defaultWidthKey = QStringLiteral("defaultWidth");
const QString dateKey = QStringLiteral("date");
const QString openTimeKey = QStringLiteral("OpenTime");
const QString closeTimeKey = QStringLiteral("closeTime");
const QString windowIconPath = QStringLiteral(":/icon/ico/desktopsearch_shortcut.ico");

// Whether the page has been opened before in this process.
bool pageOpenedBefore = false;

int scaled(qreal value)
{
    return int(dpiScaled(value));
}

void countPageOpening()
{
    KTavDesktopSettings settings;
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    if (settings.value(dateKey).toString() != today) {
        settings.setValue(dateKey, today);
        settings.setValue(openTimeKey, 1);
        settings.setValue(closeTimeKey, 0);
    } else {
        settings.setValue(openTimeKey, settings.value(openTimeKey).toInt() + 1);
    }
}

} // namespace

void bringWindowToFront(WId window)
{
    if (!window)
        return;
    const auto handle = tavos::WindowHandle(window);
    tavos::setWindowZOrder(handle, tavos::ZOrder::Topmost);
    tavos::setForegroundWindow(handle);
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->internalWinId() == window)
            widget->activateWindow();
    }
    tavos::setWindowZOrder(handle, tavos::ZOrder::NoTopmost);
}

KTavDesktopSearch::KTavDesktopSearch(QWidget *parent)
    : QDialog(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                   | Qt::WindowMaximizeButtonHint);
    // The native window needs no font. Made before the pages, it is built while the font database
    // is still being filled on its own thread, which the pages' first text waits for.
    create();
    setupLayout();

    mouseMover = new FramelessHelper(this);
    mouseMover->activateOn(this);
    mouseMover->setTitleHeight(scaled(49));
    mouseMover->setMovable(true);
    mouseMover->setKeepInScreen(true);

    connect(this, SIGNAL(initFinish()), KTavdesktopSearchCtrl::instance(), SLOT(onSearchWidgetInitFinish()));
    QTimer::singleShot(0, this, &KTavDesktopSearch::initFinish);

    if (KAeroManager::isCompositionEnabled() && KAeroManager::isSupportBlurWindow())
        blurEnabled = KAeroManager::enableBlurBehindWindow(this, true);

    // The bar may have been resized since it was last closed; a session that ends keeps its width.
    connect(qApp, &QCoreApplication::aboutToQuit, this, &KTavDesktopSearch::storeBarWidth);

    postDesktopSearchAction(QStringLiteral("app_open"));
    setWindowTitle(tr("TAV Search"));
}

KTavDesktopSearch::~KTavDesktopSearch()
{
    if (openingCount.valid())
        openingCount.wait();
    if (windowIconRead.valid())
        windowIconRead.wait();
}

void KTavDesktopSearch::setupLayout()
{
    inactiveWidget = new KTavDesktopInactiveWidget(this);
    connect(inactiveWidget, &KTavDesktopInactiveWidget::activeSearch, this, &KTavDesktopSearch::onStateChanged);
    connect(inactiveWidget, &KTavDesktopInactiveWidget::hideSearchWindow, this, &KTavDesktopSearch::onCloseBtnClicked);

    contentWidget = new KTavDesktopSearchContentWidget(this);
    connect(contentWidget, &KTavDesktopSearchContentWidget::stateChanged, this, &KTavDesktopSearch::onStateChanged);

    bodyWidget = new KTavDesktopSearchBodyWidget(this);
    KTavdesktopSearchCtrl *ctrl = KTavdesktopSearchCtrl::instance();
    connect(bodyWidget, SIGNAL(research()), ctrl, SLOT(onStartReSearch()));
    connect(bodyWidget, SIGNAL(searchAndSortByDate()), ctrl, SLOT(onStartReSearchAndSortByDate()));
    connect(contentWidget, &KTavDesktopSearchContentWidget::setFocusBody, bodyWidget,
            &KTavDesktopSearchBodyWidget::onFocusIn);
    connect(bodyWidget, &KTavDesktopSearchBodyWidget::setFocusContent, contentWidget,
            &KTavDesktopSearchContentWidget::onFocusIn);
    connect(bodyWidget, &KTavDesktopSearchBodyWidget::setInacviveState, contentWidget,
            &KTavDesktopSearchContentWidget::onCloseBtnClicked);

    boxLayout = new QVBoxLayout(this);
    boxLayout->setContentsMargins(0, 0, 0, 0);
    boxLayout->setSpacing(0);
    pageStack = new QStackedLayout;
    pageStack->addWidget(inactiveWidget);
    pageStack->addWidget(contentWidget);
    boxLayout->addLayout(pageStack);
    boxLayout->addWidget(bodyWidget);
    pageStack->setCurrentIndex(0);

    KTavDesktopSettings settings;
    bool valid = false;
    const int stored = settings.value(defaultWidthKey).toInt(&valid);
    barWidth = valid ? stored : scaled(323);

    installEventFilter(this);
}

QStringList KTavDesktopSearch::firstShownImages()
{
    QStringList paths;
    const auto png = [&paths](std::initializer_list<const char *> names) {
        for (const char *name : names)
            paths.append(iconResourcePath(QLatin1String(name), QStringLiteral(".png")));
    };
    // The bar, the header, the history panel. The window icon is read after the first frame.
    png({"inactive_close", "icon_search_light"});
    for (const char *name : {"menu_normal", "menu_hover", "button_close_normal", "button_close_hover"})
        paths.append(QStringLiteral(":/icon/svg/") + QLatin1String(name));
    png({"editArrow", "button_clear", "button_clear_hover", "button_clear_pressed"});
    png({"button_clear_record", "button_clear_record_hover", "button_clear_record_pressed"});
    return paths;
}

bool KTavDesktopSearch::isPageOpen() const
{
    return pageStack->currentIndex() == 1;
}

void KTavDesktopSearch::showSearchWindow()
{
    const bool centre = firstShow;
    firstShow = false;
    show();
    showNormal();
    if (!isPageOpen())
        onStateChanged(true);
    if (centre)
        moveToScreenCentre();
    contentWidget->onFocusIn();
    bringWindowToFront(internalWinId());
}

void KTavDesktopSearch::moveToScreenCentre()
{
    // Centred on the size the page is shown with, which its layout sets only once it has run.
    boxLayout->activate();
    QDesktopWidget *desktop = QApplication::desktop();
    QSize screen;
    if (QGuiApplication::screens().size() == 1)
        screen = desktop->size();
    else if (const QScreen *primary = QGuiApplication::primaryScreen())
        screen = primary->geometry().size();
    move((screen.width() - width()) / 2, (screen.height() - height()) / 2);
}

void KTavDesktopSearch::onStateChanged(bool activeState)
{
    std::unique_ptr<tavos::TaskbarList> taskbar(tavos::createTaskbarList());
    const auto handle = tavos::WindowHandle(internalWinId());

    if (activeState) {
        // Until the bar face has its bar size (100 ms after a collapse) the width is the page's.
        if (!pageOpenedBefore)
            pageOpenedBefore = true;
        else if (barSized)
            barWidth = width();
        barSized = false;
        pageStack->setCurrentIndex(1);
        boxLayout->setSizeConstraint(QLayout::SetFixedSize);
        mouseMover->setResizable(false);
        contentWidget->onFocusIn();
        postDesktopSearchAction(QStringLiteral("searching_page_show"));
        // The count is written to the settings file and synced to disk, which on the window's
        // thread held the page's first frame by milliseconds. Each count follows the one before.
        openingCount = tavos::runInBackground(countPageOpening);
        bringWindowToFront(internalWinId());
        if (taskbar && handle)
            taskbar->addTab(handle);
    } else {
        setMinimumSize(scaled(200), scaled(49));
        boxLayout->setSizeConstraint(QLayout::SetDefaultConstraint);
        // The page's fixed size left its width as the maximum: the bar may grow past it.
        setMaximumSize(QWIDGETSIZE_MAX, scaled(49));
        mouseMover->setResizable(true);
        move(barPosition);
        pageStack->setCurrentIndex(0);
        if (handle)
            tavos::setWindowZOrder(handle, tavos::ZOrder::Bottom);
        QEvent deactivate(QEvent::WindowDeactivate);
        QCoreApplication::sendEvent(this, &deactivate);
        QTimer::singleShot(100, this, &KTavDesktopSearch::onResize);
        if (taskbar && handle)
            taskbar->deleteTab(handle);
    }
    bodyWidget->setVisible(activeState);
}

void KTavDesktopSearch::onResize()
{
    // The page may have opened again since the collapse.
    if (isPageOpen())
        return;
    resize(barWidth, scaled(49));
    barSized = true;
}

void KTavDesktopSearch::moveEvent(QMoveEvent *event)
{
    if (!isPageOpen())
        barPosition = pos();
    QWidget::moveEvent(event);
}

void KTavDesktopSearch::resizeEvent(QResizeEvent *event)
{
    // The page grows downward when its body fills (results under a header centred on its own):
    // its lower rows must not end up below the screen, out of the user's reach.
    if (isPageOpen() && event->size().height() > event->oldSize().height())
        keepPageOnScreen();
    QDialog::resizeEvent(event);
}

void KTavDesktopSearch::keepPageOnScreen()
{
    // Up just as far as the bottom needs, never above the top; a place that fits is kept.
    const QRect available = QApplication::desktop()->availableGeometry(this);
    const QRect page = geometry();
    if (page.bottom() <= available.bottom())
        return;
    move(page.left(), std::max(available.top(), available.bottom() + 1 - page.height()));
}

bool KTavDesktopSearch::eventFilter(QObject *watched, QEvent *event)
{
    // Keys are the header's and the body's: the dialog's own handling (Esc closes) never runs.
    if (event->type() == QEvent::KeyPress)
        return true;
    return QDialog::eventFilter(watched, event);
}

void KTavDesktopSearch::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const int border = scaled(1);
    const qreal radius = scaled(2);

    painter.setBrush(QColor(255, 255, 255, blurEnabled ? 41 : 160));
    painter.drawRoundedRect(rect(), radius, radius);

    const QRect inner = rect().adjusted(border, border, -border, -border);
    const QPainter::CompositionMode saved = painter.compositionMode();
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setBrush(QColor(0, 0, 0, 77));
    painter.drawRoundedRect(inner, radius, radius);
    painter.setCompositionMode(saved);
    painter.setBrush(QColor(7, 30, 60, 77));
    painter.drawRoundedRect(inner, radius, radius);

    // No frame of the window draws its icon, so it is read once the first frame is drawn, off this
    // thread, and handed to the window system when read. Reading the file takes milliseconds, and
    // the PNG images in it have the toolkit load every image plug-in it has, asking each in turn
    // whether it reads them. The window waits for the reading as it goes.
    if (!windowIconRead.valid()) {
        windowIconRead = tavos::preload([this] {
            const QVector<QImage> images = readImages(windowIconPath);
            QMetaObject::invokeMethod(
                this, [this, images] { setWindowIcon(iconFileIcon(images)); }, Qt::QueuedConnection);
        });
    }
}

void KTavDesktopSearch::storeBarWidth()
{
    KTavDesktopSettings settings;
    settings.setValue(defaultWidthKey, barSized ? width() : barWidth);
}

void KTavDesktopSearch::onCloseBtnClicked()
{
    storeBarWidth();
    postDesktopSearchAction(QStringLiteral("click_close_desk"));
    close();
}
