// The result view: its floating scroll bar, the keys it handles and leaves to the page, and what a
// click or a double click on a row asks of the controller.

#include "../common/telemetryreader.h"
#include "core/ktavdesktopapplication.h"
#include "search/ktavdesktopsearchctrl.h"
#include "search/ktavdesktopsearchlistdelegate.h"
#include "search/ktavdesktopsearchlistmodel.h"
#include "search/ktavdesktopsearchlistview.h"

#include <corvane/orx.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Hands out null for the helper, so the tests run without one.
class ViewTestApplication : public KTavDesktopApplication
{
public:
    using KTavDesktopApplication::KTavDesktopApplication;
    KTarvoseekHelper *tarvoseekHelper(QObject *, int) override { return nullptr; }
};

// Stands in for the page body: records the keys the view leaves unhandled.
class Body : public QWidget
{
public:
    // In order of arrival. init() empties it before each test.
    QList<int> keys;

protected:
    // Does not call the base class, which would ignore the event. The key therefore counts as
    // handled and stops here.
    void keyPressEvent(QKeyEvent *event) override { keys << event->key(); }
};

// Gives the action names in the order they were recorded, so a test can compare a whole sequence.
// Empty events are left out.
QStringList telemetryActions()
{
    QStringList actions;
    const QList<QJsonObject> events = telemetryEvents();
    for (const QJsonObject &event : events) {
        if (!event.isEmpty())
            actions << event.value(QStringLiteral("params")).toObject().value(QStringLiteral("action")).toString();
    }
    return actions;
}

// Where the pointer last moved over a widget: the filter sees each move before the widget does.
class MoveWatcher : public QObject
{
public:
    explicit MoveWatcher(QWidget *widget) { widget->installEventFilter(this); }
    // A null point until the first move arrives.
    QPoint last;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::MouseMove)
            last = static_cast<QMouseEvent *>(event)->pos();
        // Returning false lets the move go on to the widget, which must still handle it.
        return false;
    }
};

} // namespace

