/*
 * Shows the search history or the search results below the header, and steers filters, sorting and
 * keyboard movement between them. The shared state word decides the page: 0 brings the history,
 * any other value the result area, where either the list or a message page is on top. Filter and
 * sort clicks don't search here; they pass their choice to the controller or emit a signal that
 * the controller answers with a new search. Most result widgets stay null until ensureResultArea
 * has run, so code that uses them must call it first or be reachable only afterwards.
 */
#include "search/ktavdesktopsearchbodywidget.h"

#include "core/kmoduleinfo.h"
#include "search/kdesktopsearchevent.h"
#include "search/ksearchproxy.h"
#include "search/ksearchstatemanager.h"
#include "search/ktavdesktopsearchctrl.h"
#include "search/ktavdesktopsearchlistdelegate.h"
#include "search/ktavdesktopsearchlistmodel.h"
#include "search/ktavdesktopsearchlistview.h"
#include "search/ktavdesktopsearchrecordwidget.h"
#include "search/ktavdesktopsearchresultwidget.h"
#include "search/ktavdesktopsearchstatewidget.h"
#include "utility/kdpiutil.h"
#include "utility/ktavdesktopsettings.h"
#include "widgets/ktavdesktopflatbutton.h"

#include <QButtonGroup>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QSignalMapper>
#include <QStackedLayout>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

int scaled(qreal value)
{
    return int(dpiScaled(value));
}

// Property on filterMapper that tells how the filter was changed. It rests at "click"; cycleFilter
// sets "keyboard" for a single change.
const char fromProperty[] = "from";
// Holds the module version whose first search has already been started.
const QString firstSearchVersionKey = QStringLiteral("first_search_version");

// Ties a filter's type name to its desktop flag and its event name. The source replaces %1, so a
// mouse click on the image filter reports "click_fliter_pic".
struct FilterRow
{
    const char *fileType;
    bool desktop;
    const char *action;
};

// In the order of the filter group's ids.
const FilterRow filterRows[] = {
    {"ALL FILE", false, "%1_fliter_all"},
    {"DESKTOP", true, "%1_fliter_desktop"},
    {"DOCUMENT FILE", false, "%1_fliter_doc"},
    {"PICTURE FILE", false, "%1_fliter_pic"},
};

} // namespace

KTavDesktopSearchBodyWidget::KTavDesktopSearchBodyWidget(QWidget *parent)
    : QWidget(parent)
{
    setupUi();
    KTavdesktopSearchCtrl *ctrl = KTavdesktopSearchCtrl::instance();
    connect(KSearchStateManager::instance(), &KSearchStateManager::StateChange, this,
            &KTavDesktopSearchBodyWidget::onSearchStateChange);
    connect(this, SIGNAL(tryInitTarvoseek(bool)), ctrl, SLOT(onTryInitTarvoseek(bool)));
    connect(ctrl, SIGNAL(setFileNumber(int)), this, SLOT(onFileNumber(int)));
    // Comes after the connection above, so the announcement reaches onSearchStateChange and puts
    // this widget on the history page at the right height.
    KSearchStateManager::instance()->setState(0);
}

KTavDesktopSearchBodyWidget::~KTavDesktopSearchBodyWidget()
{
    // The clock is no QObject, so no parent deletes it. It is null unless a first search is being
    // timed.
    delete firstSearchClock;
}

KTavDesktopFlatButton *KTavDesktopSearchBodyWidget::createFilterButton(const QString &text, QWidget *parent)
{
    auto *button = new KTavDesktopFlatButton(parent);
    button->setFixedHeight(scaled(25));
    button->setTextColors(QColor(QStringLiteral("#DEDEDE")), QColor(255, 255, 255, 230), QColor(255, 255, 255),
                          QColor(255, 255, 255));
    button->setBackgroundColors(QColor(255, 255, 255, 25), QColor(255, 255, 255, 51), QColor(255, 255, 255, 51));
    button->setRadius(scaled(4));
    button->setText(text);
    // Wide enough for the largest count it shows without growing.
    const QFontMetrics metrics(button->font());
    button->setFixedWidth(int(metrics.horizontalAdvance(text + QStringLiteral("(99+)")) + dpiScaled(8)));
    button->setCheckable(true);
    return button;
}

