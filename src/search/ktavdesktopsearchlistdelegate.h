#pragma once

#include <QRect>
#include <QStyledItemDelegate>

class QAbstractItemView;

// Paints a row of the result list from the part sizes the model gives: file-type icon, the name
// with the keyword's words marked, the folder or its tag, the folder icon of a hovered or selected
// row, the date and the size. Lends its layout to the view to find the folder icon under a click.
class KTavDesktopSearchListDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    struct ItemRects
    {
        QRect icon;
        QRect title;
        QRect path;
        QRect folderIcon;
        QRect date;
        QRect size;
        QRect mainLine;
    };

    KTavDesktopSearchListDelegate(QObject *parent, QAbstractItemView *view);
    ~KTavDesktopSearchListDelegate() override;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    virtual void layoutItemRects(const QRect &rect, const QModelIndex &index, ItemRects &rects) const;

public Q_SLOTS:
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

protected:
    virtual void paintBackground(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const;
    virtual void paintIcon(QPainter *painter, const QRect &rect, const QModelIndex &index) const;
    virtual void paintTitle(QPainter *painter, const QStyleOptionViewItem &option, const QRect &rect,
                            const QModelIndex &index) const;
    virtual void paintPath(QPainter *painter, const QStyleOptionViewItem &option, const QRect &rect,
                           const QModelIndex &index) const;
    virtual void paintFolderIcon(QPainter *painter, const QStyleOptionViewItem &option, const QRect &rect,
                                 const QModelIndex &index) const;
    virtual void paintDate(QPainter *painter, const QRect &rect, const QModelIndex &index) const;
    virtual void paintSize(QPainter *painter, const QRect &rect, const QModelIndex &index) const;
    virtual void drawShadowText(QPainter *painter, const QRect &rect, const QString &text, int alignment) const;
    virtual bool hasIcon(const QModelIndex &index) const;
    virtual bool hasTitle(const QModelIndex &index) const;
    virtual bool hasPath(const QModelIndex &index) const;
    virtual bool hasFolderIcon(const QModelIndex &index) const;
    virtual bool hasDate(const QModelIndex &index) const;
    virtual bool hasSize(const QModelIndex &index) const;
    virtual QMargins itemMargins() const;

private:
    // The folder, date and size texts: the part font over the shadow, white at alpha 204.
    void paintPartText(QPainter *painter, const QRect &rect, const QString &text, int alignment) const;

    int rowHeight;
    QAbstractItemView *view; // not owned
};

// Which characters of the text belong to an occurrence of a word of the keyword (split at blanks),
// ignoring case; exposed for tests.
QVector<bool> keywordMarks(const QString &text, const QString &keyword);
