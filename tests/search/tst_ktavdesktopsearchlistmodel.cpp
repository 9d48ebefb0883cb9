// The result model: its computed roles, paging counts and hover reports.

#include "search/ktavdesktopsearchlistmodel.h"

#include <corvane/klitestyle.h>

#include <QAbstractItemModelTester>
#include <QIcon>
#include <QListView>
#include <QResource>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Makes an item with a name, a folder and the cloud flag only. The caller owns it until a model
// takes it.
QStandardItem *hit(const QString &folder, const QString &name)
{
    auto *item = new QStandardItem;
    item->setData(name, KTavDesktopSearchListModel::FileNameRole);
    item->setData(folder, KTavDesktopSearchListModel::FolderRole);
    item->setData(false, KTavDesktopSearchListModel::CloudRowRole);
    return item;
}

// The names count from 0, so row 0 of a freshly filled model is "file0.txt".
QList<QStandardItem *> hits(int count)
{
    QList<QStandardItem *> items;
    for (int i = 0; i < count; ++i)
        items << hit(QStringLiteral("/docs/"), QStringLiteral("file%1.txt").arg(i));
    return items;
}

using Range = QPair<int, int>;

} // namespace

// Each test builds its own model, so only the scale factor could leak from one to the next, and
// cleanup() resets it. Many roles are read by their bare numbers, which pins the numbers
// themselves: a renumbered role fails here.
class TestSearchListModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY(QResource::registerResource(QStringLiteral(KTAV_RESOURCE_FILE))); }

    void cleanup() { KLiteStyle::setScaleFactorSeam(0); }

    void newModelFetchesNothing()
    {
        KTavDesktopSearchListModel model(nullptr);
        // Watches the model through its signals and turns any breach of the item model rules into
        // a test failure.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QVERIFY(!model.canFetchMore(QModelIndex()));
        QCOMPARE(model.nextFetchCount(), 0);
        QCOMPARE(model.pageSize(), 50);
        model.appendRows(hits(1));
        QCOMPARE(model.index(0, 0).data(274).toInt(), 1118481);
    }

    void paging_data()
    {
        QTest::addColumn<int>("total");
        QTest::addColumn<int>("loaded");
        QTest::addColumn<bool>("canFetch");
        QTest::addColumn<int>("next");
        // 70 rows are still to come, but a request is held to one page of 50.
        QTest::newRow("second page") << 120 << 50 << true << 50;
        // Only 120 - 100 = 20 rows are left, fewer than a page.
        QTest::newRow("last, short page") << 120 << 100 << true << 20;
        QTest::newRow("all loaded") << 120 << 120 << false << 0;
        // Nothing is loaded yet, so a view may not ask, even though the count already says 7. This
        // keeps a view from requesting the first page a second time.
        QTest::newRow("first page is the controller's") << 7 << 0 << false << 7;
        QTest::newRow("no total") << 0 << 0 << false << 0;
        QTest::newRow("at the cap") << 5000 << 5000 << false << 0;
    }

    // Sets the two counts and checks both answers drawn from them. Where fetching is allowed, the
    // request must go out once and carry the same number that nextFetchCount() gave.
    void paging()
    {
        QFETCH(int, total);
        QFETCH(int, loaded);
        QFETCH(bool, canFetch);
        QFETCH(int, next);
        KTavDesktopSearchListModel model(nullptr);
        QSignalSpy asked(&model, SIGNAL(fetchMoreData(int)));
        model.setTotalCount(total);
        model.setLoadedCount(loaded);
        QCOMPARE(model.canFetchMore(QModelIndex()), canFetch);
        QCOMPARE(model.nextFetchCount(), next);
        if (canFetch) {
            model.fetchMore(QModelIndex());
            QCOMPARE(asked.count(), 1);
            QCOMPARE(asked.at(0).at(0).toInt(), next);
            // Asking changes no count: the controller sets loaded when the page arrives.
            QCOMPARE(model.loadedCount(), loaded);
        }
    }

    // The list is 200 pixels high and has few rows, so its last row shows from the start. Only the
    // loaded count of 0 holds the request back in the first half.
    void viewFetchesAtTheEnd()
    {
        // A view asks for more when its last row shows, never before the first page is applied.
        KTavDesktopSearchListModel model(nullptr);
        QSignalSpy asked(&model, SIGNAL(fetchMoreData(int)));
        QListView view;
        view.resize(300, 200);
        view.setModel(&model);
        model.setTotalCount(120);
        model.appendRows(hits(3));
        view.show();
        // Gives the view time to lay out and, if it were allowed to, to ask.
        QTest::qWait(50);
        QCOMPARE(asked.count(), 0);
        model.setLoadedCount(50);
        // The appended row makes the view check its end again, and with 50 of 120 loaded it may
        // now ask.
        model.appendRows(hits(1));
        // The number of requests is left open: asking changes no count, so the view may ask more
        // than once.
        QTRY_VERIFY(asked.count() > 0);
        QCOMPARE(asked.at(0).at(0).toInt(), 50);
    }

    void tooltipJoinsFolderAndName_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("tooltip");
        // The folder and the name are simply put together. A folder that lacks its closing
        // separator runs into the name.
        QTest::newRow("no separator") << "C:\\Docs"
                                      << "C:\\Docsa.txt";
        QTest::newRow("separator") << "C:\\Docs\\"
                                   << "C:\\Docs\\a.txt";
    }

    void tooltipJoinsFolderAndName()
    {
        QFETCH(QString, folder);
        QFETCH(QString, tooltip);
        KTavDesktopSearchListModel model(nullptr);
        model.appendRows({hit(folder, QStringLiteral("a.txt"))});
        QCOMPARE(model.index(0, 0).data(Qt::ToolTipRole).toString(), tooltip);
    }

    void partSizes_data()
    {
        QTest::addColumn<qreal>("factor");
        QTest::newRow("100%") << 1.0;
        QTest::newRow("150%") << 1.5;
    }

    // The factor is set before the model is built and the row is read.
    void partSizes()
    {
        QFETCH(qreal, factor);
        KLiteStyle::setScaleFactorSeam(factor);
        KTavDesktopSearchListModel model(nullptr);
        model.appendRows(hits(1));
        const QModelIndex row = model.index(0, 0);
        // Fractions are cut, not rounded: at 1.5 a height of 15 becomes 22 and a width of 135
        // becomes 202.
        const auto scaled = [factor](int w, int h) {
            return QSize(int(w * factor), int(h * factor));
        };
        QCOMPARE(row.data(268).toSize(), scaled(24, 24));
        QCOMPARE(row.data(269).toSize(), scaled(160, 15));
        QCOMPARE(row.data(270).toSize(), scaled(146, 15));
        QCOMPARE(row.data(271).toSize(), scaled(24, 24));
        QCOMPARE(row.data(272).toSize(), scaled(135, 15));
        QCOMPARE(row.data(273).toSize(), scaled(68, 15));
        // This one stays a fraction type and is not cut.
        QCOMPARE(row.data(275).toDouble(), 2.0 * factor);
        // No valid colour may come from this role. A role without any value passes too.
        QVERIFY(!row.data(267).value<QColor>().isValid());
        QCOMPARE(row.data(257).toString(), QStringLiteral("file0.txt"));
        // The folder icons of a hovered row, from the resource file.
        QVERIFY(!row.data(282).value<QIcon>().pixmap(24, 24).isNull());
        QVERIFY(!row.data(283).value<QIcon>().pixmap(24, 24).isNull());
    }

    // The model remembers the last hovered row. A move reports one range from the old row to the
    // new one, lower row first, so both get repainted.
    void hoverRepaintsTheRowsBetween()
    {
        KTavDesktopSearchListModel model(nullptr);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.appendRows(hits(10));
        QSignalSpy changed(&model, SIGNAL(dataChanged(QModelIndex, QModelIndex, QVector<int>)));
        // Takes the signal out of the spy as it reads it. The spy being empty afterwards shows
        // that each move sent exactly one. It must not be called when nothing was sent.
        const auto lastRange = [&changed]() {
            const QList<QVariant> arguments = changed.takeLast();
            return Range(arguments.at(0).toModelIndex().row(), arguments.at(1).toModelIndex().row());
        };

        model.setHoverPosition(model.index(3, 0), QPoint(10, 150));
        QCOMPARE(lastRange(), Range(3, 3)); // nothing was hovered before
        model.setHoverPosition(model.index(8, 0), QPoint(10, 380));
        QCOMPARE(lastRange(), Range(3, 8));
        // The position belongs to the whole list: row 0 gives it although row 8 is the hovered
        // one.
        QCOMPARE(model.index(0, 0).data(278).toPoint(), QPoint(10, 380));
        // Moving up must still give the smaller row first, so 8 to 5 is reported as 5 to 8.
        model.setHoverPosition(model.index(5, 0), QPoint(10, 240));
        QCOMPARE(lastRange(), Range(5, 8));
        QVERIFY(changed.isEmpty());

        // Outside the rows nothing changes.
        model.setHoverPosition(QModelIndex(), QPoint(1, 1));
        // With ten rows the last is 9, so index(10, 0) is invalid, just like the empty index
        // above.
        model.setHoverPosition(model.index(10, 0), QPoint(1, 1));
        QVERIFY(changed.isEmpty());
        QCOMPARE(model.index(0, 0).data(278).toPoint(), QPoint(10, 240));

        // Clearing keeps the hovered row.
        model.setTotalCount(10);
        model.setLoadedCount(10);
        model.clearAll();
        QCOMPARE(model.rowCount(), 0);
        QCOMPARE(model.totalCount(), 0);
        QCOMPARE(model.loadedCount(), 0);
        model.appendRows(hits(10));
        // The range starts at 5, the row hovered before the list was cleared.
        model.setHoverPosition(model.index(9, 0), QPoint(10, 420));
        QCOMPARE(lastRange(), Range(5, 9));
    }

    // Row 8 is hovered, then the list shrinks to three rows. The next move, to row 1, would span 1
    // to 8 and has to be cut to 1 to 2, because an index past the end is invalid.
    void hoverAfterShorterListStaysInside()
    {
        KTavDesktopSearchListModel model(nullptr);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.appendRows(hits(10));
        model.setHoverPosition(model.index(8, 0), QPoint(10, 380));
        model.clearAll();
        model.appendRows(hits(3));
        // Created after the rows are in, so it sees only the hover report.
        QSignalSpy changed(&model, SIGNAL(dataChanged(QModelIndex, QModelIndex, QVector<int>)));
        model.setHoverPosition(model.index(1, 0), QPoint(10, 60));
        QCOMPARE(changed.count(), 1);
        // The repaint ends at the last row there is; the old hover row is gone.
        QCOMPARE(changed.at(0).at(0).toModelIndex(), model.index(1, 0));
        QCOMPARE(changed.at(0).at(1).toModelIndex(), model.index(2, 0));
        QCOMPARE(model.index(0, 0).data(278).toPoint(), QPoint(10, 60));
    }
};

QTEST_MAIN(TestSearchListModel)

#include "tst_ktavdesktopsearchlistmodel.moc"