void KTavDesktopSearchBodyWidget::setupUi()
{
    setFixedSize(dpiScaledSize(640, 390));
    recordWidget = new KTavDesktopSearchRecordWidget(this);
    // Only an empty shell for now; ensureResultArea gives it a layout and content.
    resultWidget = new KTavDesktopSearchResultWidget(this);
    pageLayout = new QStackedLayout(this);
    pageLayout->addWidget(recordWidget);
    pageLayout->addWidget(resultWidget);
}

// The result area is built when a search first shows it (or a caller first asks for one of its
// parts): a start that only shows the history never lays out, styles or draws its fonts and images.
void KTavDesktopSearchBodyWidget::ensureResultArea()
{
    // Stands for the whole area: its parts are created together, so a set pointer means that
    // nothing is left to build.
    if (resultPages)
        return;
    QFont filterFont(QStringLiteral("Microsoft YaHei UI"));
    filterFont.setPixelSize(scaled(12));

    filterRow = new QWidget(this);
    filterRow->setFixedHeight(scaled(42));
    auto *filterLayout = new QHBoxLayout(filterRow);
    filterLayout->setSpacing(0);
    filterLayout->setContentsMargins(dpiScaledMargins(16, 0, 16, 0));

    allBtn = createFilterButton(tr("all"), filterRow);
    documentBtn = createFilterButton(tr("document"), filterRow);
    imageBtn = createFilterButton(tr("image"), filterRow);
    desktopBtn = createFilterButton(tr("Desktop"), filterRow);
    for (KTavDesktopFlatButton *button : {allBtn, documentBtn, imageBtn, desktopBtn})
        button->setFont(filterFont);

    group = new QButtonGroup(filterRow);
    // The ids are indexes into filterRows and also the order of the buttons on screen, which
    // differs from the order of creation. onChangeSearchType finds the button by this id and
    // cycleFilter steps through it, so a new filter needs its id, table row and layout place to
    // agree.
    group->addButton(allBtn, 0);
    group->addButton(desktopBtn, 1);
    group->addButton(documentBtn, 2);
    group->addButton(imageBtn, 3);
    group->setExclusive(true);
    // The starting filter is set by hand, because going through onChangeSearchType would emit
    // research() and start another search.
    currentFilterBtn = allBtn;
    QFont boldFont = filterFont;
    boldFont.setBold(true);
    allBtn->setFont(boldFont);
    allBtn->setChecked(true);

    filterMapper = new QSignalMapper(filterRow);
    // These strings must match the fileType entries in filterRows exactly; a string without a row
    // would leave the highlighted button unchanged.
    filterMapper->setMapping(allBtn, QStringLiteral("ALL FILE"));
    filterMapper->setMapping(documentBtn, QStringLiteral("DOCUMENT FILE"));
    filterMapper->setMapping(imageBtn, QStringLiteral("PICTURE FILE"));
    filterMapper->setMapping(desktopBtn, QStringLiteral("DESKTOP"));
    filterMapper->setProperty(fromProperty, QStringLiteral("click"));
    for (KTavDesktopFlatButton *button : {allBtn, documentBtn, imageBtn, desktopBtn})
        connect(button, &KTavDesktopFlatButton::clicked, filterMapper, qOverload<>(&QSignalMapper::map));
    connect(filterMapper, &QSignalMapper::mappedString, this, &KTavDesktopSearchBodyWidget::onChangeSearchType);

    sortBtn = new QPushButton(filterRow);
    // Clicking the sort button must not take the keyboard from the list or the body, which handle
    // the arrow keys.
    sortBtn->setFocusPolicy(Qt::NoFocus);
    sortBtn->installEventFilter(this);
    sortBtn->setCheckable(true);
    sortBtn->setCursor(Qt::PointingHandCursor);
    sortBtn->setStyleSheet(QStringLiteral("QPushButton{border:none;background-color:transparent;}"));
    updateSortButtonIcon(false);
    sortBtn->setFixedSize(dpiScaledSize(16, 16));
    sortBtn->setIconSize(dpiScaledSize(16, 16));
    sortBtn->setToolTip(tr("Sort by date"));
    connect(sortBtn, &QPushButton::clicked, this, &KTavDesktopSearchBodyWidget::onSortByDate);

    KTavdesktopSearchCtrl *ctrl = KTavdesktopSearchCtrl::instance();
    // Connected here and not in the constructor, because the slot uses sortBtn, which is null
    // until now.
    connect(ctrl->searchProxy(), &KSearchProxy::searchDataChanged, this,
            &KTavDesktopSearchBodyWidget::onSearchDataChanged);

    filterLayout->addWidget(allBtn);
    filterLayout->addSpacing(scaled(8));
    filterLayout->addWidget(desktopBtn);
    filterLayout->addSpacing(scaled(8));
    filterLayout->addWidget(documentBtn);
    filterLayout->addSpacing(scaled(8));
    filterLayout->addWidget(imageBtn);
    filterLayout->addStretch();
    filterLayout->addWidget(sortBtn);
    filterLayout->addSpacing(scaled(22));

    stateWidget = new KTAVDesktopSearchStateWidget(this, true);
    stateWidget->setLinkText(tr("Click Here To Start The Local Search Service."));
    connect(stateWidget, &KTAVDesktopSearchStateWidget::buttonClicked, this,
            &KTavDesktopSearchBodyWidget::onStateWidgetLinkLabelClicked);

    listContainer = new QWidget(this);
    auto *listLayout = new QVBoxLayout(listContainer);
    listLayout->setSpacing(0);
    listLayout->setContentsMargins(0, 0, scaled(2), 0);

    listView = new KTavDesktopSearchListView(this);
    listView->setSearchModel(ctrl->localModel());
    listView->setSearchDelegate(new KTavDesktopSearchListDelegate(this, listView));
    listLayout->addWidget(listView);
    connect(listView, &KTavDesktopSearchListView::setFocusBody, this, &KTavDesktopSearchBodyWidget::onFocusIn);

    resultPages = new QStackedWidget(this);
    // The list comes first, so its index is 0, the value currentResultPage also returns before the
    // area exists.
    resultPages->addWidget(listContainer);
    resultPages->addWidget(stateWidget);

    // Adding the filter row and the pages to this layout moves them from the body into
    // resultWidget, so they show and hide with that page.
    auto *resultLayout = new QVBoxLayout(resultWidget);
    resultLayout->setContentsMargins(0, 0, 0, 0);
    resultLayout->setSpacing(0);
    resultLayout->addWidget(filterRow);
    resultLayout->addWidget(resultPages);
    resultLayout->addSpacing(scaled(10));
}

