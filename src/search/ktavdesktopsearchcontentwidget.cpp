/*
 * Builds the top of the open search page and turns edits, keys and button clicks into search
 * requests. A user edit restarts one timer, and when that runs out the field's text goes out
 * through startSearch, or the search state is set to 0 if the text is blank. A keyword picked from
 * the history skips the timer and goes straight to the controller. Closing and clearing both go
 * through resetField. The search state itself lives in KSearchStateManager, so this widget holds
 * just the field text and the running pause.
 */
#include "search/ktavdesktopsearchcontentwidget.h"

#include "core/kmoduleinfo.h"
#include "core/ktavdesktopapplication.h"
#include "search/kdesktopsearchevent.h"
#include "search/ksearchstatemanager.h"
#include "search/ktavdesktopsearchctrl.h"
#include "search/ktavdesktopshortcut.h"
#include "search/ktavsearchlineedit.h"
#include "search/reveroduzdlgmgr.h"
#include "utility/kdpiutil.h"
#include "utility/kiconloader.h"
#include "utility/kimagepreload.h"
#include "utility/ktavdesktopsettings.h"
#include "widgets/ktavdesktopflatbutton.h"

#include <corvane/orx.h>

#include <QCursor>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QSpacerItem>
#include <QUrl>
#include <QUrlQuery>
#include <QVBoxLayout>

