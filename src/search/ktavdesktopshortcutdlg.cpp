/*
 * Builds a frameless dialog around a white panel and ties its three buttons to three slots, which
 * all end by closing it. OK writes the shortcut and posts a usage event, declining stores a
 * lasting flag, and the close button stores nothing. A FramelessHelper attached in the constructor
 * makes the dialog draggable, as there is no system title bar.
 */
#include "search/ktavdesktopshortcutdlg.h"

#include "core/ktavdesktopapplication.h"
#include "core/ktavdesktopcollectinfomgr.h"
#include "search/ktavdesktopsearch.h"
#include "search/ktavdesktopshortcut.h"
#include "utility/framelesshelper.h"
#include "utility/kdpiutil.h"
#include "utility/kiconloader.h"

#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

int scaled(qreal value)
{
    return int(dpiScaled(value));
}

// Keeps the fraction for style sheets: a scaled 1.5 gives "1.5", where scaled() gives 1.
QString unrounded(qreal value)
{
    return QString::number(dpiScaled(value));
}

void postAction(const QString &action)
{
    auto *app = qobject_cast<KTavDesktopApplication *>(QCoreApplication::instance());
    // Without the desktop's own application object or its collector the event is dropped silently.
    if (!app || !app->collectInfoMgr())
        return;
    QHash<QString, QString> params {{QStringLiteral("action"), action}};
    app->collectInfoMgr()->postEvent(params, QStringLiteral("feature_search_desk"));
}

} // namespace

KTavDesktopShortcutDlg::KTavDesktopShortcutDlg(QWidget *parent)
    : QDialog(parent)
{
    setupUi();
    framelessHelper = new FramelessHelper(this);
    // Must come before setTitleHeight, which does nothing while no widget is attached.
    framelessHelper->activateOn(this);
    // Taller than the finished dialog unless the text needs several lines, so a press anywhere
    // outside the buttons can start a drag.
    framelessHelper->setTitleHeight(scaled(152));
    framelessHelper->setMovable(true);
    framelessHelper->setKeepInScreen(true);
}

void KTavDesktopShortcutDlg::setupUi()
{
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    // Lets the shadow fade out over whatever lies behind the window, instead of over a filled
    // rectangle.
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(scaled(350), scaled(160));

    auto *panel = new QWidget(this);
    // Written without a selector, the rule also reaches the panel's children unless their own
    // sheets set these properties.
    panel->setStyleSheet(QStringLiteral("background :rgba(255,255,255,100%); border-radius:%1px;").arg(unrounded(1)));
    auto *shadow = new QGraphicsDropShadowEffect(panel);
    shadow->setOffset(0, 0);
    shadow->setColor(QColor(0, 0, 0, 59));
    shadow->setBlurRadius(dpiScaled(12));
    panel->setGraphicsEffect(shadow);

    auto *dialogLayout = new QVBoxLayout(this);
    dialogLayout->setContentsMargins(scaled(5), 0, scaled(5), 0);
    dialogLayout->setSpacing(0);
    dialogLayout->addWidget(panel, 0, Qt::AlignCenter);

    auto *panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(scaled(7), scaled(7), scaled(7), scaled(7));
    panelLayout->setSpacing(0);

    auto *closeBtn = new QPushButton(panel);
    closeBtn->setStyleSheet(QStringLiteral("border :none ; outline:none;"));
    closeBtn->setIcon(pngIcon(QStringLiteral("shortcutdlg_close;")));
    closeBtn->setFixedSize(scaled(12), scaled(12));
    closeBtn->setCursor(Qt::PointingHandCursor);

    auto *text = new QLabel(panel);
    // width() is already the fixed width set above: at scale 1, 350 less the panel's two margins
    // of 7 leaves 336.
    text->setFixedWidth(int(width() - dpiScaled(14)));
    text->setAlignment(Qt::AlignHCenter);
    text->setText(tr("Create shortcuts to make it easier to start"));
    text->setWordWrap(true);
    text->setStyleSheet(
        QStringLiteral("border:none;font : %1px;border-radius:2px;color:rgba(48,48,48,100%);").arg(scaled(14)));
    // Read after text and wrapping are set, since the hint depends on them; the dialog's height
    // below adds this value.
    text->setFixedHeight(text->sizeHint().height());

    auto *okBtn = new QPushButton(panel);
    okBtn->setFixedSize(scaled(120), scaled(33));
    okBtn->setText(tr("OK"));
    okBtn->setStyleSheet(
        QStringLiteral("QPushButton{border:%1px solid rgba(65,127,249,100%);border-radius:%2px;font-weight:400;"
                       "color:rgba(87,131,228,100%);background :rgba(255,255,255,100%);font-size:%3px;}"
                       "QPushButton:hover{color:rgba(255,255,255,100%);background:rgba(87,131,228,100%);}")
            .arg(scaled(1))
            .arg(scaled(2))
            .arg(scaled(12)));
    okBtn->setCursor(Qt::PointingHandCursor);

    auto *declineBtn = new QPushButton(panel);
    declineBtn->setFlat(true);
    declineBtn->setFixedHeight(scaled(17));
    declineBtn->setText(tr("No more prompts"));
    declineBtn->setStyleSheet(QStringLiteral("QPushButton{border:none;font-weight:400;color:rgba(154,155,158,100%);"
                                             "font-size:%1px;}QPushButton:hover{color:rgba(87,131,228,100%);}")
                                  .arg(scaled(12)));
    declineBtn->setCursor(Qt::PointingHandCursor);

    panelLayout->addWidget(closeBtn, 0, Qt::AlignRight);
    panelLayout->addSpacing(scaled(10));
    panelLayout->addWidget(text, 0, Qt::AlignHCenter);
    panelLayout->addSpacing(scaled(10));
    panelLayout->addWidget(okBtn, 0, Qt::AlignHCenter);
    panelLayout->addSpacing(scaled(10));
    panelLayout->addWidget(declineBtn, 0, Qt::AlignHCenter);
    panelLayout->addStretch();

    connect(closeBtn, &QPushButton::clicked, this, &KTavDesktopShortcutDlg::onCloseBtnClicked);
    connect(okBtn, &QPushButton::clicked, this, &KTavDesktopShortcutDlg::onConfirmBtnClicked);
    connect(declineBtn, &QPushButton::clicked, this, &KTavDesktopShortcutDlg::onCancelBtnClicked);

    // Replaces the provisional 160 once the text height is known. At scale 1 with a text 18 high:
    // 40 + 14 + 12 + 18 + 33 + 17 = 134. The panel's margins and three gaps use 44 of the first
    // 54, so 10 remain around the centred panel for its shadow.
    setFixedHeight(
        int(dpiScaled(40) + scaled(14) + closeBtn->height() + text->height() + okBtn->height() + declineBtn->height()));
}

void KTavDesktopShortcutDlg::showEvent(QShowEvent *event)
{
    // Runs on each showing, so a dialog shown again also comes to the front.
    bringWindowToFront(winId());
    QDialog::showEvent(event);
}

void KTavDesktopShortcutDlg::onConfirmBtnClicked()
{
    createDesktopSearchShortcut();
    // Records the user's choice, not the outcome: createDesktopSearchShortcut returns no result.
    postAction(QStringLiteral("set_shortcut"));
    close();
}

void KTavDesktopShortcutDlg::onCancelBtnClicked()
{
    setNeverCreateShortcut();
    close();
}

// Leaves the settings untouched, so this way of closing does not rule out a later offer.
void KTavDesktopShortcutDlg::onCloseBtnClicked()
{
    close();
}
