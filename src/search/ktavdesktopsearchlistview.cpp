/*
 * Shows the result list and turns mouse and key input into signals for the search controller and
 * hover updates for the model. A separate scroll bar lies over the right edge and is kept in step
 * with the hidden built-in one. The delegate's layout decides whether a press hit the folder icon,
 * so setSearchDelegate has to be called before such presses are recognised. The "from" property
 * starts as "keyboard" and turns to "click" on a double click.
 */
#include "search/ktavdesktopsearchlistview.h"

#include "search/ktavdesktopsearchctrl.h"
#include "search/ktavdesktopsearchlistdelegate.h"
#include "search/ktavdesktopsearchlistmodel.h"
#include "utility/kdpiutil.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QScrollBar>

namespace {

int scaledPixels(qreal value)
{
    return static_cast<int>(dpiScaled(value));
}

// The markers are filled in setupView in this order: bar width, side margin, bottom margin, least
// handle height and the radius of the hovered handle.
const QString overlayStyleSheet = QStringLiteral(
    "QScrollBar{background:transparent;}"
    "QScrollBar:vertical{background:transparent;width:%1px;border:%2px;margin-bottom:%3px}"
    "QScrollBar::handle:vertical{margin-left:%2px;margin-right:%2px;border-radius:%2px;min-height:%4px;"
    "background-color:rgba(255,255,255,30%);}"
    "QScrollBar::handle:vertical:hover{margin-left:0px;margin-right:%2px;border-radius:%5px;min-height:%4px;"
    "background-color:rgba(255,255,255,50%);}"
    "QScrollBar::add-page:vertical{background:transparent;}"
    "QScrollBar::sub-page:vertical{background:transparent;}"
    "QScrollBar::add-line:vertical{height:0px;border:0px solid rgba(255,255,255,0%);}"
    "QScrollBar::sub-line:vertical{height:0px;border:0px solid rgba(255,255,255,0%);}");

} // namespace

KTavDesktopSearchListView::KTavDesktopSearchListView(QWidget *parent)
    : QListView(parent)
{
    setupView();
    setProperty("from", QStringLiteral("keyboard"));
}

KTavDesktopSearchListView::~KTavDesktopSearchListView() = default;

void KTavDesktopSearchListView::setupView()
{
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);

    overlay = new QScrollBar(Qt::Vertical, this);
    overlay->setStyleSheet(overlayStyleSheet.arg(scaledPixels(8))
                               .arg(scaledPixels(2))
                               .arg(scaledPixels(4))
                               .arg(scaledPixels(60))
                               .arg(scaledPixels(3)));
    overlay->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);

    // The own bar stays hidden by its policy; the overlay mirrors it both ways.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, overlay, &QScrollBar::setValue);
    // The two connections do not chase each other, because a scroll bar emits valueChanged only
    // when its value really changes.
    connect(overlay, &QScrollBar::valueChanged, verticalScrollBar(), &QScrollBar::setValue);
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, &KTavDesktopSearchListView::onRangeChanged);
    overlay->hide();

    // Without tracking, mouseMoveEvent would run only while a button is held, and the model would
    // not learn the hovered row.
    setMouseTracking(true);
    // The row under the pointer is drawn hovered whatever the style; not every style asks for it.
    viewport()->setAttribute(Qt::WA_Hover);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setStyleSheet(QStringLiteral("QListView{\t border-style:none;border-bottom-left-radius: %1px;"
                                 "border-bottom-right-radius: %1px;background-color:transparent;}")
                      .arg(QString::number(dpiScaled(16))));

    KTavdesktopSearchCtrl *controller = KTavdesktopSearchCtrl::instance();
    // These connections are matched by text at run time, so a renamed signal or slot still
    // compiles but is no longer connected.
    connect(this, SIGNAL(itemIconClicked(QModelIndex)), controller, SLOT(onItemIconClick(QModelIndex)));
    connect(this, SIGNAL(activated(QModelIndex)), controller, SLOT(onItemActived(QModelIndex)));
    connect(this, SIGNAL(doubleClicked(QModelIndex)), this, SLOT(onDoubleClicked()));
}

// Only the first model that is not null is taken; later calls do nothing. setModel does not take
// ownership.
void KTavDesktopSearchListView::setSearchModel(KTavDesktopSearchListModel *model)
{
    if (!model || searchModel)
        return;
    searchModel = model;
    setModel(model);
    // A hidden list (the searching page is shown while the model refills) keeps its old scroll
    // value, so a new list would open where the old one was scrolled to.
    connect(model, &QAbstractItemModel::modelReset, this, &QAbstractItemView::scrollToTop);
}

void KTavDesktopSearchListView::setSearchDelegate(KTavDesktopSearchListDelegate *delegate)
{
    if (!delegate || searchDelegate)
        return;
    searchDelegate = delegate;
    setItemDelegate(delegate);
}

void KTavDesktopSearchListView::onRangeChanged(int min, int max)
{
    overlay->setMinimum(min);
    overlay->setRange(0, max);
    // The value comes after the range, as setValue clamps to the range in force. With a maximum of
    // 0 all rows fit and the bar is hidden.
    overlay->setValue(verticalScrollBar()->value());
    overlay->setVisible(max > 0);
}

// Where the style activates rows on a double click, Qt emits doubleClicked before activated, so
// the property is already changed when the controller's onItemActived runs.
void KTavDesktopSearchListView::onDoubleClicked()
{
    setProperty("from", QStringLiteral("click"));
}

void KTavDesktopSearchListView::mousePressEvent(QMouseEvent *event)
{
    const QModelIndex index = indexAt(event->pos());
    // A press below the last row keeps the selection as it is.
    if (!index.isValid())
        return;
    if (searchDelegate) {
        KTavDesktopSearchListDelegate::ItemRects rects;
        searchDelegate->layoutItemRects(visualRect(index), index, rects);
        // A press on the icon emits the signal and then still reaches the base class, so the row
        // is selected as well.
        if (rects.folderIcon.contains(event->pos()))
            Q_EMIT itemIconClicked(index);
    }
    QListView::mousePressEvent(event);
}

void KTavDesktopSearchListView::mouseMoveEvent(QMouseEvent *event)
{
    // No drag selection: the move only tells the model which row is hovered.
    const QModelIndex index = indexAt(event->pos());
    // Over empty space the model keeps its last hover row and point.
    if (index.isValid() && searchModel)
        searchModel->setHoverPosition(index, event->pos());
}

void KTavDesktopSearchListView::keyPressEvent(QKeyEvent *event)
{
    // Up on the first row gives the focus away. In an empty list both indexes are invalid and
    // compare equal, so Up does the same there.
    if (event->key() == Qt::Key_Up && model() && currentIndex() == model()->index(0, 0))
        Q_EMIT setFocusBody();
    QListView::keyPressEvent(event);
}

void KTavDesktopSearchListView::resizeEvent(QResizeEvent *event)
{
    QListView::resizeEvent(event);
    const qreal barWidth = dpiScaled(8);
    // The overlay is in no layout, so it is placed by hand at each resize. At scale 1 a list of
    // 400 by 300 puts it at x 392, y 1, 8 wide and 298 high.
    overlay->setGeometry(static_cast<int>(width() - barWidth), scaledPixels(1), static_cast<int>(barWidth),
                         static_cast<int>(height() - dpiScaled(2)));
}