int KTavDesktopSearchBodyWidget::currentPage() const
{
    return pageLayout->currentIndex();
}

int KTavDesktopSearchBodyWidget::currentResultPage() const
{
    // Answers without building the area, unlike the accessors below.
    return resultPages ? resultPages->currentIndex() : 0;
}

KTAVDesktopSearchStateWidget *KTavDesktopSearchBodyWidget::statePage()
{
    ensureResultArea();
    return stateWidget;
}

KTavDesktopSearchListView *KTavDesktopSearchBodyWidget::resultView()
{
    ensureResultArea();
    return listView;
}

QButtonGroup *KTavDesktopSearchBodyWidget::filterGroup()
{
    ensureResultArea();
    return group;
}

QPushButton *KTavDesktopSearchBodyWidget::sortButton()
{
    ensureResultArea();
    return sortBtn;
}

void KTavDesktopSearchBodyWidget::retranslateFilterButtons()
{
    // Setting the bare labels also removes a count that onFileNumber appended earlier.
    allBtn->setText(tr("all"));
    documentBtn->setText(tr("document"));
    imageBtn->setText(tr("image"));
    desktopBtn->setText(tr("Desktop"));
}

// Reached through filterMapper for mouse and keyboard alike, so the result area already exists. An
// unknown type keeps the current button and reports no event, yet is still passed on and searched.
void KTavDesktopSearchBodyWidget::onChangeSearchType(QString fileType)
{
    retranslateFilterButtons();
    const QString source = filterMapper->property(fromProperty).toString();

    QString action;
    const int rowCount = int(sizeof(filterRows) / sizeof(filterRows[0]));
    for (int id = 0; id < rowCount; ++id) {
        if (fileType == QLatin1String(filterRows[id].fileType)) {
            currentFilterBtn = static_cast<KTavDesktopFlatButton *>(group->button(id));
            KTavdesktopSearchCtrl::instance()->setDesktopFilter(filterRows[id].desktop);
            action = QString::fromLatin1(filterRows[id].action).arg(source);
            break;
        }
    }

    // Clears bold on all four buttons before setting it on the chosen one, so the previous choice
    // needs no tracking.
    QFont font = currentFilterBtn->font();
    font.setBold(false);
    for (KTavDesktopFlatButton *button : {allBtn, documentBtn, imageBtn, desktopBtn})
        button->setFont(font);
    font.setBold(true);
    currentFilterBtn->setFont(font);

    // The controller must know the desktop flag and the type before research() makes it search
    // again.
    KTavdesktopSearchCtrl::instance()->onChangeFileType(fileType);
    emit research();
    if (!action.isEmpty())
        postDesktopSearchAction(action);
    // Back to the resting value, so the next mouse click isn't reported as a keyboard change.
    filterMapper->setProperty(fromProperty, QStringLiteral("click"));
}

