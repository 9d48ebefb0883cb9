/*
 * Keeps the same set of keywords in a button map, an ordered list and the shared history. A
 * keyword comes to addRecordItem from the stored history at construction, or later from the
 * controller's signal; its older button goes, a new one is made, and the oldest keyword is dropped
 * once the limit is passed. Clicks run the other way, from a button through setRecordToSearch to
 * the controller. The title, button and flow layout are built with the first keyword, so
 * flowLayout is null until then.
 */
#include "search/ktavdesktopsearchrecordwidget.h"

#include "search/kflowlayout.h"
#include "search/ksearchrecordhelper.h"
#include "search/ktavdesktoprecorditem.h"
#include "search/ktavdesktopsearchctrl.h"
#include "utility/kdpiutil.h"
#include "utility/kiconloader.h"
#include "utility/kwidgetutil.h"
#include "widgets/ktavdesktopflatbutton.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// The cast drops the fraction: a scaled 18.75 becomes 18.
int scaled(qreal value)
{
    return int(dpiScaled(value));
}

} // namespace

KTavDesktopSearchRecordWidget::KTavDesktopSearchRecordWidget(QWidget *parent)
    : QWidget(parent)
{
    setFixedHeight(scaled(152));
    // Oldest first, so that the newest ends up in front and the history keeps its order.
    const QStringList stored = KSearchRecordHelper::instance()->records();
    // Walks its own copy, because addRecordItem writes each keyword back to the history the list
    // was read from.
    for (int i = stored.size() - 1; i >= 0; --i)
        addRecordItem(stored.at(i));

    KTavdesktopSearchCtrl *ctrl = KTavdesktopSearchCtrl::instance();
    // Matched by text at run time: a signal or slot renamed on one side still compiles but no
    // longer connects.
    connect(this, SIGNAL(setRecordToSearch(QString)), ctrl, SLOT(onSetRecordToSearch(QString)));
    connect(ctrl, SIGNAL(onAddSearchRecord(QString)), this, SLOT(onAddSearchRecord(QString)));
    connect(this, SIGNAL(clearRecords()), ctrl, SLOT(onClearSearchRecord()));
}

// Built with the first keyword: a start without history, whose body shows nothing of the panel,
// neither lays out nor draws its title and button.
void KTavDesktopSearchRecordWidget::setupUi()
{
    // A set flowLayout marks the interface as built, so the call before each keyword costs nothing
    // later.
    if (flowLayout)
        return;
    QFont font(QStringLiteral("Microsoft YaHei UI"));
    font.setPixelSize(scaled(12));
    const QFontMetrics metrics(font);

    auto *title = new QLabel(this);
    title->setFont(font);
    title->setText(tr("Search Records"));
    title->setFixedHeight(scaled(16));
    setFontPixelSize(title, scaled(12));
    setPaletteColor(title, QPalette::WindowText, QColor(255, 255, 255, 77));

    auto *clearButton = new KTavDesktopFlatButton(this);
    clearButton->setFont(font);
    clearButton->setText(tr("Clear Records"));
    clearButton->setIcon(
        pngIcon(QStringLiteral("button_clear_record;button_clear_record_hover;button_clear_record_pressed")));
    clearButton->setIconPosition(KTavDesktopFlatButton::IconLeft);
    clearButton->setIconSize(dpiScaledSize(16, 16));
    // The width follows the translated text, measured in the button's own font, plus 28 for the 16
    // wide icon and the space around it.
    clearButton->setFixedSize(int(metrics.horizontalAdvance(clearButton->text()) + dpiScaled(28)), scaled(16));
    clearButton->setTextColors(QColor(255, 255, 255, 127), QColor(255, 255, 255, 178), QColor(255, 255, 255, 255));
    connect(clearButton, &KTavDesktopFlatButton::clicked, this, &KTavDesktopSearchRecordWidget::onClearRecords);

    auto *titleRow = new QWidget(this);
    titleRow->setFixedHeight(scaled(32));
    auto *titleLayout = new QHBoxLayout(titleRow);
    titleLayout->setSpacing(0);
    // Margins of 8 above and below leave 16 of the row's 32, the fixed height of both title and
    // button.
    titleLayout->setContentsMargins(dpiScaledMargins(16, 8, 20, 8));
    titleLayout->addWidget(title);
    titleLayout->addStretch();
    titleLayout->addWidget(clearButton);

    auto *keywordArea = new QWidget(this);
    keywordArea->setFixedHeight(scaled(116));
    flowLayout = new KFlowLayout(keywordArea, 0, scaled(8), scaled(8));
    flowLayout->setContentsMargins(dpiScaledMargins(16, 8, 16, 0));

    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(titleRow);
    layout->addWidget(keywordArea);
    // Built on a panel already shown, the rows would otherwise show only at the next pass of the loop.
    titleRow->show();
    keywordArea->show();
}

// Takes the button out of the layout before deleting it, so the layout holds no dangling entry.
// The caller must drop the pointer from the map; flowLayout exists here, since a button is only
// made after setupUi.
void KTavDesktopSearchRecordWidget::removeButton(KTavdesktopRecordItem *button)
{
    button->setParent(nullptr);
    flowLayout->removeWidget(button);
    delete button;
    flowLayout->relayout();
}

void KTavDesktopSearchRecordWidget::addRecordItem(const QString &text)
{
    setupUi();
    // A repeated keyword moves to the front instead of appearing twice, so list and map keep equal
    // sizes.
    if (KTavdesktopRecordItem *existing = buttons.value(text)) {
        keywords.removeAll(text);
        removeButton(existing);
        buttons.remove(text);
    }

    KSearchRecordHelper::instance()->addRecord(text);

    auto *item = new KTavdesktopRecordItem(text, this);
    item->setupLook();
    connect(item, &KTavdesktopRecordItem::clicked, item, &KTavdesktopRecordItem::onClicked);
    buttons.insert(text, item);
    flowLayout->addWidget(item);
    keywords.prepend(text);
    connect(item, &KTavdesktopRecordItem::sigRecordItemClicked, this,
            &KTavDesktopSearchRecordWidget::setRecordToSearch);
    item->show();

    // With a limit of 10, the eleventh keyword makes both containers 11 long; index 10 is then the
    // last and oldest entry.
    if (buttons.size() > KSearchRecordHelper::recordLimit()) {
        const QString oldest = keywords.takeAt(KSearchRecordHelper::recordLimit());
        if (KTavdesktopRecordItem *button = buttons.take(oldest))
            removeButton(button);
    }
}

void KTavDesktopSearchRecordWidget::onAddSearchRecord(QString record)
{
    addRecordItem(record);
}

void KTavDesktopSearchRecordWidget::onClearRecords()
{
    // removeButton leaves the map alone, so the iteration stays valid; the map holds deleted
    // pointers until it is cleared below. With no buttons the loop never touches a null
    // flowLayout.
    for (KTavdesktopRecordItem *button : qAsConst(buttons))
        removeButton(button);
    buttons.clear();
    keywords.clear();
    KSearchRecordHelper::instance()->clearRecords();
    emit clearRecords();
}
