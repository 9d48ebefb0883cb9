/*
 * Checks how the search history is loaded, reordered, shown as keyword buttons, cleared and
 * written back, and how the flow layout places such buttons. Tests prepare the "searchRecord"
 * settings group, act through the shared KSearchRecordHelper or the widgets, and compare lists in
 * memory, in the settings or in the file on disk. The helper lives in an application property and
 * loads the group once, so stored records must be written before its first use in a test. init()
 * therefore discards the helper and empties the group before each test.
 */
#include "searchtestapplication.h"

#include "search/kflowlayout.h"
#include "search/ksearchrecordhelper.h"
#include "search/ksearchstatemanager.h"
#include "search/ktavdesktoprecorditem.h"
#include "search/ktavdesktopsearchcontentwidget.h"
#include "search/ktavdesktopsearchrecordwidget.h"
#include "search/ktavsearchlineedit.h"
#include "utility/ktavdesktopsettings.h"

#include <corvane/klitestyle.h>

#include <QPainter>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QWidgetItem>

#include <algorithm>

namespace {

// The helper is found and discarded through this application property, so the name has to match
// the one the helper is registered under.
const char helperProperty[] = "__KTavDesktopSearchHelper__";

// Drops the process's helper, so that the next one loads the settings afresh.
void forgetHelper()
{
    if (QObject *old = qApp->property(helperProperty).value<QObject *>())
        delete old;
    // An invalid QVariant removes the dynamic property, so no pointer to the deleted helper stays
    // behind.
    qApp->setProperty(helperProperty, QVariant());
}

// Replaces the whole group: removing it first keeps numbers from an earlier call from surviving
// beside the new ones. An empty map leaves an empty group.
void storeRecords(const QMap<QString, QString> &values)
{
    KTavDesktopSettings settings;
    settings.remove(QStringLiteral("searchRecord"));
    settings.beginGroup(QStringLiteral("searchRecord"));
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        settings.setValue(it.key(), it.value());
}

// Returns the group as lines such as "1=a", in number order. Asking for each number in turn avoids
// the text order of keys, in which 10 comes before 2.
QStringList storedGroup()
{
    KTavDesktopSettings settings;
    settings.beginGroup(QStringLiteral("searchRecord"));
    QStringList lines;
    // Looking up to 30, twice the fifteen that are kept, makes surplus records show up as extra
    // lines.
    for (int i = 1; i <= 30; ++i) {
        const QVariant value = settings.value(QString::number(i));
        if (value.isValid())
            lines << QString::number(i) + QLatin1Char('=') + value.toString();
    }
    // A key outside 1 to 30, such as "x", makes the counts differ. The marker line then fails the
    // caller's comparison.
    if (settings.childKeys().size() != lines.size())
        lines << QStringLiteral("<unexpected keys>");
    return lines;
}

// The history as the settings file on disk holds it, which is what a process killed now leaves.
QStringList groupOnDisk()
{
    // The file is read as plain text, because a settings object in this process could also return
    // values not yet written to disk.
    QFile file(KTavDesktopSettings().fileName());
    // A file that cannot be opened gives the same empty list as an empty history.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines;
    const QStringList all = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    for (const QString &line : all) {
        // The searched prefix is 13 characters long, hence the 13 below: searchRecord\1=a becomes
        // 1=a.
        const int at = line.indexOf(QLatin1String("searchRecord\\"));
        if (at >= 0)
            lines << line.mid(at + 13);
    }
    return lines;
}

// Both ends are included: numbered(1, 3) gives k1, k2, k3.
QStringList numbered(int first, int last)
{
    QStringList list;
    for (int i = first; i <= last; ++i)
        list << QStringLiteral("k%1").arg(i);
    return list;
}

// A button of a fixed size for placement tests.
class FixedItem : public QWidgetItem
{
public:
    // The layout item refers to the widget without owning it, so the tests can put the widgets on
    // the stack.
    FixedItem(QWidget *widget, QSize size)
        : QWidgetItem(widget)
        , size(size)
    {
    }
    QSize sizeHint() const override { return size; }
    QSize minimumSize() const override { return size; }

private:
    // Returned as both preferred and minimum size, so placement does not depend on fonts or style.
    QSize size;
};

} // namespace

