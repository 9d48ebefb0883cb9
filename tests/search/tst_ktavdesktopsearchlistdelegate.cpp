// The result item painter: its part layout, the marking of the keyword's words, and the look of a
// row in its states, checked on painted pixels.

#include "search/ktavdesktopsearchctrl.h"
#include "search/ktavdesktopsearchlistdelegate.h"
#include "search/ktavdesktopsearchlistmodel.h"
#include "search/ktavdesktopsearchlistview.h"

#include <corvane/klitestyle.h>

#include <QHelpEvent>
#include <QPainter>
#include <QResource>
#include <QToolTip>
#include <QtTest>

namespace {

using Model = KTavDesktopSearchListModel;
using Rects = KTavDesktopSearchListDelegate::ItemRects;

const QColor windowColour(22, 35, 52); // the page's dark blue over a blurred desktop

// Writes one character for each flag, so that a failed compare prints the whole pattern and shows
// which letter differs.
QString markText(const QVector<bool> &marks)
{
    QString text;
    for (bool mark : marks)
        text += mark ? QLatin1Char('^') : QLatin1Char('.');
    return text;
}

// Asks for strong red and green with weak blue. White text fails on its blue and the page colour
// on its red. Letter edges blended far into the background fail as well, so the tests ask for a
// handful of such pixels and not for an exact number.
bool isMarkYellow(QRgb pixel)
{
    return qRed(pixel) > 150 && qGreen(pixel) > 150 && qBlue(pixel) < 110;
}

// Counts the pixels of the area that pass the test. bottom() and right() are the last row and
// column inside a QRect, hence the <= in both loops. An empty area gives 0. The area must lie
// inside the image, since pixel() is called without a range check here.
int count(const QImage &image, const QRect &area, bool (*test)(QRgb))
{
    int found = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            found += test(image.pixel(x, y)) ? 1 : 0;
    return found;
}

// The bare page colour comes to a grey of (22 * 11 + 35 * 16 + 52 * 5) / 32 = 33 and white text to
// 255, so 120 tells text from an unlit row. The 0.0.0 shadow is darker still and is not counted.
bool isLight(QRgb pixel)
{
    return qGray(pixel) > 120;
}

} // namespace

// The model, view and delegate are built once and shared by the tests, while init() empties the
// model before each of them. The keyword lives in the controller singleton and is not reset, so
// the one set by a test still holds in the tests after it.
class TestSearchListDelegate : public QObject
{
    Q_OBJECT

private:
    KTavDesktopSearchListModel *model = nullptr;
    // Has no parent, so cleanupTestCase() has to delete it.
    KTavDesktopSearchListView *view = nullptr;
    KTavDesktopSearchListDelegate *delegate = nullptr;

    // Appends a row and returns its index. The model takes over the item. The index is good only
    // until the next clear(), so each test adds its own rows.
    QModelIndex addRow(const QString &name, const QString &folder = QStringLiteral("/home/user/Documents/"),
                       const QString &tag = QString())
    {
        auto *item = new QStandardItem;
        item->setData(name, Model::FileNameRole);
        item->setData(folder, Model::FolderRole);
        // A null tag leaves the role unset, so the row looks like one that never had a tag.
        if (!tag.isNull())
            item->setData(tag, Model::TagRole);
        item->setData(QStringLiteral("2026/12/01 09:30"), Model::DateRole);
        item->setData(QStringLiteral("12.50KB"), Model::SizeRole);
        item->setData(false, Model::CloudRowRole);
        model->appendRow(item);
        return model->index(model->rowCount() - 1, 0);
    }

    // Builds by hand what a view would pass to the delegate, so a test can ask for any state
    // without moving a pointer or selecting a row.
    QStyleOptionViewItem option(QStyle::State state, const QRect &rect = QRect(0, 0, 638, 46)) const
    {
        QStyleOptionViewItem option;
        // Has to come first: initFrom() fills in the rectangle, state and font metrics of the
        // whole widget, and the lines below replace them with those of the row.
        option.initFrom(view);
        option.rect = rect;
        // The state from initFrom() is overwritten here, so the enabled flag has to be added
        // again.
        option.state = state | QStyle::State_Enabled;
        option.font = view->font();
        option.fontMetrics = QFontMetrics(option.font);
        return option;
    }

