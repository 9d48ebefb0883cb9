/*
 * Arranges a list of items in wrapping rows. One routine, doLayout, both places the items and, in
 * test mode, only measures the height they need for a width. Qt reaches it through setGeometry and
 * heightForWidth, while addItem and takeAt reach it through relayout, so a change shows without
 * waiting for a layout pass.
 */
#include "search/kflowlayout.h"

#include <QWidget>

KFlowLayout::KFlowLayout(QWidget *area, int margin, int horizontalSpacing, int verticalSpacing)
    : QLayout(area)
    , area(area)
    , horizontalSpacing(horizontalSpacing)
    , verticalSpacing(verticalSpacing)
{
    setContentsMargins(margin, margin, margin, margin);
}

KFlowLayout::~KFlowLayout()
{
    // takeAt unlinks the item before it is deleted, so the relayout it triggers touches only items
    // still alive; null from the empty list ends the loop.
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void KFlowLayout::addItem(QLayoutItem *item)
{
    items.prepend(item);
    relayout();
}

QLayoutItem *KFlowLayout::itemAt(int index) const
{
    return index >= 0 && index < items.size() ? items.at(index) : nullptr;
}

QLayoutItem *KFlowLayout::takeAt(int index)
{
    if (index < 0 || index >= items.size())
        return nullptr;
    QLayoutItem *item = items.takeAt(index);
    relayout();
    return item;
}

int KFlowLayout::count() const
{
    return items.size();
}

QSize KFlowLayout::sizeHint() const
{
    return minimumSize();
}

QSize KFlowLayout::minimumSize() const
{
    QSize size;
    for (const QLayoutItem *item : items)
        size = size.expandedTo(item->minimumSize());
    // The common value of the four margins, -1 when they differ (as the toolkit's margin() gave).
    const QMargins margins = contentsMargins();
    const bool common
        = margins.left() == margins.top() && margins.top() == margins.right() && margins.right() == margins.bottom();
    const int m = common ? margins.left() : -1;
    return size + QSize(2 * m, 2 * m);
}

Qt::Orientations KFlowLayout::expandingDirections() const
{
    return {};
}

void KFlowLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    doLayout(rect, false);
}

bool KFlowLayout::hasHeightForWidth() const
{
    return true;
}

int KFlowLayout::heightForWidth(int width) const
{
    return doLayout(QRect(0, 0, width, 0), true);
}

void KFlowLayout::relayout()
{
    // The area is null when the layout was built without a parent widget.
    if (area)
        doLayout(QRect(0, 0, area->width(), area->height()), false);
}

int KFlowLayout::doLayout(const QRect &rect, bool testOnly) const
{
    const QMargins margins = contentsMargins();
    const QRect effective = rect.marginsRemoved(margins);
    int x = effective.x();
    int y = effective.y();
    int lineHeight = 0;
    for (QLayoutItem *item : items) {
        const QSize size = item->sizeHint();
        // nextX includes the spacing after the item, so the test below takes it off again. With
        // width 100, no margins, spacings 10 and 5 and items of 40x20, two items start at x 0 and
        // 50; the third would reach 140, past 99, and moves to x 0, y 25.
        int nextX = x + size.width() + horizontalSpacing;
        // A row never starts empty: an item wider than the row gets one of its own.
        if (nextX - horizontalSpacing > effective.right() && lineHeight > 0) {
            x = effective.x();
            y = y + lineHeight + verticalSpacing;
            nextX = x + size.width() + horizontalSpacing;
            lineHeight = 0;
        }
        if (!testOnly)
            item->setGeometry(QRect(QPoint(x, y), size));
        x = nextX;
        lineHeight = qMax(lineHeight, size.height());
    }
    // Without items this is the top plus the bottom margin.
    return y + lineHeight - rect.y() + margins.bottom();
}
