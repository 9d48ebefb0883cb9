/*
 * Lays out and paints one result row, taking sizes, texts and icons from the model by role. paint
 * asks layoutItemRects once for the rectangles of the parts and hands one to each part painter,
 * which draws nothing when its rectangle is empty. sizeHint adds up the same part sizes, and
 * helpEvent repeats the layout to find out whether the pointer is over the folder icon. The title
 * is drawn in runs so that the characters picked out by keywordMarks get their own colour.
 */
#include "search/ktavdesktopsearchlistdelegate.h"

#include "search/ktavdesktopsearchctrl.h"
#include "search/ktavdesktopsearchlistmodel.h"
#include "utility/kdpiutil.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QIcon>
#include <QPainter>
#include <QToolTip>

#include <algorithm>

namespace {

using Model = KTavDesktopSearchListModel;

// Truncates instead of rounding, so a scaled value of 18.75 gives 18.
int scaledPixels(qreal value)
{
    return static_cast<int>(dpiScaled(value));
}

QFont partFont()
{
    QFont font(QStringLiteral("Microsoft YaHei UI"));
    font.setPixelSize(scaledPixels(12));
    return font;
}

QColor whiteAt(int alpha)
{
    return QColor(255, 255, 255, alpha);
}

// A part cleared in the mask has an invalid QSize, whose width is -1, so callers test the matching
// has method first.
QSize partSize(const QModelIndex &index, int role)
{
    return index.data(role).toSize();
}

// A rectangle of the size centred on the point the way QRect::moveCenter places it.
QRect centredOn(const QPoint &centre, const QSize &size)
{
    QRect rect(QPoint(0, 0), size);
    rect.moveCenter(centre);
    return rect;
}

} // namespace

// Scans the text backwards for each word and returns one flag per character. Words may overlap, as
// flags are only ever set. The text "report.txt" with the keyword "port TXT" gets the flags 2 to 5
// and 7 to 9.
QVector<bool> keywordMarks(const QString &text, const QString &keyword)
{
    QVector<bool> marks(text.size(), false);
    const QStringList words = keyword.split(QLatin1Char(' '));
    for (const QString &word : words) {
        // Doubled, leading or trailing blanks give empty words. An empty word would match without
        // moving from, and the loop below would not end.
        if (word.isEmpty())
            continue;
        int from = text.size() - 1;
        // A negative position must end the loop, because lastIndexOf counts it from the end of the
        // text and would find the same occurrences again. An empty text starts at -1 and is
        // skipped the same way.
        while (from >= 0) {
            const int hit = text.lastIndexOf(word, from, Qt::CaseInsensitive);
            if (hit < 0)
                break;
            // For the word "aa" in "aaa" the first hit is 1, which marks 1 and 2; from then
            // becomes -1, so the overlapping hit at 0 is not looked for.
            std::fill(marks.begin() + hit, marks.begin() + std::min(hit + word.size(), text.size()), true);
            // The next occurrence must end before this one begins.
            from = hit - word.size();
        }
    }
    return marks;
}

// The row height is scaled once, here, and used by both sizeHint and layoutItemRects. The view may
// be null; helpEvent then uses the one it is given.
KTavDesktopSearchListDelegate::KTavDesktopSearchListDelegate(QObject *parent, QAbstractItemView *view)
    : QStyledItemDelegate(parent)
    , rowHeight(scaledPixels(44))
    , view(view)
{
}

KTavDesktopSearchListDelegate::~KTavDesktopSearchListDelegate() = default;

void KTavDesktopSearchListDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                          const QModelIndex &index) const
{
    // The part painters leave their pen, brush and font behind, so the state is saved here and
    // restored after the row.
    painter->save();
    ItemRects rects;
    layoutItemRects(option.rect, index, rects);
    paintBackground(painter, option, index);
    paintIcon(painter, rects.icon, index);
    paintTitle(painter, option, rects.title, index);
    paintPath(painter, option, rects.path, index);
    paintFolderIcon(painter, option, rects.folderIcon, index);
    paintDate(painter, rects.date, index);
    paintSize(painter, rects.size, index);
    painter->restore();
}