namespace {

const QString supportSiteKey = QStringLiteral("supportSite");
const QString defaultSupportSite = QStringLiteral("https://www.harlwick.example");

// Drops the fraction instead of rounding: a scaled length of 19.5 gives 19.
int scaled(qreal value)
{
    return int(dpiScaled(value));
}

// Style sheets take the unrounded scaled length.
QString sheetLength(qreal value)
{
    // The 'g' format keeps up to six significant digits and no trailing zeros, so 1.25 stays
    // "1.25" and 2.0 becomes "2".
    return QString::number(dpiScaled(value), 'g');
}

// Stretches the picture to the box whatever its proportions, so icon files have to be square to
// keep their shape.
QPixmap headerPixmap(const QString &path)
{
    return loadPixmap(path).scaled(dpiScaledSize(16, 16), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// The hover picture serves both the Active and the Selected mode. No Disabled picture is given, so
// Qt derives one when it needs it.
QIcon headerIcon(const QString &normal, const QString &hover)
{
    QIcon icon;
    icon.addPixmap(headerPixmap(normal), QIcon::Normal, QIcon::Off);
    icon.addPixmap(headerPixmap(hover), QIcon::Active, QIcon::Off);
    icon.addPixmap(headerPixmap(hover), QIcon::Selected, QIcon::Off);
    return icon;
}

} // namespace

KTavDesktopSearchContentWidget::KTavDesktopSearchContentWidget(QWidget *parent)
    : QWidget(parent)
{
    // A repeating timer would send the same keyword again every 500 ms after the user has stopped
    // typing.
    timer.setSingleShot(true);
    timer.setInterval(500);
    connect(&timer, &QTimer::timeout, this, &KTavDesktopSearchContentWidget::onTimeout);
    setupUi();

    // The controller's interface is connected by name.
    KTavdesktopSearchCtrl *ctrl = KTavdesktopSearchCtrl::instance();
    // SIGNAL and SLOT text is matched at run time: if a parameter list changes on one side, this
    // still compiles but the connection fails with a warning.
    connect(this, SIGNAL(startSearch(QString, bool)), ctrl, SLOT(onStartSearch(QString, bool)));
    // Signal to signal: the controller passes the keyword on as onAddSearchRecord, and no search
    // is started by it.
    connect(this, SIGNAL(setSearchRecord(QString)), ctrl, SIGNAL(onAddSearchRecord(QString)));
    connect(ctrl, SIGNAL(setRecordToSearch(QString)), this, SLOT(onSetRecordToSearch(QString)));
}

void KTavDesktopSearchContentWidget::setupUi()
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    menuBtn = new KTavDesktopFlatButton(this);
    menuBtn->setCursor(Qt::PointingHandCursor);
    menuBtn->setIcon(headerIcon(QStringLiteral(":/icon/svg/menu_normal"), QStringLiteral(":/icon/svg/menu_hover")));
    connect(menuBtn, &KTavDesktopFlatButton::clicked, this, &KTavDesktopSearchContentWidget::onShowMenu);

    closeBtn = new KTavDesktopFlatButton(this);
    closeBtn->setCursor(Qt::PointingHandCursor);
    closeBtn->setIcon(
        headerIcon(QStringLiteral(":/icon/svg/button_close_normal"), QStringLiteral(":/icon/svg/button_close_hover")));
    closeBtn->setIconSize(dpiScaledSize(16, 16));
    // The size has to be fixed before the top row is put together below, because its spacer reads
    // closeBtn->height().
    closeBtn->setFixedSize(dpiScaledSize(16, 16));
    closeBtn->setToolTip(tr("Close"));
    connect(closeBtn, &KTavDesktopFlatButton::clicked, this, &KTavDesktopSearchContentWidget::onCloseBtnClicked);

    QFont fieldFont(QStringLiteral("Microsoft YaHei UI"));
    fieldFont.setPixelSize(scaled(14));

    searchEdit = new KTavSearchLineEdit(this);
    searchEdit->setFont(fieldFont);
    searchEdit->placeholder = tr("Enter the keyword to search for the file.");
    // The left text margin keeps the text off the clear button inside the field: before scaling,
    // 28 less the button's 24 leaves a gap of 4.
    searchEdit->setTextMargins(dpiScaledMargins(28, 5, 0, 5));
    searchEdit->setContentsMargins(dpiScaledMargins(0, 6, 0, 12));
    searchEdit->setStyleSheet(QStringLiteral("QLineEdit{background:transparent;border-width:0;border-style:outset;"
                                             "color:rgb(255,255,255);border-bottom:%1px solid rgba(255,255,255,20%);"
                                             "text-shadow:0 %2px 0 rgba(0,0,0,60%);}")
                                  .arg(sheetLength(1), sheetLength(2)));
    searchEdit->setMaxLength(1023);
    // textEdited fires for the user's edits but not for setText() or clear(). So resetField and
    // onSetRecordToSearch start no pause and have to switch the clear button themselves.
    connect(searchEdit, &KTavSearchLineEdit::textEdited, this, &KTavDesktopSearchContentWidget::onSearchTextChange);
    const QPixmap arrow = pngIcon(QStringLiteral("editArrow")).pixmap(dpiScaledSize(8, 14));
    // The hot spot is the middle of the pixmap; for 8 by 14 pixels that is 4, 7.
    searchEdit->setCursor(QCursor(arrow, arrow.width() / 2, arrow.height() / 2));
    // Esc is caught at the field before the line edit handles it, and at this widget for keys that
    // come up from its other children.
    searchEdit->installEventFilter(this);
    installEventFilter(this);

    clearBtn = new KTavDesktopFlatButton(this);
    clearBtn->setCursor(Qt::PointingHandCursor);
    clearBtn->setIcon(
        pngIcon(QStringLiteral("button_clear;button_clear_hover;button_clear_pressed;icon_search_light")));
    clearBtn->setIconSize(dpiScaledSize(24, 24));
    clearBtn->setFixedSize(dpiScaledSize(24, 24));
    clearBtn->setEnabled(false);
    connect(clearBtn, &KTavDesktopFlatButton::clicked, this, &KTavDesktopSearchContentWidget::onClearBtnClick);
    // A layout set on the line edit places the button inside the field, and the stretch after it
    // holds it at the left end.
    auto *fieldLayout = new QHBoxLayout(searchEdit);
    fieldLayout->setContentsMargins(0, 0, 0, 0);
    fieldLayout->setSpacing(0);
    fieldLayout->addWidget(clearBtn);
    fieldLayout->addStretch();

    auto *closeColumn = new QVBoxLayout;
    closeColumn->setSpacing(0);
    closeColumn->setContentsMargins(0, scaled(4), 0, scaled(4));
    closeColumn->addWidget(closeBtn);

    auto *topRow = new QHBoxLayout;
    topRow->setContentsMargins(0, 0, 0, 0);
    topRow->setSpacing(0);
    // The expanding width pushes the buttons to the right, and the fixed height holds the row
    // open. Before scaling that height is 16 + 8 = 24, which equals the 4 + 16 + 4 of closeColumn.
    topRow->addItem(
        new QSpacerItem(0, int(closeBtn->height() + dpiScaled(8)), QSizePolicy::Expanding, QSizePolicy::Fixed));
    topRow->addSpacing(scaled(13));
    topRow->addWidget(menuBtn);
    topRow->addSpacing(scaled(13));
    topRow->addLayout(closeColumn);

    auto *searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(0, 0, 0, 0);
    searchRow->setSpacing(scaled(16));
    searchRow->addWidget(searchEdit, 1);

    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(dpiScaledMargins(16, 6, 16, 0));
    layout->addLayout(topRow);
    layout->addLayout(searchRow);
}

// Starting a running timer restarts it, so a burst of quick edits ends in one search for the last
// text.
void KTavDesktopSearchContentWidget::onSearchTextChange(QString text)
{
    clearBtn->setEnabled(!text.isEmpty());
    timer.start();
}

void KTavDesktopSearchContentWidget::onTimeout()
{
    // The field is read when the pause ends, not when it began. If resetField ran in between, the
    // text is empty and the state is merely set to 0 once more.
    const QString text = searchEdit->text();
    if (!text.trimmed().isEmpty())
        emit startSearch(text, false);
    else
        KSearchStateManager::instance()->setState(0);
}

void KTavDesktopSearchContentWidget::keyPressEvent(QKeyEvent *event)
{
    const QString text = searchEdit->text();
    switch (event->key()) {
    case Qt::Key_Enter:
    case Qt::Key_Return:
        // Enter after the pause has ended usually repeats a keyword the controller already has; it
        // then records it at once and searches again after its own delay.
        if (!text.trimmed().isEmpty()) {
            // With a pause pending the search starts when it ends; the keyword is recorded now.
            if (timer.isActive())
                emit setSearchRecord(text);
            else
                emit startSearch(text, true);
        }
        break;
    case Qt::Key_Down:
        // The text is not trimmed here, so a field holding only spaces still hands the focus to
        // the body, while Enter ignores it.
        if (!text.isEmpty())
            emit setFocusBody();
        break;
    default:
        break;
    }
    // The base class ignores the key, so it travels on to the parent widget even when a case above
    // has acted on it.
    QWidget::keyPressEvent(event);
}

bool KTavDesktopSearchContentWidget::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == searchEdit || watched == this) && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        onCloseBtnClicked();
        // Stops the key here; otherwise an Esc left over by the field could come up to this widget
        // and close the page twice.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void KTavDesktopSearchContentWidget::resetField()
{
    if (!searchEdit->text().isEmpty())
        searchEdit->clear();
    // Set directly, because clear() starts no pause that would lead to this state later.
    KSearchStateManager::instance()->setState(0);
    clearBtn->setEnabled(false);
    searchEdit->setFocus();
}

