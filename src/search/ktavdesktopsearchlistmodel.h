#pragma once

#include <QList>
#include <QPoint>
#include <QStandardItemModel>

// The rows of the local result list: one plain item per hit, filled by the search controller page
// by page. Computes the part sizes of a row for the painter and keeps the paging counts that decide
// whether the view may ask for a further page.
class KTavDesktopSearchListModel : public QStandardItemModel
{
    Q_OBJECT
public:
    // The role contract shared by the controller, the view and the painter.
    enum Role {
        FileIconRole = Qt::UserRole, // 256
        FileNameRole = Qt::UserRole + 1,
        FolderRole = Qt::UserRole + 2,
        TagRole = Qt::UserRole + 3,
        DateRole = Qt::UserRole + 5,
        SizeRole = Qt::UserRole + 6,
        CloudRowRole = Qt::UserRole + 9,
        SubLinesRole = Qt::UserRole + 10,
        BackgroundColorRole = Qt::UserRole + 11,
        IconPartSizeRole = Qt::UserRole + 12,
        TitlePartSizeRole = Qt::UserRole + 13,
        PathPartSizeRole = Qt::UserRole + 14,
        FolderIconPartSizeRole = Qt::UserRole + 15,
        DatePartSizeRole = Qt::UserRole + 16,
        SizePartSizeRole = Qt::UserRole + 17,
        PartMaskRole = Qt::UserRole + 18,
        ExtraHeightRole = Qt::UserRole + 19,
        HoverPointRole = Qt::UserRole + 22,
        FolderIconRole = Qt::UserRole + 26,
        FolderIconHoverRole = Qt::UserRole + 27,
    };

    enum Part : quint32 {
        IconPart = 0x1,
        TitlePart = 0x10,
        PathPart = 0x100,
        FolderIconPart = 0x1000,
        DatePart = 0x10000,
        SizePart = 0x100000,
    };

    explicit KTavDesktopSearchListModel(QObject *parent);
    ~KTavDesktopSearchListModel() override;

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    void fetchMore(const QModelIndex &parent) override;
    bool canFetchMore(const QModelIndex &parent) const override;

    void setPageSize(int size);
    int pageSize() const;
    void setTotalCount(int count);
    int totalCount() const { return total; }
    void setLoadedCount(int count);
    int loadedCount() const { return loaded; }
    int nextFetchCount() const;
    void clearAll();
    void appendRows(const QList<QStandardItem *> &items);
    void setHoverPosition(const QModelIndex &index, const QPoint &point);

Q_SIGNALS:
    void fetchMoreData(int fetchCount);

private:
    quint32 partMask = 0x111111;
    int hoverRow = -1;
    QPoint hoverPoint = QPoint(-1, -1);
    int pageSizeValue = 50;
    int loaded = 0;
    int total = 0;
};