    // Paints one row straight through the delegate onto a known opaque colour. The image has the
    // size of the default rectangle in option() and layout(), so the rectangles from layout() can
    // be used as pixel positions in it.
    QImage paintRow(const QModelIndex &index, QStyle::State state) const
    {
        QImage image(638, 46, QImage::Format_ARGB32);
        image.fill(windowColour);
        QPainter painter(&image);
        delegate->paint(&painter, option(state), index);
        return image;
    }

    // Asks the delegate for the part rectangles without painting. They are relative to the given
    // rectangle's place, so a test with a shown view passes the visual rectangle to get viewport
    // positions.
    Rects layout(const QModelIndex &index, const QRect &rect = QRect(0, 0, 638, 46)) const
    {
        Rects rects;
        delegate->layoutItemRects(rect, index, rects);
        return rects;
    }

    // The delegate is never handed a keyword by these tests, so it is set through the controller.
    // A failed compare leaves only this helper: the failure is recorded, but the calling test runs
    // on.
    void setKeyword(const QString &keyword)
    {
        KTavdesktopSearchCtrl::instance()->onStartSearch(keyword, false);
        QCOMPARE(KTavdesktopSearchCtrl::instance()->keyword(), keyword);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Registered before anything paints, because the expected folder icons are read from
        // ":/icon/".
        QVERIFY(QResource::registerResource(QStringLiteral(KTAV_RESOURCE_FILE)));
        // Set on the application before the view is created, so the view starts with this font.
        // The expected images are drawn with the same family and pixel size, and any difference
        // would break the exact compares.
        QFont font(QStringLiteral("Microsoft YaHei UI"));
        font.setPixelSize(12);
        QApplication::setFont(font);
        model = new KTavDesktopSearchListModel(this);
        view = new KTavDesktopSearchListView;
        view->resize(638, 300);
        delegate = new KTavDesktopSearchListDelegate(view, view);
        view->setSearchModel(model);
        view->setSearchDelegate(delegate);
    }

    void cleanupTestCase() { delete view; }

    // Runs before each test and each data row. It takes back the factor of 1.5 that
    // layoutAtScaleOneAndAHalf() leaves behind, and makes the next added row number 0.
    void init()
    {
        KLiteStyle::setScaleFactorSeam(0);
        model->clear();
    }