void KTavDesktopSearchContentWidget::onCloseBtnClicked()
{
    resetField();
    // sender() is the button when the clicked signal leads here and null when eventFilter calls
    // this as a plain function, which is how a click is told from Esc. A further direct call would
    // also count as keyboard.
    postDesktopSearchAction(sender() ? QStringLiteral("click_close_result") : QStringLiteral("keyboard_close_result"));
    emit stateChanged(false);
}

void KTavDesktopSearchContentWidget::onClearBtnClick(bool)
{
    resetField();
}

void KTavDesktopSearchContentWidget::onSetRecordToSearch(QString text)
{
    searchEdit->setText(text);
    clearBtn->setEnabled(true);
    // Called directly because setText() starts no pause; true also puts the keyword into the
    // history.
    KTavdesktopSearchCtrl::instance()->onStartSearch(text, true);
}

// The menu is built when it is first opened (or asked for): its style sheet and its two SVG icons
// stay off the start.
QMenu *KTavDesktopSearchContentWidget::headerMenu()
{
    if (menu)
        return menu;
    menu = new QMenu(this);
    menu->setAttribute(Qt::WA_TranslucentBackground);
    menu->setWindowFlags(Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
    menu->setStyleSheet(QStringLiteral("QMenu{padding-top:%1px;background : rgba(255,255,255,96%);border:%2px solid "
                                       "rgba(0,0,0,20%);border-radius:%3px;padding-left:%4px;}QMenu::item "
                                       "{color:rgba(54,66,90,100%);}QMenu::item:selected {background :rgba(0,0,0,5%);}")
                            .arg(sheetLength(5), sheetLength(1), sheetLength(2), sheetLength(4)));
    QAction *shortcutAction
        = menu->addAction(QIcon(QStringLiteral(":/icon/svg/create_shortcut.svg")), tr("create desktop shortcut"));
    connect(shortcutAction, &QAction::triggered, this, &KTavDesktopSearchContentWidget::onCreateDesktopShotcut);
    QAction *feedbackAction = menu->addAction(QIcon(QStringLiteral(":/icon/svg/feedback.svg")), tr("feedback"));
    connect(feedbackAction, &QAction::triggered, this, &KTavDesktopSearchContentWidget::onShowFeedbackDlg);
    return menu;
}

void KTavDesktopSearchContentWidget::onShowMenu()
{
    const QPoint at = menuBtn->mapToGlobal(QPoint(0, 0)) + QPoint(0, menuBtn->height() + 2);
    // exec() runs its own event loop and returns after the menu has closed.
    headerMenu()->exec(at);
}

void KTavDesktopSearchContentWidget::onCreateDesktopShotcut()
{
    createDesktopSearchShortcut();
    postDesktopSearchAction(QStringLiteral("more_shortcut"));
}

void KTavDesktopSearchContentWidget::onShowFeedbackDlg()
{
    postDesktopSearchAction(QStringLiteral("more_feedback"));
    // The support page is the fallback for each way this can fail: the dialog is not supported,
    // the application has no feedback manager, or showFeedback returns false.
    if (orx::product::isSupported(QStringLiteral("ShowFeedbackDialog"))) {
        auto *app = qobject_cast<KTavDesktopApplication *>(QCoreApplication::instance());
        if (app && app->feedbackDialogMgr()
            && app->feedbackDialogMgr()->showFeedback(this, QStringLiteral("ktavdesktop"), true))
            return;
    }
    orx::gotoUri(supportPageUrl());
}

QString KTavDesktopSearchContentWidget::supportPageUrl()
{
    // Only the path and the query are the page's own; the site is a setting.
    KTavDesktopSettings settings;
    QString site = settings.value(supportSiteKey, defaultSupportSite).toString();
    // Removes all trailing slashes, so a site ending in "//" still joins "/support" with a single
    // one.
    while (site.endsWith(QLatin1Char('/')))
        site.chop(1);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("version"), moduleFileVersion());
    QUrl url(site + QStringLiteral("/support"));
    url.setQuery(query);
    return url.toString();
}

void KTavDesktopSearchContentWidget::onFocusIn()
{
    searchEdit->setFocus();
}
