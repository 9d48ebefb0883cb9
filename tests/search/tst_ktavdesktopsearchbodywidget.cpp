/*
 * Drives the search body widget through state changes, clicks and keys, and compares the page,
 * size, texts, signals and telemetry that result. Each test function gets a new widget, while the
 * controller, its row model and the state manager outlive it, so a test that depends on them sets
 * them up itself. The usual order is service, then rows, then state, with the widget read
 * afterwards. The focus and search requests leave the widget as signals, so spies stand in for the
 * window around it.
 */
#include "searchtestapplication.h"

#include "core/kmoduleinfo.h"
#include "search/ksearchproxy.h"
#include "search/ksearchstatemanager.h"
#include "search/ktavdesktoprecorditem.h"
#include "search/ktavdesktopsearchbodywidget.h"
#include "search/ktavdesktopsearchctrl.h"
#include "search/ktavdesktopsearchlistmodel.h"
#include "search/ktavdesktopsearchlistview.h"
#include "search/ktavdesktopsearchrecordwidget.h"
#include "search/ktavdesktopsearchresultwidget.h"
#include "search/ktavdesktopsearchstatewidget.h"
#include "utility/kdpiutil.h"
#include "utility/ktavdesktopsettings.h"
#include "widgets/ktavdesktopflatbutton.h"
#include "widgets/ktavdesktoplinklabel.h"

#include <corvane/klitestyle.h>

#include <QAbstractButton>
#include <QButtonGroup>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardItem>

#include <algorithm>
#include <memory>

namespace {

KTavdesktopSearchCtrl *ctrl()
{
    return KTavdesktopSearchCtrl::instance();
}

// Replaces the contents of the controller's shared model, so the number of rows afterwards is
// exactly count, whatever an earlier test left there. With 0 it only empties the model, which is
// how cleanup() uses it. The model takes ownership of the appended items.
void setRows(int count)
{
    QStandardItemModel *model = ctrl()->localModel();
    model->removeRows(0, model->rowCount());
    for (int i = 0; i < count; ++i)
        model->appendRow(new QStandardItem(QStringLiteral("hit %1").arg(i)));
}

// The service as the controller sees it: connected, starting, or neither.
void setService(const QString &service)
{
    // The checks in this helper return only from the helper when they fail. The calling test
    // function goes on, so a failure reported here can be followed by others from the caller.
    IdleSearchClient *client = searchApp()->client;
    QVERIFY(client);
    // Only "connected" links the client. The flag is set before the controller is called below, so
    // the controller finds the new value if it asks the client during that call.
    client->linked = service == QLatin1String("connected");
    if (service == QLatin1String("starting"))
        ctrl()->onTryInitTarvoseek(false);
    else
        ctrl()->onSearchInitializedError();
    // "connected" and "neither" take the same controller call and differ only in the client's
    // flag. These two checks make sure the controller reports the wanted case and that no start is
    // left pending from an earlier row.
    QCOMPARE(ctrl()->isLocalServiceConnected(), service == QLatin1String("connected"));
    QCOMPARE(ctrl()->isLocalInitPending(), service == QLatin1String("starting"));
}

} // namespace

class TestBodyWidget : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<KTavDesktopSearchBodyWidget> body;

    // The ids are 0 for all, 1 for Desktop, 2 for document and 3 for image. QButtonGroup returns
    // null for any other id, and the callers use the result without a check.
    QAbstractButton *filter(int id) const { return body->filterGroup()->button(id); }