    void keywordMarks_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<QString>("marks");
        // "ab" is found at 0 and again at 2, and the two hits join into one run of four marks.
        QTest::newRow("touching occurrences") << "abab.docx"
                                              << "ab"
                                              << "^^^^.....";
        QTest::newRow("case ignored") << "abab.docx"
                                      << "AB"
                                      << "^^^^.....";
        // Searching backwards finds "aa" at 1 and leaves a lone "a" at 0, which is no hit.
        // Searching forwards would mark 0 and 1 instead.
        QTest::newRow("overlap found from the end") << "aaa.txt"
                                                    << "aa"
                                                    << ".^^....";
        // Each word is looked up by itself: "a" at 0 and 5, "b" at 1, 4 and 6.
        QTest::newRow("two words, every occurrence") << "abc.bab"
                                                     << "a b"
                                                     << "^^..^^^";
        QTest::newRow("two blanks as one") << "abc.bab"
                                           << "a  b"
                                           << "^^..^^^";
        // The blanks only separate words. Taken literally, " c " would not be found in this name
        // at all.
        QTest::newRow("leading and trailing blanks") << "abc.bab"
                                                     << " c "
                                                     << "..^....";
        QTest::newRow("empty keyword") << "abc"
                                       << ""
                                       << "...";
        QTest::newRow("no hit") << "abc"
                                << "zz"
                                << "...";
        QTest::newRow("word longer than text") << "ab"
                                               << "abc"
                                               << "..";
        // There is one flag for each QChar, not for each byte: four Chinese characters and five of
        // the extension give nine flags.
        QTest::newRow("chinese") << "季度报告.docx"
                                 << "报告"
                                 << "..^^.....";
        QTest::newRow("whole name") << "Report"
                                    << "report"
                                    << "^^^^^^";
    }

    // The leading :: is needed in the call below, because this slot has the same name as the
    // function under test and would hide it.
    void keywordMarks()
    {
        QFETCH(QString, text);
        QFETCH(QString, keyword);
        QFETCH(QString, marks);
        QCOMPARE(markText(::keywordMarks(text, keyword)), marks);
    }

    // Pins the exact places in a row of 638 by 46. A QRect made from two points includes both, so
    // an icon from 16 to 39 is 24 wide.
    void layoutAtScaleOne()
    {
        const Rects rects = layout(addRow(QStringLiteral("a.txt")));
        QCOMPARE(rects.mainLine, QRect(0, 0, 638, 44));
        QCOMPARE(rects.icon, QRect(QPoint(16, 10), QPoint(39, 33)));
        // The title is 160 wide but 16 high, one more than the other texts, which run from 14 to
        // 28 and are 15 high.
        QCOMPARE(rects.title, QRect(QPoint(44, 14), QPoint(203, 29)));
        QCOMPARE(rects.size, QRect(QPoint(553, 14), QPoint(620, 28)));
        QCOMPARE(rects.date, QRect(QPoint(400, 14), QPoint(534, 28)));
        // Centred on the band the way a rectangle's centre is moved.
        QCOMPARE(rects.folderIcon, QRect(QPoint(372, 10), QPoint(395, 33)));
        // The path gets what is left between its neighbours: 140 pixels here, though 146 are
        // counted for it in the size hint below.
        QCOMPARE(rects.path, QRect(QPoint(228, 14), QPoint(367, 28)));
        // The width is the sum of the six part widths, 24 + 160 + 146 + 24 + 135 + 68 = 557,
        // without the gaps between them. The height is the 44 of the main line plus 2.
        QCOMPARE(delegate->sizeHint(option(QStyle::State_None), model->index(0, 0)), QSize(557, 46));
    }

    // The row is one and a half times 638 by 46. The delegate is built under the new factor, while
    // the shared model dates from before it and must still report scaled part sizes.
    void layoutAtScaleOneAndAHalf()
    {
        KLiteStyle::setScaleFactorSeam(1.5);
        KTavDesktopSearchListDelegate scaled(nullptr, view);
        const QModelIndex index = addRow(QStringLiteral("a.txt"));
        Rects rects;
        scaled.layoutItemRects(QRect(0, 0, 957, 69), index, rects);
        // Parts never overlap and keep their order from left to right.
        QVERIFY(rects.icon.right() < rects.title.left());
        QVERIFY(rects.title.right() < rects.path.left());
        QVERIFY(rects.path.right() < rects.folderIcon.left());
        QVERIFY(rects.folderIcon.right() < rects.date.left());
        QVERIFY(rects.date.right() < rects.size.left());
        // The main line ends a scaled pixel inside the row height: 65 high, the band 35.
        QCOMPARE(rects.icon.size(), QSize(36, 35));
        // 15 * 1.5 is cut to 22, and the extra pixel of the title makes it 23.
        QCOMPARE(rects.title.size(), QSize(240, 23));
        // The same margin as at scale one, where the size ends at 638 - 1 - 16 - 1 = 620. Only the
        // 16 is scaled, to 24.
        QCOMPARE(rects.size.right(), 957 - 1 - 24 - 1);
        // The part widths are scaled and cut one by one before they are added: 36 + 240 + 219 + 36
        // + 202 + 102 = 835. Scaling the sum 557 gives the same 835 here only because a single
        // part, 135, loses a half.
        QCOMPARE(scaled.sizeHint(option(QStyle::State_None), index), QSize(835, 66 + 3));
    }

    // Uses a plain QStandardItemModel, which knows none of the part roles. The item's own text "x"
    // must not bring any part to life.
    void partsWithoutFlagsAreEmpty()
    {
        // A row without part flags lays out nothing.
        QStandardItemModel plain;
        plain.appendRow(new QStandardItem(QStringLiteral("x")));
        const Rects none = layout(plain.index(0, 0));
        QVERIFY(none.icon.isEmpty() && none.title.isEmpty() && none.path.isEmpty());
        QVERIFY(none.folderIcon.isEmpty() && none.date.isEmpty() && none.size.isEmpty());
        // Without parts the width is 0, and the 2 pixels added for an ordinary row are left out.
        QCOMPARE(delegate->sizeHint(option(QStyle::State_None), plain.index(0, 0)), QSize(0, 44));
    }

    void backgroundOfTheRowStates_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("alpha");
        QTest::newRow("plain") << int(QStyle::State_None) << 0;
        QTest::newRow("hovered") << int(QStyle::State_MouseOver) << 26;
        QTest::newRow("selected") << int(QStyle::State_Selected) << 51;
        // The two effects add up: 26 + 51 = 77.
        QTest::newRow("selected and hovered") << int(QStyle::State_Selected | QStyle::State_MouseOver) << 77;
    }

    void backgroundOfTheRowStates()
    {
        QFETCH(int, state);
        QFETCH(int, alpha);
        const QImage image = paintRow(addRow(QStringLiteral("a.txt")), QStyle::State(state));
        // White laid over one channel of the page colour. For the selected row, red 22 becomes 22
        // + 233 * 51 / 255 = 68.6, so 69 is expected.
        const auto over = [alpha](int channel) {
            return qRound(channel + (255 - channel) * alpha / 255.0);
        };
        // Inside the row, away from every part; the outermost pixel is left out.
        const QRgb inside = image.pixel(8, 40);
        // One step of difference is allowed, because the painter may round its blend differently
        // from this formula.
        QVERIFY(qAbs(qRed(inside) - over(windowColour.red())) <= 1);
        QVERIFY(qAbs(qBlue(inside) - over(windowColour.blue())) <= 1);
        // The background stops short of the border, so these edge pixels keep the page colour in
        // every state tried.
        QCOMPARE(image.pixel(0, 40), windowColour.rgb());
        QCOMPARE(image.pixel(637, 0), windowColour.rgb());
    }

    void folderIconOfTheRowStates_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("pointerOnIcon");
        QTest::addColumn<QString>("icon");
        QTest::newRow("plain") << int(QStyle::State_None) << false << "";
        QTest::newRow("hovered") << int(QStyle::State_MouseOver) << false << "icon_mask_min";
        QTest::newRow("pointer on the icon") << int(QStyle::State_MouseOver) << true << "icon_mask";
        // The pointer is on the icon as in the case before, but the row is not marked as hovered.
        // The position alone must not bring up the other icon.
        QTest::newRow("selected") << int(QStyle::State_Selected) << true << "icon_mask_min";
    }

    // Paints the row, cuts out the icon's area and compares it pixel by pixel with the icon
    // painted alone.
    void folderIconOfTheRowStates()
    {
        QFETCH(int, state);
        QFETCH(bool, pointerOnIcon);
        QFETCH(QString, icon);
        const QModelIndex index = addRow(QStringLiteral("a.txt"));
        const Rects rects = layout(index);
        // The style option carries no pointer position, so the delegate can learn it only from the
        // model. It has to be set before painting. The point (100, 20) lies on the title.
        model->setHoverPosition(index, pointerOnIcon ? rects.folderIcon.center() : QPoint(100, 20));
        const QImage row = paintRow(index, QStyle::State(state));
        const QRect area = rects.folderIcon;
        const QImage painted = row.copy(area);

        // What the icon alone paints on the state's background.
        QImage iconOnly(area.size(), QImage::Format_ARGB32);
        // Takes the background from the painted row itself, so that the half transparent icon
        // edges blend with exactly the same colour.
        iconOnly.fill(row.pixel(8, 40));
        if (!icon.isEmpty()) {
            // The painter lives only in this block, so it has let go of the image before the
            // compare.
            QPainter painter(&iconOnly);
            QIcon(QStringLiteral(":/icon/%1.png").arg(icon))
                .paint(&painter, iconOnly.rect(), Qt::AlignCenter, QIcon::Normal, QIcon::Off);
        }
        QCOMPARE(painted, iconOnly);
    }

    // Cuts the title into slices by share of its width, as the letters of this font are not
    // equally wide. Of the 17 characters, 0 to 3 are "plan", 5 to 7 "and", and 9 to 12 "PLAN". The
    // limits are approximate, which is enough for counting.
    void titleMarksEveryOccurrenceInYellow()
    {
        setKeyword(QStringLiteral("plan"));
        const QModelIndex index = addRow(QStringLiteral("plan and PLAN.txt"));
        const Rects rects = layout(index);
        const QImage image = paintRow(index, QStyle::State_None);
        const QRect title = rects.title;
        const int width = view->fontMetrics().horizontalAdvance(QStringLiteral("plan and PLAN.txt"));
        const QRect first(title.left(), title.top(), width / 4, title.height());
        const QRect middle(title.left() + width * 5 / 17, title.top(), width * 3 / 17, title.height());
        const QRect last(title.left() + width * 9 / 17, title.top(), width * 4 / 17, title.height());
        QVERIFY(count(image, first, isMarkYellow) > 5);
        QCOMPARE(count(image, middle, isMarkYellow), 0); // " and "
        QVERIFY(count(image, last, isMarkYellow) > 5);
        // Nothing else in the row is yellow.
        QCOMPARE(count(image, rects.path, isMarkYellow), 0);
        QCOMPARE(count(image, rects.date, isMarkYellow), 0);

        // The same row is painted again without touching the model, so the marks must follow the
        // keyword in force at painting time.
        setKeyword(QStringLiteral("zz"));
        QCOMPARE(count(paintRow(index, QStyle::State_None), title, isMarkYellow), 0);
    }

    // Draws the expected title with two plain drawText() calls and compares every pixel. The
    // keyword must not occur in the name, otherwise the marks would spoil the compare.
    void unmarkedTitleIsTheWholeTextOverItsShadow()
    {
        // Letters keep the glyphs and places the whole text gives them, ellipsis and kerning included.
        setKeyword(QStringLiteral("zz"));
        const QString name = QStringLiteral("AVATAR Tyrol office 季度 and a very long tail of the name.docx");
        const QModelIndex index = addRow(name);
        const Rects rects = layout(index);
        const QImage image = paintRow(index, QStyle::State_None);
        const QString shown = view->fontMetrics().elidedText(name, Qt::ElideMiddle, rects.title.width());
        // Makes sure that the name really is too wide. A name that fits would leave the ellipsis
        // untested.
        QVERIFY(shown.contains(QChar(0x2026)));

        QImage expected(image.size(), QImage::Format_ARGB32);
        expected.fill(windowColour);
        QPainter painter(&expected);
        painter.setFont(view->font());
        // The shadow goes first, one pixel lower, so that the white text covers it where they
        // overlap.
        painter.setPen(QColor(0, 0, 0, 153));
        painter.drawText(rects.title.translated(0, 1), Qt::AlignLeft | Qt::AlignVCenter, shown);
        painter.setPen(Qt::white);
        painter.drawText(rects.title, Qt::AlignLeft | Qt::AlignVCenter, shown);
        painter.end();
        // One row taller than the title, to take in the lowest line of the shadow.
        const QRect area = rects.title.adjusted(0, 0, 0, 1);
        QCOMPARE(image.copy(area), expected.copy(area));
    }

    // The name is cut in its middle, so "middle" falls out of the shown text while the "txt" at
    // its end stays.
    void elidedLettersAreNotMarked()
    {
        const QString name = QStringLiteral("aaaaaaaaaaaaaaaaaaaa-middle-zzzzzzzzzzzzzzzzzzzzzzzzzzzzzz.txt");
        const QModelIndex index = addRow(name);
        const Rects rects = layout(index);
        // Without this the name could fit and nothing would be cut.
        QVERIFY(view->fontMetrics().horizontalAdvance(name) > rects.title.width());
        setKeyword(QStringLiteral("middle"));
        QCOMPARE(count(paintRow(index, QStyle::State_None), rects.title, isMarkYellow), 0);
        setKeyword(QStringLiteral("txt"));
        QVERIFY(count(paintRow(index, QStyle::State_None), rects.title, isMarkYellow) > 5);
        // The title stays inside its part.
        const QImage image = paintRow(index, QStyle::State_None);
        // Looks at the gap between title and path over the full row height: from 204 to 227, which
        // is 228 - 203 - 1 = 24 columns.
        QCOMPARE(
            count(image, QRect(rects.title.right() + 1, 0, rects.path.left() - rects.title.right() - 1, 46), isLight),
            0);
    }

    void folderTextOverItsShadow_data()
    {
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("shown");
        QTest::newRow("folder") << QString() << "/home/user/Documents/";
        // A row with a tag shows the tag in the place of its folder, though the folder is still
        // set.
        QTest::newRow("cloud tag") << QStringLiteral("云端备份") << QStringLiteral("云端备份");
    }

    void folderTextOverItsShadow()
    {
        QFETCH(QString, tag);
        QFETCH(QString, shown);
        const QModelIndex index = addRow(QStringLiteral("a.txt"), QStringLiteral("/home/user/Documents/"), tag);
        const Rects rects = layout(index);
        const QImage image = paintRow(index, QStyle::State_None);

        // The text in white at alpha 204 over the same text in black at alpha 153, a pixel lower.
        QImage expected(image.size(), QImage::Format_ARGB32);
        expected.fill(windowColour);
        QPainter painter(&expected);
        QFont font(QStringLiteral("Microsoft YaHei UI"));
        font.setPixelSize(12);
        painter.setFont(font);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QColor(0, 0, 0, 153));
        painter.drawText(rects.path.translated(0, 1), Qt::AlignLeft | Qt::AlignVCenter, shown);
        painter.setPen(QColor(255, 255, 255, 204));
        painter.drawText(rects.path, Qt::AlignLeft | Qt::AlignVCenter, shown);
        painter.end();
        const QRect area = rects.path.adjusted(0, 0, 0, 1);
        QCOMPARE(image.copy(area), expected.copy(area));
        // Two pictures without any text would be equal too, so this proves that something was
        // written.
        QVERIFY(count(image, area, isLight) > 10);
    }

    // Works on the shown view, so that the row has a real visual rectangle and the points can be
    // mapped to the screen for the help events.
    void tooltipOnlyOverTheFolderIcon()
    {
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view));
        const QModelIndex index = addRow(QStringLiteral("a.txt"), QStringLiteral("/home/user/"));
        const Rects rects = layout(index, view->visualRect(index));
        const QPoint onIcon = rects.folderIcon.center();
        QHelpEvent overIcon(QEvent::ToolTip, onIcon, view->viewport()->mapToGlobal(onIcon));
        QVERIFY(delegate->helpEvent(&overIcon, view, option(QStyle::State_None, view->visualRect(index)), index));
        QTRY_COMPARE(QToolTip::text(), QStringLiteral("open file folder"));
        QToolTip::hideText();
        // Hiding takes effect after a short delay. Waiting for it keeps the old tip from mixing
        // with the next one.
        QTRY_VERIFY(QToolTip::text().isEmpty());

        // Elsewhere the row's own tool tip: folder and name.
        const QPoint onTitle = rects.title.center();
        QHelpEvent overTitle(QEvent::ToolTip, onTitle, view->viewport()->mapToGlobal(onTitle));
        QVERIFY(delegate->helpEvent(&overTitle, view, option(QStyle::State_None, view->visualRect(index)), index));
        QTRY_COMPARE(QToolTip::text(), QStringLiteral("/home/user/a.txt"));
        QToolTip::hideText();
        // An invalid index must be answered with true as well.
        QVERIFY(delegate->helpEvent(&overTitle, view, option(QStyle::State_None), QModelIndex()));
        view->hide();
    }
};

QTEST_MAIN(TestSearchListDelegate)

#include "tst_ktavdesktopsearchlistdelegate.moc"
