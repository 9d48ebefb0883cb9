/*
 * Answers the painter's size, mask and hover roles from its own fields and leaves the other row
 * data to the standard items. Paging works by request: fetchMore only emits a signal, and whoever
 * serves it appends the rows and updates the loaded count. Until that count changes, canFetchMore
 * gives the same answer.
 */
#include "search/ktavdesktopsearchlistmodel.h"

#include "utility/kdpiutil.h"
#include "utility/kiconloader.h"

#include <QIcon>

#include <algorithm>

KTavDesktopSearchListModel::KTavDesktopSearchListModel(QObject *parent)
    : QStandardItemModel(parent)
{
}

KTavDesktopSearchListModel::~KTavDesktopSearchListModel() = default;

QVariant KTavDesktopSearchListModel::data(const QModelIndex &index, int role) const
{
    const auto partSize = [this](quint32 part, int width, int height) {
        return (partMask & part) ? dpiScaledSize(width, height) : QSize();
    };
    switch (role) {
    case Qt::ToolTipRole:
        return QString(QStandardItemModel::data(index, FolderRole).toString()
                       + QStandardItemModel::data(index, FileNameRole).toString());
    case IconPartSizeRole:
        return partSize(IconPart, 24, 24);
    case TitlePartSizeRole:
        return partSize(TitlePart, 160, 15);
    case PathPartSizeRole:
        return partSize(PathPart, 146, 15);
    case FolderIconPartSizeRole:
        return partSize(FolderIconPart, 24, 24);
    case DatePartSizeRole:
        return partSize(DatePart, 135, 15);
    case SizePartSizeRole:
        return partSize(SizePart, 68, 15);
    case PartMaskRole:
        return static_cast<int>(partMask);
    // Counts at most five sub-lines: at scale 1, none give 2, three give 74, and seven give 122
    // like five.
    case ExtraHeightRole: {
        const int lines = QStandardItemModel::data(index, SubLinesRole).toStringList().size();
        return dpiScaled(24) * std::min(lines, 5) + dpiScaled(2);
    }
    case HoverPointRole:
        return hoverPoint;
    case FolderIconRole:
        return QIcon(iconResourcePath(QStringLiteral("icon_mask_min"), QStringLiteral(".png")));
    case FolderIconHoverRole:
        return QIcon(iconResourcePath(QStringLiteral("icon_mask"), QStringLiteral(".png")));
    default:
        return QStandardItemModel::data(index, role);
    }
}

void KTavDesktopSearchListModel::fetchMore(const QModelIndex &)
{
    Q_EMIT fetchMoreData(std::min(pageSizeValue, total - loaded));
}

// False while nothing is loaded, so the view never asks for the first page itself. With a total of
// 120 and 100 loaded it is true, and fetchMore asks for 20.
bool KTavDesktopSearchListModel::canFetchMore(const QModelIndex &) const
{
    return total != 0 && loaded != 0 && loaded < total;
}

void KTavDesktopSearchListModel::setPageSize(int size)
{
    pageSizeValue = size;
}

int KTavDesktopSearchListModel::pageSize() const
{
    return pageSizeValue;
}

void KTavDesktopSearchListModel::setTotalCount(int count)
{
    total = count;
}

void KTavDesktopSearchListModel::setLoadedCount(int count)
{
    loaded = count;
}

int KTavDesktopSearchListModel::nextFetchCount() const
{
    return std::min(pageSizeValue, total - loaded);
}

void KTavDesktopSearchListModel::clearAll()
{
    // The counts go to zero before clear emits modelReset, so a view reacting to the reset finds
    // nothing more to fetch.
    loaded = 0;
    total = 0;
    clear();
}

// The model takes ownership of the items. The loaded count is not touched here; the caller sets
// it.
void KTavDesktopSearchListModel::appendRows(const QList<QStandardItem *> &items)
{
    for (QStandardItem *item : items)
        appendRow(item);
}

void KTavDesktopSearchListModel::setHoverPosition(const QModelIndex &index, const QPoint &point)
{
    const int row = index.row();
    if (row < 0 || row >= rowCount())
        return;
    QModelIndex top;
    QModelIndex bottom;
    if (row >= hoverRow) {
        // Nothing hovered yet: the range starts at the new row, as a model may not name an
        // invalid index in dataChanged.
        top = this->index(hoverRow < 0 ? row : hoverRow, 0);
        bottom = this->index(row, 0);
    } else {
        // The hover row outlives clearAll: after a shorter list it may lie past the last row.
        top = this->index(row, 0);
        bottom = this->index(std::min(hoverRow, rowCount() - 1), 0);
    }
    // Stored before the signal, as the repaint it causes reads the point back. Moving within one
    // row signals too, which lets the folder icon change its look.
    hoverRow = row;
    hoverPoint = point;
    Q_EMIT dataChanged(top, bottom, {});
}