// Adds the part widths without the gaps and margins of the layout: at scale 1, all six parts give
// 24 + 160 + 146 + 24 + 135 + 68 = 557. A row without sub-lines is 44 + 2 = 46 high.
QSize KTavDesktopSearchListDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const
{
    int width = 0;
    if (hasIcon(index))
        width += partSize(index, Model::IconPartSizeRole).width();
    if (hasTitle(index))
        width += partSize(index, Model::TitlePartSizeRole).width();
    if (hasPath(index))
        width += partSize(index, Model::PathPartSizeRole).width();
    if (hasFolderIcon(index))
        width += partSize(index, Model::FolderIconPartSizeRole).width();
    if (hasDate(index))
        width += partSize(index, Model::DatePartSizeRole).width();
    if (hasSize(index))
        width += partSize(index, Model::SizePartSizeRole).width();
    return QSize(width, rowHeight + index.data(Model::ExtraHeightRole).toInt());
}

// Places the icon and title from the left end of the band, the size, date and folder icon from the
// right end, and the path in what remains. The order matters, as later steps read the rectangles
// set before them and take a width of 0 as a missing part. The numbers below are for scale 1 and a
// row 600 wide starting at 0, whose band runs from 16 to 583.
void KTavDesktopSearchListDelegate::layoutItemRects(const QRect &rect, const QModelIndex &index, ItemRects &rects) const
{
    // Clears what an earlier call left in the struct, so that a missing part has width 0.
    rects = ItemRects();
    QRect rest = rect;
    rects.mainLine = takeTopRect(rest, rowHeight);
    const QRect band = rects.mainLine.marginsRemoved(itemMargins());
    const QPoint centre = band.center();
    const qreal textHeight = dpiScaled(15);

    if (hasIcon(index))
        rects.icon = QRect(band.topLeft(), QSize(partSize(index, Model::IconPartSizeRole).width(), band.height()));

    if (hasTitle(index)) {
        // Centres the text line: in a band 24 high, the 15 of the text start 4.5 below the top,
        // before truncation.
        const qreal top = band.top() + (band.height() - textHeight) * 0.5;
        qreal left = band.left() + rects.icon.width();
        if (rects.icon.width() != 0)
            left += dpiScaled(4);
        rects.title.setTop(static_cast<int>(top));
        rects.title.setBottom(static_cast<int>(top + textHeight));
        rects.title.setLeft(static_cast<int>(left));
        rects.title.setWidth(partSize(index, Model::TitlePartSizeRole).width());
    }

    if (hasSize(index)) {
        // centredOn settles the vertical place, then only the left edge moves, here to 583 - 68 =
        // 515.
        rects.size = centredOn(centre, partSize(index, Model::SizePartSizeRole));
        rects.size.moveLeft(band.right() - rects.size.width());
    }

    if (hasDate(index)) {
        // The date ends up 18 before the size, at 515 - 135 - 18 = 362, or at the right end when
        // there is no size.
        rects.date = centredOn(centre, partSize(index, Model::DatePartSizeRole));
        if (rects.size.width() != 0)
            rects.date.moveLeft(static_cast<int>(rects.size.left() - rects.date.width() - dpiScaled(18)));
        else
            rects.date.moveLeft(band.right() - rects.date.width());
    }

    if (hasFolderIcon(index)) {
        // Goes 4 before the nearest part on its right, here at 362 - 4 - 24 = 334. The space is
        // reserved even while paintFolderIcon draws nothing, so the path keeps its width when the
        // row is hovered.
        rects.folderIcon = centredOn(centre, partSize(index, Model::FolderIconPartSizeRole));
        const int width = rects.folderIcon.width();
        if (rects.date.width() != 0)
            rects.folderIcon.moveLeft(static_cast<int>(rects.date.left() - dpiScaled(4) - width));
        else if (rects.size.width() != 0)
            rects.folderIcon.moveLeft(static_cast<int>(rects.size.left() - dpiScaled(4) - width));
        else
            rects.folderIcon.moveLeft(band.right() - width);
    }

    if (hasPath(index)) {
        const QSize size = partSize(index, Model::PathPartSizeRole);
        rects.path = centredOn(centre, size);
        int left = band.left();
        if (rects.title.width() != 0)
            left = static_cast<int>(rects.title.left() + rects.title.width() + dpiScaled(24));
        else if (rects.icon.width() != 0)
            left = static_cast<int>(rects.icon.left() + rects.icon.width() + dpiScaled(24));
        // The path starts 24 after the title, at 44 + 160 + 24 = 228, and has to stop 4 before the
        // folder icon, at 330.
        int limit = band.right();
        if (rects.folderIcon.width() != 0)
            limit = static_cast<int>(rects.folderIcon.left() - dpiScaled(4));
        else if (rects.date.width() != 0)
            limit = static_cast<int>(rects.date.left() - dpiScaled(4));
        else if (rects.size.width() != 0)
            limit = static_cast<int>(rects.size.left() - dpiScaled(4));
        rects.path.setLeft(left);
        // Here 330 - 228 = 102 wins over the model's 146. In a very narrow row the width drops to
        // zero or below; the rectangle is then empty and paintPath skips it.
        rects.path.setWidth(std::min(limit - left, size.width()));
    }
}