class TestSearchHistory : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs before every test function and every data row. The helper goes first, so that the next
    // one made loads the emptied group. The state is set to something other than 0 because the
    // clearing test expects a change to 0.
    void init()
    {
        forgetHelper();
        storeRecords({});
        KSearchStateManager::instance()->setState(0x1000);
    }

    void loadsByKeyNumber_data()
    {
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<QStringList>("expected");
        QStringList keys;
        // Keys run from 12 down to 1 and the reversed values from k12 down to k1, so key n holds
        // kn. Sorting keys as text would load k1, k10, k11, k12, k2 and fail.
        for (int i = 12; i >= 1; --i)
            keys << QString::number(i);
        QStringList reversed = numbered(1, 12);
        std::reverse(reversed.begin(), reversed.end());
        QTest::newRow("ten after nine") << keys << reversed << numbered(1, 12);
        // Keys 0, 16 and x are left out. The remaining 3=c, 1=a and 2=b load as a, b, c.
        QTest::newRow("only 1 to 15") << QStringList {"3", "16", "1", "0", "2", "x"}
                                      << QStringList {"c", "p", "a", "z", "b", "y"} << QStringList {"a", "b", "c"};
        // The value a is stored under 1 and 3 and keeps the place of the lower number.
        QTest::newRow("first of equal values")
            << QStringList {"1", "2", "3"} << QStringList {"a", "b", "a"} << QStringList {"a", "b"};
        QTest::newRow("Chinese text") << QStringList {"1", "2"} << QStringList {"报告", "Report"}
                                      << QStringList {"报告", "Report"};
    }
    // Writes the row's pairs before the helper exists, then compares what its first load returns.
    void loadsByKeyNumber()
    {
        QFETCH(QStringList, keys);
        QFETCH(QStringList, values);
        QFETCH(QStringList, expected);
        QMap<QString, QString> stored;
        for (int i = 0; i < keys.size(); ++i)
            stored.insert(keys.at(i), values.at(i));
        storeRecords(stored);
        QCOMPARE(KSearchRecordHelper::instance()->records(), expected);
    }

    void loadsOnceAndAddMovesToFront()
    {
        storeRecords({{"1", "a"}, {"2", "b"}, {"3", "c"}});
        KSearchRecordHelper *helper = KSearchRecordHelper::instance();
        QCOMPARE(helper, KSearchRecordHelper::instance());
        QCOMPARE(helper->records(), (QStringList {"a", "b", "c"}));
        // The helper has already loaded, so this change in the settings must not reach its list.
        storeRecords({{"1", "changed"}});
        // Adding c moves it to the front, giving c, a, b. Adding C then makes a new entry, because
        // keywords that differ in case are different records.
        helper->addRecord(QStringLiteral("c"));
        helper->addRecord(QStringLiteral("C"));
        QCOMPARE(helper->records(), (QStringList {"C", "c", "a", "b"}));
    }

    // The list in memory may grow past fifteen; the cut is checked in what is stored after
    // quitting.
    void saveOnQuitKeepsFifteen()
    {
        KSearchRecordHelper *helper = KSearchRecordHelper::instance();
        helper->records();
        for (const QString &keyword : numbered(1, 20))
            helper->addRecord(keyword);
        // The save runs when the event loop ends and the application announces it quits.
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        qApp->exec();
        QStringList expected;
        // The newest keyword comes first, so key i holds k(21 - i): 1=k20 down to 15=k6, while k5
        // to k1 are not stored.
        for (int i = 1; i <= 15; ++i)
            expected << QStringLiteral("%1=k%2").arg(i).arg(21 - i);
        QCOMPARE(storedGroup(), expected);
    }

    void clearedHistorySavesEmptyGroup()
    {
        storeRecords({{"1", "a"}, {"2", "b"}});
        KSearchRecordHelper *helper = KSearchRecordHelper::instance();
        helper->records();
        helper->clearRecords();
        // Calls the quit handler by name and so saves without running an event loop.
        QMetaObject::invokeMethod(helper, "onAppAboutToQuit");
        QCOMPARE(storedGroup(), QStringList());
        // A fresh helper has to load the emptied group, which shows that the old records do not
        // come back.
        forgetHelper();
        QCOMPARE(KSearchRecordHelper::instance()->records(), QStringList());
    }

    // Follows the file through a new search, a repeated one and a clearing, without the
    // application quitting in between. The header takes the typed text and the panel supplies the
    // clear button.
    void historyIsOnDiskRightAfterEachChange()
    {
        storeRecords({{"1", "a"}, {"2", "b"}});
        KTavDesktopSearchContentWidget header;
        KTavDesktopSearchRecordWidget panel;
        header.show();
        QVERIFY(QTest::qWaitForWindowExposed(&header));
        // Building the panel from the stored list changes nothing on disk.
        QCoreApplication::processEvents();
        QCOMPARE(groupOnDisk(), (QStringList {"1=a", "2=b"}));

        QTest::keyClicks(header.searchField(), QStringLiteral("report"));
        QTest::keyClick(header.searchField(), Qt::Key_Return);
        // Events are processed before each look at the file, so that work queued by the key press
        // or click is done.
        QCoreApplication::processEvents();
        QCOMPARE(groupOnDisk(), (QStringList {"1=report", "2=a", "3=b"}));

        // Selecting all makes the typed b replace the old text instead of extending it to
        // "reportb". As b is already third in the history, it has to move to the front and not
        // appear twice.
        QTest::keyClick(header.searchField(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(header.searchField(), QStringLiteral("b"));
        QTest::keyClick(header.searchField(), Qt::Key_Return);
        QCoreApplication::processEvents();
        QCOMPARE(groupOnDisk(), (QStringList {"1=b", "2=report", "3=a"}));

        // findChild() returns the first match. The clearing test below checks that this is the
        // "Clear Records" button and not a keyword button.
        panel.findChild<KTavDesktopFlatButton *>()->click();
        QCoreApplication::processEvents();
        QCOMPARE(groupOnDisk(), QStringList());
    }

    void panelShowsStoredHistoryInOrder()
    {
        storeRecords({{"1", "a"}, {"2", "b"}, {"3", "c"}});
        KTavDesktopSearchRecordWidget panel;
        // Building the panel must show the stored order and also leave the helper's list as it
        // was; adding its records again one by one could reverse it.
        QCOMPARE(panel.shownRecords(), (QList<QString> {"a", "b", "c"}));
        QCOMPARE(KSearchRecordHelper::instance()->records(), (QStringList {"a", "b", "c"}));

        // Recording b again moves it to the front with a new button.
        QPointer<KTavdesktopRecordItem> oldB = panel.itemFor(QStringLiteral("b"));
        // The QPointer becomes null when its button is deleted, so the check below proves that the
        // old button is gone at once, without an event loop.
        panel.onAddSearchRecord(QStringLiteral("b"));
        QCOMPARE(panel.shownRecords(), (QList<QString> {"b", "a", "c"}));
        QVERIFY(oldB.isNull());
        QVERIFY(panel.itemFor(QStringLiteral("b")));
        QCOMPARE(KSearchRecordHelper::instance()->records(), (QStringList {"b", "a", "c"}));

        // B is not the same record as b, so the panel grows from three buttons to four.
        panel.onAddSearchRecord(QStringLiteral("B"));
        QCOMPARE(panel.shownRecords().size(), 4);
    }

    // The sixteenth keyword pushes out the oldest, k1. Counting the child buttons as well shows
    // that the dropped one is deleted and not merely hidden.
    void panelShowsAtMostFifteen()
    {
        KTavDesktopSearchRecordWidget panel;
        for (const QString &keyword : numbered(1, 16))
            panel.onAddSearchRecord(keyword);
        QCOMPARE(panel.shownRecords().size(), 15);
        QCOMPARE(panel.shownRecords().first(), QStringLiteral("k16"));
        QVERIFY(!panel.itemFor(QStringLiteral("k1")));
        QCOMPARE(panel.findChildren<KTavdesktopRecordItem *>().size(), 15);
        // The history list itself is shortened only when it is saved.
        QCOMPARE(KSearchRecordHelper::instance()->records().size(), 16);
    }

    void longKeywordIsElidedAndSearchedWhole()
    {
        KTavDesktopSearchRecordWidget panel;
        const QString keyword = QStringLiteral("a keyword far too long to be shown whole on one small button");
        panel.onAddSearchRecord(keyword);
        KTavdesktopRecordItem *item = panel.itemFor(keyword);
        // U+2026 is the ellipsis that ends the shortened text.
        QVERIFY(item->text().endsWith(QChar(0x2026)));
        QVERIFY(item->text().size() < keyword.size());
        // The signal has to carry the keyword itself; taking it from the button's text would
        // search for the shortened form.
        QSignalSpy picked(&panel, SIGNAL(setRecordToSearch(QString)));
        item->click();
        QCOMPARE(picked.count(), 1);
        QCOMPARE(picked.first().first().toString(), keyword);
    }

    // In Qt a single & in a button's text marks the next letter as an Alt shortcut, and && stands
    // for one &. Both keywords must come through with their characters unchanged and without such
    // a shortcut.
    void ampersandIsShownAndMakesNoShortcut()
    {
        KTavDesktopSearchRecordWidget panel;
        panel.onAddSearchRecord(QStringLiteral("R&D"));
        panel.onAddSearchRecord(QStringLiteral("Q&&A"));
        panel.show();
        // Shortcuts work in the active window, so without this wait the check for no clicks could
        // pass for the wrong reason.
        QVERIFY(QTest::qWaitForWindowActive(&panel));
        QSignalSpy picked(&panel, SIGNAL(setRecordToSearch(QString)));
        for (const QString &keyword : {QStringLiteral("R&D"), QStringLiteral("Q&&A")}) {
            KTavdesktopRecordItem *item = panel.itemFor(keyword);
            QCOMPARE(item->text(), keyword);
            // The width is the full text with each ampersand counted, plus 16 pixels, so no
            // character is dropped or doubled when measuring.
            QCOMPARE(item->width(), item->fontMetrics().horizontalAdvance(keyword) + 16);
        }
        // The keys are the letters after the ampersands and the ampersand itself. Each is sent to
        // the panel and to a button, as either could have the focus.
        for (Qt::Key key : {Qt::Key_D, Qt::Key_A, Qt::Key_Ampersand}) {
            QTest::keyClick(&panel, key, Qt::AltModifier);
            QTest::keyClick(panel.itemFor(QStringLiteral("R&D")), key, Qt::AltModifier);
        }
        // A button triggered by its shortcut is clicked after a short delay, so the count is read
        // only after that click would have arrived.
        QTest::qWait(200);
        QCOMPARE(picked.count(), 0);
        // A click still searches the keyword as typed.
        panel.itemFor(QStringLiteral("R&D"))->click();
        QCOMPARE(picked.count(), 1);
        QCOMPARE(picked.first().first().toString(), QStringLiteral("R&D"));
    }

    // The shadow lies one pixel lower than the text at 100 % and two pixels at 200 %.
    void keywordButtonTextHasShadow_data()
    {
        QTest::addColumn<qreal>("factor");
        QTest::addColumn<int>("drop");
        QTest::newRow("100%") << 1.0 << 1;
        QTest::newRow("200%") << 2.0 << 2;
    }
    // Renders the button once and draws the same text separately at the shadow's place. The second
    // image serves as a mask telling where shadow pixels may and must lie.
    void keywordButtonTextHasShadow()
    {
        QFETCH(qreal, factor);
        QFETCH(int, drop);
        // The painting scales its drop too: the scale stays until the button is drawn.
        KLiteStyle::setScaleFactorSeam(factor);
        // A failing QVERIFY returns from the function early; the guard still resets the scale,
        // which would otherwise leak into later tests.
        const auto restoreScale = qScopeGuard([] { KLiteStyle::setScaleFactorSeam(1.0); });
        KTavdesktopRecordItem item(QStringLiteral("report"), nullptr);
        item.setupLook();
        QImage image(item.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        // Leaving out the window background flag keeps the image transparent where the button
        // itself paints nothing.
        item.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        // Where the shadow's glyphs lie: the shown text centred in the button moved down by the drop.
        QImage glyphs(item.size(), QImage::Format_ARGB32_Premultiplied);
        glyphs.fill(Qt::transparent);
        {
            QPainter painter(&glyphs);
            painter.setFont(item.font());
            painter.setPen(Qt::black);
            painter.drawText(item.rect().adjusted(0, drop, 0, drop), Qt::AlignCenter, item.text());
        }

        // White text over a black shadow at alpha 153, both under the white background at alpha 25.
        int shadowPixels = 0;
        int fullShadowPixels = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                const int coverage = glyphs.pixelColor(x, y).alpha();
                // Picks dark, fairly opaque pixels. The background alone has alpha 25 and the text
                // is white, so neither is taken for shadow.
                if (pixel.alpha() > 120 && qGray(pixel.rgb()) < 80) {
                    ++shadowPixels;
                    QVERIFY2(coverage > 0, qPrintable(QStringLiteral("shadow outside its glyphs at %1,%2").arg(x).arg(y)));
                }
                if (coverage < 255)
                    continue;
                // Wholly in a glyph the shadow is there, under the text or alone; alone, with no
                // white of the text in it, it is black at alpha 153 under the background.
                QVERIFY2(pixel.alpha() >= 160, qPrintable(QStringLiteral("no shadow at %1,%2").arg(x).arg(y)));
                // White at alpha 25 over the black shadow gives a grey of about 25 / 163 * 255 =
                // 39, so the limit of 45 leaves a little room for rounding.
                if (qGray(pixel.rgb()) <= 45) {
                    ++fullShadowPixels;
                    // The expected alpha is 153 + 25 * (1 - 153 / 255) = 163, with one step
                    // allowed for rounding.
                    QVERIFY2(qAbs(pixel.alpha() - 163) <= 1,
                             qPrintable(QStringLiteral("%1,%2: alpha %3").arg(x).arg(y).arg(pixel.alpha())));
                }
            }
        }
        QVERIFY(shadowPixels > 0);
        // At 100 % the strokes are thinner than a pixel: no pixel lies wholly in a glyph there.
        if (factor > 1)
            QVERIFY(fullShadowPixels > 0);
    }

    void clearRecordsEmptiesPanelAndHistory()
    {
        storeRecords({{"1", "a"}, {"2", "b"}});
        KTavDesktopSearchRecordWidget panel;
        // Both spies are set up before the click, because a spy records only what is emitted after
        // its creation.
        QSignalSpy cleared(&panel, SIGNAL(clearRecords()));
        QSignalSpy state(KSearchStateManager::instance(), SIGNAL(StateChange(int)));
        auto *clearButton = panel.findChild<KTavDesktopFlatButton *>();
        // Rules out that findChild() picked a keyword button, whose click would search instead of
        // clear.
        QVERIFY(clearButton && !qobject_cast<KTavdesktopRecordItem *>(clearButton));
        QCOMPARE(clearButton->text(), QStringLiteral("Clear Records"));
        clearButton->click();
        QVERIFY(panel.isEmpty());
        QVERIFY(panel.findChildren<KTavdesktopRecordItem *>().isEmpty());
        QCOMPARE(KSearchRecordHelper::instance()->records(), QStringList());
        QCOMPARE(cleared.count(), 1);
        // The controller answers with the history page.
        QVERIFY(!state.isEmpty());
        // init() set 0x1000, so 0 can only be reached by a change during this test.
        QCOMPARE(KSearchStateManager::instance()->state(), 0);
    }

    void flowLayoutWrapsRows_data()
    {
        QTest::addColumn<int>("areaWidth");
        QTest::addColumn<QList<QPoint>>("positions");
        // Items (newest first) are 50, 40 and 30 wide, 24 high; margins 16/8/16/0, spacing 8.
        QTest::newRow("one row") << 300 << QList<QPoint> {{16, 8}, {74, 8}, {122, 8}};
        // The right edge for items is 140 - 16 = 124. The second ends at 74 + 40 = 114 and fits;
        // the third would end at 122 + 30 = 152 and moves down to y = 8 + 24 + 8 = 40.
        QTest::newRow("wraps the third") << 140 << QList<QPoint> {{16, 8}, {74, 8}, {16, 40}};
        // No item fits between the margins, yet each still gets its own row, and the first stays
        // at y = 8 with no empty row above it.
        QTest::newRow("narrower than one") << 20 << QList<QPoint> {{16, 8}, {16, 40}, {16, 72}};
    }
    void flowLayoutWrapsRows()
    {
        QFETCH(int, areaWidth);
        QFETCH(QList<QPoint>, positions);
        QWidget area;
        area.resize(areaWidth, 116);
        auto *layout = new KFlowLayout(&area, 0, 8, 8);
        layout->setContentsMargins(16, 8, 16, 0);
        QWidget a(&area), b(&area), c(&area);
        // Items are added as c, b, a and expected in the order a, b, c, because the layout puts
        // the newest first.
        layout->addItem(new FixedItem(&c, QSize(30, 24)));
        layout->addItem(new FixedItem(&b, QSize(40, 24)));
        layout->addItem(new FixedItem(&a, QSize(50, 24)));
        QCOMPARE(layout->count(), 3);
        // No event loop runs between adding and checking, so placement must not wait for a layout
        // event.
        QCOMPARE(a.pos(), positions.at(0));
        QCOMPARE(b.pos(), positions.at(1));
        QCOMPARE(c.pos(), positions.at(2));
        // The bottom margin is 0, so the height ends at the last item's lower edge: 8 + 24 = 32
        // for one row and 40 + 24 = 64 for two.
        QCOMPARE(layout->heightForWidth(areaWidth), positions.at(2).y() + 24);
    }

    // Both -1 and count(), one past the last item, must give a null pointer. The count afterwards
    // shows that the failed takeAt() calls removed nothing.
    void flowLayoutIgnoresBadIndexes()
    {
        QWidget area;
        auto *layout = new KFlowLayout(&area, 0, 8, 8);
        QWidget a(&area);
        layout->addItem(new FixedItem(&a, QSize(10, 10)));
        QCOMPARE(layout->itemAt(-1), nullptr);
        QCOMPARE(layout->takeAt(layout->count()), nullptr);
        QCOMPARE(layout->takeAt(-1), nullptr);
        QCOMPARE(layout->count(), 1);
        QVERIFY(layout->itemAt(0));
    }
};

SEARCH_TEST_MAIN(TestSearchHistory)

#include "tst_ksearchhistory.moc"