// The view, its parent and the delegate are built once. init() gives each test three fresh rows
// with the first one current, the focus on the view, and no keys or telemetry left from before.
class TestSearchListView : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir tree;
    // Belongs to the controller and is not deleted here.
    KTavDesktopSearchListModel *model = nullptr;
    Body *body = nullptr;
    KTavDesktopSearchListView *view = nullptr;
    KTavDesktopSearchListDelegate *delegate = nullptr;

    // Replaces all rows. Each one names the same a.txt in the temporary folder, a file that really
    // exists, so a row can be told from the others only by its number.
    void fill(int rows)
    {
        model->clearAll();
        QList<QStandardItem *> items;
        for (int i = 0; i < rows; ++i) {
            auto *item = new QStandardItem;
            item->setData(QStringLiteral("a.txt"), KTavDesktopSearchListModel::FileNameRole);
            item->setData(tree.path(), KTavDesktopSearchListModel::FolderRole);
            items << item;
        }
        model->appendRows(items);
    }

    // Asks the delegate for the layout inside the row's visual rectangle, so the result is a
    // viewport position that can be clicked. The row has to be in the model already.
    QPoint folderIconCentre(int row) const
    {
        KTavDesktopSearchListDelegate::ItemRects rects;
        const QModelIndex index = model->index(row, 0);
        delegate->layoutItemRects(view->visualRect(index), index, rects);
        return rects.folderIcon.center();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(tree.isValid());
        QFile file(tree.filePath(QStringLiteral("a.txt")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Opening and showing go nowhere.
        qputenv("TAV_SHELL_OPEN", "true");
        qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");

        model = KTavdesktopSearchCtrl::instance()->localModel();
        body = new Body;
        body->resize(640, 300);
        // The view is a child of the body, so Qt passes on to the body each key the view ignores.
        // The key tests depend on that.
        view = new KTavDesktopSearchListView(body);
        view->setGeometry(0, 0, 640, 300);
        delegate = new KTavDesktopSearchListDelegate(body, view);
        view->setSearchModel(model);
        view->setSearchDelegate(delegate);
        body->show();
        // Mouse and focus tests need a window that is really on the screen.
        QVERIFY(QTest::qWaitForWindowExposed(body));
    }

    // Takes the view with it, as its child.
    void cleanupTestCase() { delete body; }

    void init()
    {
        // The rows have to exist before one can be made current.
        fill(3);
        view->setFocus();
        view->setCurrentIndex(model->index(0, 0));
        body->keys.clear();
        // Comes last, so that nothing recorded while setting up is counted for the test.
        clearTelemetry();
    }

    // A second model, a null model and a second delegate must all be ignored. The extra objects
    // live on the stack, so a view that took them would be left pointing at dead ones.
    void modelAndPainterAreSetOnce()
    {
        KTavDesktopSearchListModel other(nullptr);
        view->setSearchModel(&other);
        view->setSearchModel(nullptr);
        QCOMPARE(view->model(), model);
        KTavDesktopSearchListDelegate otherDelegate(nullptr, view);
        view->setSearchDelegate(&otherDelegate);
        QCOMPARE(view->itemDelegate(), delegate);
        // The resting value. A mouse action may change it only for its own duration.
        QCOMPARE(view->property("from").toString(), QStringLiteral("keyboard"));
    }

    // Three rows fit into the 300 pixels and thirty do not, so the bar has to appear and, with two
    // rows, go away again. The waits are needed because a view lays out new rows later, not inside
    // appendRows().
    void overlayBarShowsOnlyWhenTheListScrolls()
    {
        QScrollBar *overlay = view->overlayScrollBar();
        QVERIFY(overlay->isHidden());
        QCOMPARE(view->verticalScrollBar()->maximum(), 0);
        fill(30);
        QTRY_VERIFY(overlay->isVisible());
        // 8 wide at the right edge, 640 - 8 = 632, with one pixel free above and below: 300 - 2 =
        // 298.
        QCOMPARE(overlay->geometry(), QRect(632, 1, 8, 298));
        QCOMPARE(overlay->minimum(), 0);
        QCOMPARE(overlay->maximum(), view->verticalScrollBar()->maximum());
        // The two bars keep one position both ways.
        view->verticalScrollBar()->setValue(120);
        QCOMPARE(overlay->value(), 120);
        overlay->setValue(40);
        QCOMPARE(view->verticalScrollBar()->value(), 40);
        fill(2);
        QTRY_VERIFY(overlay->isHidden());
    }

    void keysOnTheList_data()
    {
        QTest::addColumn<int>("startRow");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("focusBody");
        QTest::addColumn<int>("currentRow");
        QTest::addColumn<bool>("reachesBody");
        // Both happen here: the signal is sent and the key still reaches the body, while the
        // current row stays at 0.
        QTest::newRow("up on first row") << 0 << int(Qt::Key_Up) << 1 << 0 << true;
        // With a row above, Up only moves the current row and the body sees nothing.
        QTest::newRow("up on second row") << 1 << int(Qt::Key_Up) << 0 << 0 << false;
        QTest::newRow("down") << 0 << int(Qt::Key_Down) << 0 << 1 << false;
        QTest::newRow("backspace") << 1 << int(Qt::Key_Backspace) << 0 << 1 << true;
        QTest::newRow("escape") << 1 << int(Qt::Key_Escape) << 0 << 1 << true;
        QTest::newRow("left") << 1 << int(Qt::Key_Left) << 0 << 1 << true;
        QTest::newRow("right") << 1 << int(Qt::Key_Right) << 0 << 1 << true;
    }

    // Sends one key to the view and checks the three possible outcomes: the signal, the new
    // current row, and whether the parent received the key.
    void keysOnTheList()
    {
        QFETCH(int, startRow);
        QFETCH(int, key);
        QFETCH(int, focusBody);
        QFETCH(int, currentRow);
        QFETCH(bool, reachesBody);
        view->setCurrentIndex(model->index(startRow, 0));
        QSignalSpy focus(view, SIGNAL(setFocusBody()));
        QTest::keyClick(view, Qt::Key(key));
        QCOMPARE(focus.count(), focusBody);
        QCOMPARE(view->currentIndex().row(), currentRow);
        QCOMPARE(body->keys.contains(key), reachesBody);
    }

    // Return, Enter and a double click all activate the row, and the telemetry tells the keyboard
    // from the mouse.
    void enterAndDoubleClickOpen()
    {
        QSignalSpy activated(view, SIGNAL(activated(QModelIndex)));
        view->setCurrentIndex(model->index(1, 0));
        QTest::keyClick(view, Qt::Key_Return);
        QCOMPARE(activated.count(), 1);
        QCOMPARE(activated.at(0).at(0).toModelIndex().row(), 1);

        const QPoint row2 = view->visualRect(model->index(2, 0)).center();
        // A double click arrives as a click followed by the second press.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, row2);
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, row2);
        // Exactly one more than before, so the single click ahead of the double click opened
        // nothing.
        QCOMPARE(activated.count(), 2);
        QCOMPARE(activated.at(1).at(0).toModelIndex().row(), 2);
        // Back to the resting value after the double click. If it stayed, the Enter below would be
        // recorded as a click.
        QCOMPARE(view->property("from").toString(), QStringLiteral("keyboard"));
        QTest::keyClick(view, Qt::Key_Enter);
        QCOMPARE(activated.count(), 3);
        QCOMPARE(telemetryActions(), (QStringList {"keyboard_file_open", "click_file_open", "keyboard_file_open"}));
    }

    // A click on the folder icon also makes its row current and selected, but it is recorded as
    // showing the file and not as opening it.
    void pressOnTheFolderIconShowsTheFile()
    {
        QSignalSpy clicked(view, SIGNAL(itemIconClicked(QModelIndex)));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, folderIconCentre(2));
        QCOMPARE(clicked.count(), 1);
        QCOMPARE(clicked.at(0).at(0).toModelIndex().row(), 2);
        QCOMPARE(view->currentIndex().row(), 2);
        QVERIFY(view->selectionModel()->isRowSelected(2, QModelIndex()));
        QCOMPARE(telemetryActions(), QStringList {"click_file_position"});

        // Elsewhere on the row it only selects.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier,
                          view->visualRect(model->index(1, 0)).topLeft() + QPoint(30, 20));
        QCOMPARE(clicked.count(), 1);
        QCOMPARE(view->currentIndex().row(), 1);
    }

    // The point is below the last of the three rows. A plain list view would drop the selection on
    // such a press, but here both the current row and the selection must stay.
    void pressBelowTheRowsChangesNothing()
    {
        view->setCurrentIndex(model->index(1, 0));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(300, 280));
        QCOMPARE(view->currentIndex().row(), 1);
        QVERIFY(view->selectionModel()->isRowSelected(1, QModelIndex()));
    }

    void rowUnderThePointerIsDrawnHovered()
    {
        // A selected row is lighter as well, so selection and current row are cleared to leave
        // hovering as the only cause.
        view->clearSelection();
        view->setCurrentIndex(QModelIndex());
        const QRect row1 = view->visualRect(model->index(1, 0));
        // The pointer is moved on the X server, whose motion event reaches the view a little later.
        QTest::mouseMove(view->viewport(), row1.center());
        // Away from the texts: the hovered row is lighter than the row above it.
        const QPoint inRow1(row1.left() + 8, row1.bottom() - 3);
        // The same place one row height up, so both samples differ only by the hovering.
        const QPoint inRow0(inRow1.x(), inRow1.y() - row1.height());
        int hovered = 0;
        int above = 0;
        // Grabs the view anew on each try and keeps the two greys outside the lambda, so the
        // failure message can print them.
        const auto hoveredRowIsLighter = [&] {
            const QImage image = view->viewport()->grab().toImage();
            hovered = qGray(image.pixel(inRow1));
            above = qGray(image.pixel(inRow0));
            return hovered > above;
        };
        QTRY_VERIFY2_WITH_TIMEOUT(hoveredRowIsLighter(), qPrintable(QStringLiteral("%1 %2").arg(hovered).arg(above)),
                                  10000);
    }

    // The model is given the position in viewport coordinates, and any row can be asked for it.
    void mouseMovesReportTheHoveredRow()
    {
        const QPoint inRow2 = view->visualRect(model->index(2, 0)).center();
        QTest::mouseMove(view->viewport(), inRow2);
        QTRY_COMPARE_WITH_TIMEOUT(model->index(0, 0).data(KTavDesktopSearchListModel::HoverPointRole).toPoint(), inRow2,
                                  10000);
        // Below the rows the last hovered row stays, once the view has had the move.
        MoveWatcher moves(view->viewport());
        QTest::mouseMove(view->viewport(), QPoint(300, 280));
        QTRY_COMPARE_WITH_TIMEOUT(moves.last, QPoint(300, 280), 10000);
        // The watcher sees the move first, but the view gets it in the same delivery. By the time
        // the wait ends the view has handled it, so an unchanged point means the move was ignored.
        QCOMPARE(model->index(0, 0).data(KTavDesktopSearchListModel::HoverPointRole).toPoint(), inRow2);
    }
};

// Written out instead of QTEST_MAIN, because the tests need their own application class and orx
// has to be set up before it is created.
int main(int argc, char **argv)
{
    orx::init(QStringLiteral("Harlwick"), QStringLiteral("Reduzi"), QStringLiteral("6.0"),
              QStringLiteral("tavdesktop"));
    // Comes before the application, so that paths asked for from its constructor on already point
    // to the test locations.
    QStandardPaths::setTestModeEnabled(true);
    ViewTestApplication application(argc, argv);
    TestSearchListView test;
    // The result is kept so that orx can be cleared before the exit code is returned.
    const int result = QTest::qExec(&test, argc, argv);
    orx::clear();
    return result;
}

#include "tst_ktavdesktopsearchlistview.moc"