void KTavDesktopSearchListDelegate::paintBackground(QPainter *painter, const QStyleOptionViewItem &option,
                                                    const QModelIndex &index) const
{
    // Selection and hover replace the model's colour instead of blending with it. A row with no
    // stored colour yields an invalid one, and nothing is painted unless it is selected or
    // hovered.
    QColor colour = index.data(Model::BackgroundColorRole).value<QColor>();
    if (option.state & QStyle::State_Selected)
        colour = whiteAt((option.state & QStyle::State_MouseOver) ? 77 : 51);
    else if (option.state & QStyle::State_MouseOver)
        colour = whiteAt(26);
    if (!colour.isValid())
        return;
    const int inset = scaledPixels(1);
    painter->setPen(Qt::NoPen);
    painter->setBrush(colour);
    painter->drawRect(option.rect.adjusted(inset, inset, -inset, -inset));
}

void KTavDesktopSearchListDelegate::paintIcon(QPainter *painter, const QRect &rect, const QModelIndex &index) const
{
    if (rect.isEmpty())
        return;
    const QIcon icon = index.data(Model::FileIconRole).value<QIcon>();
    if (!icon.isNull())
        icon.paint(painter, rect, Qt::AlignCenter, QIcon::Normal, QIcon::Off);
}

void KTavDesktopSearchListDelegate::paintTitle(QPainter *painter, const QStyleOptionViewItem &option, const QRect &rect,
                                               const QModelIndex &index) const
{
    if (rect.isEmpty())
        return;
    painter->setFont(option.font);
    const QFontMetrics &metrics = option.fontMetrics;
    const QString text = metrics.elidedText(index.data(Model::FileNameRole).toString(), Qt::ElideMiddle, rect.width());
    // The marks are worked out on the elided text, as their indexes must fit the characters drawn.
    // A word cut by the ellipsis is therefore not marked.
    const QVector<bool> marks = keywordMarks(text, KTavdesktopSearchCtrl::instance()->keyword());
    const int alignment = Qt::AlignLeft | Qt::AlignVCenter;
    drawShadowText(painter, rect, text, alignment);

    // Each run of equally marked characters is drawn as one text from where the whole text puts
    // it, so that the letters sit on their shadow and keep the font the whole text gets.
    painter->setBrush(Qt::NoBrush);
    // "report.txt" with the keyword "port" is drawn as "re", "port" and ".txt". As end begins one
    // past start, each round consumes at least one character.
    for (int start = 0; start < text.size();) {
        int end = start + 1;
        while (end < text.size() && marks.at(end) == marks.at(start))
            ++end;
        QRect runRect = rect;
        runRect.setLeft(rect.left() + metrics.horizontalAdvance(text.left(start)));
        painter->setPen(marks.at(start) ? QColor(230, 235, 69) : QColor(Qt::white));
        painter->drawText(runRect, alignment, text.mid(start, end - start));
        start = end;
    }
}

void KTavDesktopSearchListDelegate::paintPath(QPainter *painter, const QStyleOptionViewItem &option, const QRect &rect,
                                              const QModelIndex &index) const
{
    if (rect.isEmpty())
        return;
    // A tag, when the row has one, is shown in place of the folder.
    QString text = index.data(Model::TagRole).toString();
    if (text.isEmpty())
        text = index.data(Model::FolderRole).toString();
    paintPartText(painter, rect, option.fontMetrics.elidedText(text, Qt::ElideMiddle, rect.width()),
                  Qt::AlignLeft | Qt::AlignVCenter);
}