void KTavDesktopSearchBodyWidget::onFileNumber(int count)
{
    ensureResultArea();
    // Resets the labels first, otherwise counts would pile up: "image(5)" becomes "image" and then
    // "image(12)", not "image(5)(12)".
    retranslateFilterButtons();
    currentFilterBtn->setText(currentFilterBtn->text() + QLatin1Char('(') + QString::number(count) + QLatin1Char(')'));
    currentFilterBtn->setFixedWidth(currentFilterBtn->sizeHint().width());
}

void KTavDesktopSearchBodyWidget::updateSortButtonIcon(bool hovered)
{
    QString path;
    // The checked look wins over hovering.
    if (sortBtn->isChecked())
        path = QStringLiteral(":/icon/svg/sort_by_date_pressed.svg");
    else if (hovered)
        path = QStringLiteral(":/icon/svg/sort_by_date_hover.svg");
    else
        path = QStringLiteral(":/icon/svg/sort_by_date_normal.svg");
    sortBtn->setIcon(QIcon(path));
    sortBtn->update();
}

bool KTavDesktopSearchBodyWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == sortBtn) {
        if (event->type() == QEvent::HoverEnter)
            updateSortButtonIcon(true);
        else if (event->type() == QEvent::HoverLeave)
            updateSortButtonIcon(false);
    }
    // The hover events are only observed here; the button still gets them.
    return QWidget::eventFilter(watched, event);
}

void KTavDesktopSearchBodyWidget::onSortByDate()
{
    // Only a call that comes from a button's signal counts; a direct call does nothing.
    if (!qobject_cast<QPushButton *>(sender()))
        return;
    updateSortButtonIcon(false);
    QString action;
    // The click has already toggled the button, so this reads the new state. Unchecking doesn't
    // reorder the rows in place but asks for a plain search.
    if (sortBtn->isChecked()) {
        action = QStringLiteral("click_btn_sortbydate_checked");
        emit searchAndSortByDate();
    } else {
        action = QStringLiteral("click_btn_sortbydate_unchecked");
        emit research();
    }
    postDesktopSearchAction(action);
}

void KTavDesktopSearchBodyWidget::onSearchDataChanged()
{
    // setChecked doesn't emit clicked, so clearing the mark starts no new search.
    sortBtn->setChecked(false);
    updateSortButtonIcon(false);
}

void KTavDesktopSearchBodyWidget::onSearchStateChange(int state)
{
    if (state == 0) {
        setVisible(true);
        pageLayout->setCurrentWidget(recordWidget);
    } else {
        ensureResultArea();
        pageLayout->setCurrentWidget(resultWidget);
        updateStatePage(state);
    }
    // Has to follow the page switch, as the height depends on the page now on top. An empty
    // history shrinks the body to nothing; results get the full height. The width stays as setupUi
    // fixed it.
    if (pageLayout->currentWidget() == recordWidget)
        setFixedHeight(recordWidget->isEmpty() ? 0 : recordWidget->height());
    else
        setFixedHeight(scaled(390));
}

void KTavDesktopSearchBodyWidget::checkFirstSearch()
{
    KTavDesktopSettings settings;
    const QString version = moduleFileVersion();
    const QVariant stored = settings.value(firstSearchVersionKey);
    if (stored.isValid() && stored.toString() == version)
        return;
    // A search that never finished keeps its clock: the time counts from the first start.
    if (!firstSearchClock) {
        firstSearchClock = new QElapsedTimer;
        firstSearchClock->start();
    }
    // Stored when the search starts, not when it ends: later calls for the same version return
    // above and leave the running clock alone.
    settings.setValue(firstSearchVersionKey, version);
}