private Q_SLOTS:
    // Qt Test calls this before each test function and, for a data-driven one, before each of its
    // rows, so the rows don't share a widget.
    void init()
    {
        clearTelemetry();
        body = std::make_unique<KTavDesktopSearchBodyWidget>();
        // On the empty history the body is 0 high, so it is never exposed; it is active all the same.
        body->show();
        // A widget has keyboard focus only inside the active window. Without this the focus checks
        // and key tests would depend on what the window system happened to activate.
        QApplication::setActiveWindow(body.get());
    }
    void cleanup()
    {
        // The widget goes before the rows do, so emptying the shared model no longer has this
        // test's list to update.
        body.reset();
        setRows(0);
    }

    void startsOnEmptyHistory()
    {
        QCOMPARE(body->currentPage(), 0);
        QCOMPARE(body->height(), 0);
        // Sizes are compared after scaling and cutting to int, so the expected numbers hold at
        // whatever scale the test runs.
        QCOMPARE(body->width(), int(dpiScaled(640)));
        // Nothing of the panel is built before its first keyword.
        KTavDesktopSearchRecordWidget *panel = body->historyPanel();
        QVERIFY(panel->findChildren<QWidget *>().isEmpty());
        panel->onAddSearchRecord(QStringLiteral("report"));
        // State 0 keeps the body on the history page. The height goes from 0 to 152 scaled units
        // because the panel now has a record to show.
        KSearchStateManager::instance()->setState(0);
        QCOMPARE(body->height(), int(dpiScaled(152)));
        // Built on the shown body, its title, button and keyword show at once.
        QVERIFY(panel->findChild<QLabel *>()->isVisible());
        QVERIFY(panel->itemFor(QStringLiteral("report"))->isVisible());
        const auto buttons = panel->findChildren<KTavDesktopFlatButton *>();
        QVERIFY(std::all_of(buttons.begin(), buttons.end(), [](QWidget *button) { return button->isVisible(); }));
    }

    void choosesPageFromState_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("service");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("resultPage");
        QTest::addColumn<int>("kind");
        // A -1 means that the column is not checked in this row. The history page has neither a
        // result page nor a state kind to compare.
        QTest::newRow("idle: history") << 0 << "connected" << 3 << 0 << -1 << -1;
        QTest::newRow("searching") << 0x1010 << "connected" << 0 << 1 << 1 << 2;
        // Differs from the row above only in the bit 0x10000000, which turns kind 2 into kind 3 on
        // the same page.
        QTest::newRow("sorting while searching") << 0x10001010 << "connected" << 0 << 1 << 1 << 3;
        // Sorting wins over the missing service: this row gives kind 3, while the "service not
        // running" row, also with "neither" but without the sorting bit, gives kind 5.
        QTest::newRow("sorting without service") << 0x10001000 << "neither" << 0 << 1 << 1 << 3;
        QTest::newRow("service starting") << 0x1010 << "starting" << 0 << 1 << 1 << 6;
        QTest::newRow("service not running") << 0x1010 << "neither" << 0 << 1 << 1 << 5;
        // This row and the next have the same state and service. Only the row count decides
        // between them: 4 rows give result page 0, the list, and no rows give page 1 with kind 0.
        QTest::newRow("done with rows") << 0x1000 << "connected" << 4 << 1 << 0 << -1;
        QTest::newRow("done without rows") << 0x1000 << "connected" << 0 << 1 << 1 << 0;
    }
    void choosesPageFromState()
    {
        QFETCH(int, state);
        QFETCH(QString, service);
        QFETCH(int, rows);
        QFETCH(int, page);
        QFETCH(int, resultPage);
        QFETCH(int, kind);
        // The state comes last because the choice of page also depends on the service and the
        // rows. Set earlier, it would be judged against what the previous row left behind.
        setService(service);
        setRows(rows);
        KSearchStateManager::instance()->setState(state);
        QCOMPARE(body->currentPage(), page);
        if (resultPage >= 0) {
            QCOMPARE(body->currentResultPage(), resultPage);
            // The list and the state page share one height, so moving from searching to done
            // doesn't resize the body.
            QCOMPARE(body->height(), int(dpiScaled(390)));
        }
        if (kind >= 0)
            QCOMPARE(body->statePage()->currentState(), kind);
    }

    void linkStartsService()
    {
        setService(QStringLiteral("neither"));
        KSearchStateManager::instance()->setState(0x1010);
        // The spy is made after the state is set, so it counts only what the link itself causes.
        QSignalSpy start(body.get(), SIGNAL(tryInitTarvoseek(bool)));
        auto *link = body->statePage()->findChild<KTavDesktopLinkLabel *>();
        QCOMPARE(link->text(), QStringLiteral("Click Here To Start The Local Search Service."));
        QTest::mouseClick(link, Qt::LeftButton);
        QCOMPARE(start.count(), 1);
        QCOMPARE(start.first().first().toBool(), true);
        // The click has to reach the controller as well as emit the signal: setService() left it
        // neither connected nor pending, and now a start is pending.
        QVERIFY(ctrl()->isLocalInitPending());
        // Called directly with 0, the slot must not ask for another start, so the count stays at
        // 1.
        body->onStateWidgetLinkLabelClicked(0);
        QCOMPARE(start.count(), 1);
    }

    void arrowsCycleFiltersAndWrap_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("to");
        QTest::addColumn<QString>("action");
        // The four ids form a ring: Right from 3 goes to 0 and Left from 0 goes to 3. The other
        // rows are plain steps of one. The action strings are compared letter by letter, so their
        // spelling has to match what the widget sends.
        QTest::newRow("right wraps to all") << 3 << int(Qt::Key_Right) << 0 << "keyboard_fliter_all";
        QTest::newRow("left wraps to image") << 0 << int(Qt::Key_Left) << 3 << "keyboard_fliter_pic";
        QTest::newRow("right to Desktop") << 0 << int(Qt::Key_Right) << 1 << "keyboard_fliter_desktop";
        QTest::newRow("left to Desktop") << 2 << int(Qt::Key_Left) << 1 << "keyboard_fliter_desktop";
        QTest::newRow("right to document") << 1 << int(Qt::Key_Right) << 2 << "keyboard_fliter_doc";
    }
    void arrowsCycleFiltersAndWrap()
    {
        QFETCH(int, from);
        QFETCH(int, key);
        QFETCH(int, to);
        QFETCH(QString, action);
        // The preparing click sends telemetry and asks for a search of its own. Clearing the
        // telemetry and making the spy after it leaves just the effects of the key.
        filter(from)->click();
        clearTelemetry();
        QSignalSpy research(body.get(), SIGNAL(research()));
        body->setFocus();
        QTest::keyClick(body.get(), Qt::Key(key));
        QCOMPARE(body->filterGroup()->checkedId(), to);
        QCOMPARE(research.count(), 1);
        QCOMPARE(telemetryValues(), QStringList {action});
        QVERIFY(filter(to)->font().bold());
        QVERIFY(!filter(from)->font().bold());
        // The next click is a mouse's again.
        filter(to)->click();
        // Clicking the filter that is already current still reports. The expected value comes from
        // the row's own, for example "keyboard_fliter_all" becomes "click_fliter_all". The copy is
        // needed because replace() changes the string it is called on.
        QCOMPARE(telemetryValues().last(), QString(action).replace(QLatin1String("keyboard"), QLatin1String("click")));
    }

    void filterTypesReachController_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("desktopOnly");
        QTest::addColumn<QString>("action");
        QTest::newRow("all") << 0 << "ALL FILE" << false << "click_fliter_all";
        QTest::newRow("Desktop") << 1 << "DESKTOP" << true << "click_fliter_desktop";
        QTest::newRow("document") << 2 << "DOCUMENT FILE" << false << "click_fliter_doc";
        QTest::newRow("image") << 3 << "PICTURE FILE" << false << "click_fliter_pic";
    }
    void filterTypesReachController()
    {
        QFETCH(int, id);
        QFETCH(QString, type);
        QFETCH(bool, desktopOnly);
        QFETCH(QString, action);
        setService(QStringLiteral("connected"));
        ctrl()->onStartSearch(QStringLiteral("report"), false);
        IdleSearchClient *client = searchApp()->client;
        // From another filter, so that the row's own choice is what counts.
        filter(id == 1 ? 0 : 1)->click();
        // Drops the requests made by the start of the search and the preparing click, so that
        // types below holds exactly one entry, the one for this row.
        client->forget();
        clearTelemetry();
        QSignalSpy research(body.get(), SIGNAL(research()));
        filter(id)->click();
        QCOMPARE(client->types, (QList<QPair<QString, int>> {{type, 0}}));
        QCOMPARE(telemetryValues(), QStringList {action});
        QCOMPARE(research.count(), 1);

        // New data: the Desktop filter narrows it to the desktop folder, the others count it.
        ctrl()->onSearchDataChanged();
        // The two numbers are opposites: Desktop gives one filter request and no count request,
        // the other three filters give no filter request and one count request.
        QCOMPARE(client->filters.size(), desktopOnly ? 1 : 0);
        QCOMPARE(client->countRequests, desktopOnly ? 0 : 1);

        // The current filter again searches again.
        filter(id)->click();
        QCOMPARE(research.count(), 2);
        QCOMPARE(telemetryValues(), (QStringList {action, action}));
        // The controller outlives this widget and was last told this row's type. Going back to
        // filter 0 leaves it on all files for the tests that follow.
        filter(0)->click();
    }

    void countShowsOnCurrentFilter_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << 0 << "all(0)";
        QTest::newRow("37") << 37 << "all(37)";
        // A large count is written out in full, neither shortened nor replaced by a limit.
        QTest::newRow("beyond the cap") << 12345 << "all(12345)";
    }
    void countShowsOnCurrentFilter()
    {
        QFETCH(int, count);
        QFETCH(QString, text);
        auto *all = filter(0);
        emit ctrl()->setFileNumber(count);
        QCOMPARE(all->text(), text);
        // The button is resized to fit the longer text. Otherwise "all(12345)" would be cut off at
        // the width of plain "all".
        QCOMPARE(all->width(), all->sizeHint().width());
        // Another filter takes the count away and keeps the width.
        const int width = all->width();
        // Keeping the wider size means the filters beside it don't jump when the count disappears.
        // The newly chosen filter shows its plain name, since no count has been sent for it yet.
        filter(2)->click();
        QCOMPARE(all->text(), QStringLiteral("all"));
        QCOMPARE(all->width(), width);
        QCOMPARE(filter(2)->text(), QStringLiteral("document"));
        filter(0)->click();
    }

    void sortSwitchSearchesByDate()
    {
        QSignalSpy sort(body.get(), SIGNAL(searchAndSortByDate()));
        QSignalSpy research(body.get(), SIGNAL(research()));
        body->sortButton()->click();
        // Checking the switch emits searchAndSortByDate() and unchecking it emits research(). Both
        // spies exist from the start, so research.count() being 1 after two clicks also shows that
        // the first click asked for no plain search.
        QCOMPARE(sort.count(), 1);
        body->sortButton()->click();
        QCOMPARE(research.count(), 1);
        QCOMPARE(telemetryValues(), (QStringList {"click_btn_sortbydate_checked", "click_btn_sortbydate_unchecked"}));
        body->sortButton()->click();
        // New data from the proxy has to uncheck the switch, which the third click had just
        // checked.
        emit ctrl()->searchProxy()->searchDataChanged();
        QVERIFY(!body->sortButton()->isChecked());
    }

    void sortSwitchIconFollowsState()
    {
        // QIcon has no comparison of its own, so icons are compared by the pixels they give at 16
        // by 16.
        const auto image = [](const QIcon &icon) {
            return icon.pixmap(16, 16).toImage();
        };
        const QImage normal = image(QIcon(QStringLiteral(":/icon/svg/sort_by_date_normal.svg")));
        const QImage hover = image(QIcon(QStringLiteral(":/icon/svg/sort_by_date_hover.svg")));
        const QImage pressed = image(QIcon(QStringLiteral(":/icon/svg/sort_by_date_pressed.svg")));
        // Guards the comparisons below: pictures that failed to load would all be null images,
        // equal to each other, and every later check would pass without showing anything.
        QVERIFY(!normal.isNull());
        QVERIFY(normal != hover && hover != pressed && normal != pressed);
        QPushButton *sort = body->sortButton();
        // Sends the hover events straight to the button, so the result doesn't depend on where the
        // real pointer is.
        const auto hoverTo = [sort](QEvent::Type type) {
            QHoverEvent event(type, QPoint(4, 4), QPoint(-1, -1));
            QApplication::sendEvent(sort, &event);
        };

        QCOMPARE(image(sort->icon()), normal);
        hoverTo(QEvent::HoverEnter);
        QCOMPARE(image(sort->icon()), hover);
        hoverTo(QEvent::HoverLeave);
        QCOMPARE(image(sort->icon()), normal);
        // Checked it shows the pressed picture, hovered or not.
        sort->click();
        QCOMPARE(image(sort->icon()), pressed);
        hoverTo(QEvent::HoverEnter);
        QCOMPARE(image(sort->icon()), pressed);
        sort->click();
        // The last hover event was an enter with no leave after it, yet unchecking gives the
        // normal picture, not the hover one.
        QCOMPARE(image(sort->icon()), normal);
        sort->click();
        emit ctrl()->searchProxy()->searchDataChanged();
        QCOMPARE(image(sort->icon()), normal);
    }

    void resultAreaPaintsDarkPanel_data()
    {
        QTest::addColumn<qreal>("factor");
        QTest::addColumn<int>("side");
        QTest::addColumn<int>("top");
        // The top is 42 times the factor: 42, 63 and 84. The inset is 1 times the factor, rounded
        // down, so 1.5 still gives 1 and only 200% gives 2.
        QTest::newRow("100%") << 1.0 << 1 << 42;
        QTest::newRow("150%") << 1.5 << 1 << 63;
        QTest::newRow("200%") << 2.0 << 2 << 84;
    }
    void resultAreaPaintsDarkPanel()
    {
        QFETCH(qreal, factor);
        QFETCH(int, side);
        QFETCH(int, top);
        // The factor is set before the widget is built, so sizes computed in its constructor use
        // it too.
        KLiteStyle::setScaleFactorSeam(factor);
        KTavDesktopSearchResultWidget area;
        area.resize(640, 390);
        // Without the window's background: in the page it lies on the window's translucent one.
        QImage image(area.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        area.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        // Put back before the first check, because a failed check returns from the function at
        // once and would leave the factor to later tests.
        KLiteStyle::setScaleFactorSeam(1.0);
        const int w = image.width();
        const int h = image.height();
        const auto alpha = [&image](int x, int y) {
            return image.pixelColor(x, y).alpha();
        };
        // Black at alpha 77 inside the panel, nothing under the filter row or in the inset.
        QCOMPARE(image.pixelColor(w / 2, h / 2), QColor(0, 0, 0, 77));
        // The checks come in pairs of neighbouring pixels that pin each edge exactly. At 200% the
        // width is 640 and side is 2, so x = 637 is the last painted column and x = 638 is already
        // empty.
        QCOMPARE(alpha(w / 2, top), 77);
        QCOMPARE(alpha(w / 2, top - 1), 0);
        QCOMPARE(alpha(side, h / 2), 77);
        QCOMPARE(alpha(side - 1, h / 2), 0);
        QCOMPARE(alpha(w - side - 1, h / 2), 77);
        QCOMPARE(alpha(w - side, h / 2), 0);
        QCOMPARE(alpha(w / 2, h - side - 1), 77);
        QCOMPARE(alpha(w / 2, h - side), 0);
        // Square corners at the top, rounded ones at the bottom.
        QCOMPARE(alpha(side, top), 77);
        QCOMPARE(alpha(w - side - 1, top), 77);
        // The rounding leaves the corner pixel at most partly covered. The limit of 40, about half
        // of 77, allows for smoothed edges without fixing the exact curve.
        QVERIFY(alpha(side, h - side - 1) < 40);
        QVERIFY(alpha(w - side - 1, h - side - 1) < 40);
    }

    void listKeysMoveFocus()
    {
        setService(QStringLiteral("connected"));
        setRows(3);
        KSearchStateManager::instance()->setState(0x1000);
        // The header is not part of this test, so handing the focus back or closing can be seen
        // only as these signals.
        QSignalSpy content(body.get(), SIGNAL(setFocusContent()));
        QSignalSpy inactive(body.get(), SIGNAL(setInacviveState()));
        body->setFocus();
        QTest::keyClick(body.get(), Qt::Key_Down);
        QCOMPARE(body->resultView()->currentIndex().row(), 0);
        QVERIFY(body->resultView()->hasFocus());
        // Up on the first row gives the focus back to the field.
        QTest::keyClick(body->resultView(), Qt::Key_Up);
        QCOMPARE(content.count(), 1);
        // Leaving the list also clears the current row, so no row stays marked while the user
        // types.
        QVERIFY(!body->resultView()->currentIndex().isValid());
        // Goes back into the list after each exit, so that Backspace and Escape are tried from
        // there. Backspace returns to the field like Up, while Escape asks to close through the
        // other signal.
        body->onFocusIn();
        QTest::keyClick(body->resultView(), Qt::Key_Backspace);
        QCOMPARE(content.count(), 2);
        body->onFocusIn();
        QTest::keyClick(body->resultView(), Qt::Key_Escape);
        QCOMPARE(inactive.count(), 1);
    }

    // The list of a new search begins at its first row, also when the old list was scrolled and the
    // list lay hidden under the searching page while the model was emptied and filled again.
    void newListStartsAtItsTop()
    {
        setService(QStringLiteral("connected"));
        // Enough rows to overflow the body, which the scroll bar check below confirms. Without a
        // scrolled old list the test would show nothing.
        setRows(80);
        KSearchStateManager::instance()->setState(0x1000);
        QCOMPARE(body->currentResultPage(), 0);
        KTavDesktopSearchListView *view = body->resultView();
        view->scrollToBottom();
        QVERIFY(view->verticalScrollBar()->value() > 0);

        KSearchStateManager::instance()->setState(0x1010);
        QCOMPARE(body->currentResultPage(), 1);
        ctrl()->localModel()->clearAll();
        for (int i = 0; i < 50; ++i)
            ctrl()->localModel()->appendRow(new QStandardItem(QStringLiteral("new hit %1").arg(i)));
        KSearchStateManager::instance()->setState(0x1000);
        QCOMPARE(body->currentResultPage(), 0);
        // The view lays itself out with a delay, so the value is first waited for. The second look
        // after 50 ms catches a late layout that moves the list away from the top again.
        QTRY_COMPARE(view->verticalScrollBar()->value(), 0);
        QTest::qWait(50);
        QCOMPARE(view->verticalScrollBar()->value(), 0);
        QCOMPARE(view->indexAt(QPoint(1, 1)).row(), 0);
    }

    void firstSearchIsTimedOncePerVersion()
    {
        // The version is kept in the settings and would survive from an earlier run. Without
        // removing it this would not count as a first search.
        KTavDesktopSettings().remove(QStringLiteral("first_search_version"));
        setService(QStringLiteral("connected"));
        KSearchStateManager::instance()->setState(0x1010);
        // The version is stored as soon as the search begins, before its time is reported. The
        // report follows when the state becomes 0x1000, and the second round adds none because the
        // stored version already matches.
        QCOMPARE(KTavDesktopSettings().value(QStringLiteral("first_search_version")).toString(), moduleFileVersion());
        KSearchStateManager::instance()->setState(0x1000);
        QCOMPARE(telemetryValues(QStringLiteral("time")).size(), 1);
        KSearchStateManager::instance()->setState(0x1010);
        KSearchStateManager::instance()->setState(0x1000);
        QCOMPARE(telemetryValues(QStringLiteral("time")).size(), 1);
    }
};

// The class with Q_OBJECT is declared in this source file, so its generated moc code has to be
// included after it.
SEARCH_TEST_MAIN(TestBodyWidget)

#include "tst_ktavdesktopsearchbodywidget.moc"