void KTavDesktopSearchListDelegate::paintFolderIcon(QPainter *painter, const QStyleOptionViewItem &option,
                                                    const QRect &rect, const QModelIndex &index) const
{
    if (rect.isEmpty())
        return;
    QIcon icon;
    // The model keeps one hover point for all rows, so it says something about this row only while
    // the row is under the pointer. Point and rectangle are both in viewport coordinates and
    // compare directly.
    if (option.state & QStyle::State_MouseOver) {
        const QPoint hover = index.data(Model::HoverPointRole).toPoint();
        icon = index.data(rect.contains(hover) ? Model::FolderIconHoverRole : Model::FolderIconRole).value<QIcon>();
    } else if (option.state & QStyle::State_Selected) {
        icon = index.data(Model::FolderIconRole).value<QIcon>();
    } else {
        return;
    }
    icon.paint(painter, rect, Qt::AlignCenter, QIcon::Normal, QIcon::Off);
}

void KTavDesktopSearchListDelegate::paintDate(QPainter *painter, const QRect &rect, const QModelIndex &index) const
{
    if (rect.isEmpty())
        return;
    paintPartText(painter, rect, index.data(Model::DateRole).toString(), Qt::AlignCenter);
}

void KTavDesktopSearchListDelegate::paintSize(QPainter *painter, const QRect &rect, const QModelIndex &index) const
{
    if (rect.isEmpty())
        return;
    paintPartText(painter, rect, index.data(Model::SizeRole).toString(), Qt::AlignRight | Qt::AlignVCenter);
}

void KTavDesktopSearchListDelegate::paintPartText(QPainter *painter, const QRect &rect, const QString &text,
                                                  int alignment) const
{
    painter->setFont(partFont());
    painter->setRenderHint(QPainter::Antialiasing, true);
    drawShadowText(painter, rect, text, alignment);
    // drawShadowText leaves its dark pen set, so the text pen has to be chosen after it.
    painter->setPen(whiteAt(204));
    painter->drawText(rect, alignment, text);
}

// Has to run before the text it belongs to, or the shadow would lie on top of the letters.
void KTavDesktopSearchListDelegate::drawShadowText(QPainter *painter, const QRect &rect, const QString &text,
                                                   int alignment) const
{
    painter->setPen(QColor(0, 0, 0, 153));
    painter->drawText(rect.translated(0, scaledPixels(1)), alignment, text);
}

// This and the other has methods test one bit of the model's mask. sizeHint and layoutItemRects
// both ask them, so an override affects hint and layout together.
bool KTavDesktopSearchListDelegate::hasIcon(const QModelIndex &index) const
{
    return index.data(Model::PartMaskRole).toInt() & Model::IconPart;
}

bool KTavDesktopSearchListDelegate::hasTitle(const QModelIndex &index) const
{
    return index.data(Model::PartMaskRole).toInt() & Model::TitlePart;
}

bool KTavDesktopSearchListDelegate::hasPath(const QModelIndex &index) const
{
    return index.data(Model::PartMaskRole).toInt() & Model::PathPart;
}

bool KTavDesktopSearchListDelegate::hasFolderIcon(const QModelIndex &index) const
{
    return index.data(Model::PartMaskRole).toInt() & Model::FolderIconPart;
}

bool KTavDesktopSearchListDelegate::hasDate(const QModelIndex &index) const
{
    return index.data(Model::PartMaskRole).toInt() & Model::DatePart;
}

bool KTavDesktopSearchListDelegate::hasSize(const QModelIndex &index) const
{
    return index.data(Model::PartMaskRole).toInt() & Model::SizePart;
}

// At scale 1 this leaves 44 - 20 = 24 of the row height, just the height of the icons.
QMargins KTavDesktopSearchListDelegate::itemMargins() const
{
    return dpiScaledMargins(16, 10, 16, 10);
}

bool KTavDesktopSearchListDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view,
                                              const QStyleOptionViewItem &option, const QModelIndex &index)
{
    if (!index.isValid())
        return true;
    ItemRects rects;
    // Takes the row rectangle from visualRect, as the view's mousePressEvent does, so the tip and
    // the click share one target area.
    QAbstractItemView *rowView = this->view ? this->view : view;
    layoutItemRects(rowView ? rowView->visualRect(index) : option.rect, index, rects);
    if (rects.folderIcon.contains(event->pos())) {
        QToolTip::showText(event->globalPos(), tr("open file folder"));
        return true;
    }
    // Elsewhere on the row the base class shows the ToolTipRole text, which the model joins from
    // folder and file name.
    return QAbstractItemDelegate::helpEvent(event, view, option, index);
}