// Picks the message page by priority: a repeated search first, then a service that isn't
// connected, then a running search, then the outcome. With the service connected, 0x1010 gives
// kind 2, while 0x1000 shows the list if there are rows and kind 0 if there are none.
void KTavDesktopSearchBodyWidget::updateStatePage(int state)
{
    KTavdesktopSearchCtrl *ctrl = KTavdesktopSearchCtrl::instance();
    int kind = 0;
    if (state & KSearchStateManager::LocalReSearching) {
        kind = 3;
    } else if (!ctrl->isLocalServiceConnected()) {
        // Only kind 5 reacts to its link, so while initialisation is pending a click on the page
        // can't ask for it again.
        kind = ctrl->isLocalInitPending() ? 6 : 5;
    } else if (state & KSearchStateManager::LocalSearching) {
        checkFirstSearch();
        kind = 2;
    } else {
        // The local search is over. Deleting and clearing the clock makes sure its time is
        // reported once, though this branch may run for many later states.
        if (firstSearchClock) {
            postDesktopSearchEvent(QStringLiteral("time"), QString::number(firstSearchClock->elapsed()));
            delete firstSearchClock;
            firstSearchClock = nullptr;
        }
        if (ctrl->localRowCount() > 0) {
            resultPages->setCurrentWidget(listContainer);
            return;
        }
        kind = 0;
    }
    stateWidget->setState(kind);
    resultPages->setCurrentWidget(stateWidget);
}

void KTavDesktopSearchBodyWidget::onStateWidgetLinkLabelClicked(int state)
{
    if (state == 5)
        emit tryInitTarvoseek(true);
}

void KTavDesktopSearchBodyWidget::selectFirstRow()
{
    // With no rows and no list yet there is nothing to select, so the area isn't built just for a
    // key press.
    if (!listView && KTavdesktopSearchCtrl::instance()->localRowCount() == 0)
        return;
    ensureResultArea();
    const QModelIndex first = listView->model() ? listView->model()->index(0, 0) : QModelIndex();
    if (!first.isValid())
        return;
    listView->setCurrentIndex(first);
    listView->setFocus();
    // Marks that the list was entered from here; the Up key checks for this value.
    listFocus = 2;
}

void KTavDesktopSearchBodyWidget::onFocusIn()
{
    selectFirstRow();
}

void KTavDesktopSearchBodyWidget::cycleFilter(int step)
{
    ensureResultArea();
    const int count = group->buttons().size();
    // Wraps at both ends: with four filters, a step of -1 from id 0 gives -1 and then 3, and a
    // step of 1 from id 3 gives 4 and then 0.
    int id = group->checkedId() + step;
    if (id < 0)
        id += count;
    id %= count;
    // Must precede click(), which runs onChangeSearchType before it returns; that method reads the
    // property and resets it.
    filterMapper->setProperty(fromProperty, QStringLiteral("keyboard"));
    group->button(id)->click();
    listView->setCurrentIndex(QModelIndex());
    // Takes the focus back from the list, so further arrow keys arrive in keyPressEvent here.
    setFocus();
}

void KTavDesktopSearchBodyWidget::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Right:
        cycleFilter(1);
        break;
    case Qt::Key_Left:
        cycleFilter(-1);
        break;
    case Qt::Key_Down:
        selectFirstRow();
        break;
    case Qt::Key_Up:
        // The value 2 is set only after selectFirstRow has built the area, so listView can't be
        // null in this branch.
        if (listFocus == 2) {
            listFocus = 0;
            listView->setCurrentIndex(QModelIndex());
            emit setFocusContent();
        }
        break;
    case Qt::Key_Escape:
        // The header receives this and handles it like its own close button.
        emit setInacviveState();
        listFocus = 0;
        break;
    case Qt::Key_Backspace:
        emit setFocusContent();
        listFocus = 0;
        break;
    default:
        break;
    }
    // The base handler ignores the key, which passes it up to the search window. The event filter
    // there swallows key presses, so Escape doesn't close the dialog as well.
    QWidget::keyPressEvent(event);
}
