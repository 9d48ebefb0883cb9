#include "searchtestapplication.h"

#include "core/kmoduleinfo.h"
#include "search/ksearchproxy.h"
#include "search/ksearchstatemanager.h"
#include "search/ktavdesktopsearchbodywidget.h"
#include "search/ktavdesktopsearchctrl.h"
#include "search/ktavdesktopsearchlistmodel.h"
#include "search/ktavdesktopsearchlistview.h"
#include "search/ktavdesktopsearchrecordwidget.h"
#include "search/ktavdesktopsearchstatewidget.h"
#include "utility/kdpiutil.h"
#include "utility/ktavdesktopsettings.h"
#include "widgets/ktavdesktoplinklabel.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardItem>

#include <memory>

namespace {

KTavdesktopSearchCtrl *ctrl()
{
    return KTavdesktopSearchCtrl::instance();
}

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
    IdleSearchClient *client = searchApp()->client;
    QVERIFY(client);
    client->linked = service == QLatin1String("connected");
    if (service == QLatin1String("starting"))
        ctrl()->onTryInitTarvoseek(false);
    else
        ctrl()->onSearchInitializedError();
    QCOMPARE(ctrl()->isLocalServiceConnected(), service == QLatin1String("connected"));
    QCOMPARE(ctrl()->isLocalInitPending(), service == QLatin1String("starting"));
}

} // namespace

class TestBodyWidget : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<KTavDesktopSearchBodyWidget> body;

    QAbstractButton *filter(int id) const { return body->filterGroup()->button(id); }

private Q_SLOTS:
    void init()
    {
        clearTelemetry();
        body = std::make_unique<KTavDesktopSearchBodyWidget>();
        // On the empty history the body is 0 high, so it is never exposed; it is active all the same.
        body->show();
        QApplication::setActiveWindow(body.get());
    }
    void cleanup()
    {
        body.reset();
        setRows(0);
    }

    void startsOnEmptyHistory()
    {
        QCOMPARE(body->currentPage(), 0);
        QCOMPARE(body->height(), 0);
        QCOMPARE(body->width(), int(dpiScaled(640)));
        body->historyPanel()->onAddSearchRecord(QStringLiteral("report"));
        KSearchStateManager::instance()->setState(0);
        QCOMPARE(body->height(), int(dpiScaled(152)));
    }

    void choosesPageFromState_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("service");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("resultPage");
        QTest::addColumn<int>("kind");
        QTest::newRow("idle: history") << 0 << "connected" << 3 << 0 << -1 << -1;
        QTest::newRow("searching") << 0x1010 << "connected" << 0 << 1 << 1 << 2;
        QTest::newRow("sorting while searching") << 0x10001010 << "connected" << 0 << 1 << 1 << 3;
        QTest::newRow("sorting without service") << 0x10001000 << "neither" << 0 << 1 << 1 << 3;
        QTest::newRow("service starting") << 0x1010 << "starting" << 0 << 1 << 1 << 6;
        QTest::newRow("service not running") << 0x1010 << "neither" << 0 << 1 << 1 << 5;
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
        setService(service);
        setRows(rows);
        KSearchStateManager::instance()->setState(state);
        QCOMPARE(body->currentPage(), page);
        if (resultPage >= 0) {
            QCOMPARE(body->currentResultPage(), resultPage);
            QCOMPARE(body->height(), int(dpiScaled(390)));
        }
        if (kind >= 0)
            QCOMPARE(body->statePage()->currentState(), kind);
    }

    void linkStartsService()
    {
        setService(QStringLiteral("neither"));
        KSearchStateManager::instance()->setState(0x1010);
        QSignalSpy start(body.get(), SIGNAL(tryInitTarvoseek(bool)));
        auto *link = body->statePage()->findChild<KTavDesktopLinkLabel *>();
        QCOMPARE(link->text(), QStringLiteral("Click Here To Start The Local Search Service."));
        QTest::mouseClick(link, Qt::LeftButton);
        QCOMPARE(start.count(), 1);
        QCOMPARE(start.first().first().toBool(), true);
        QVERIFY(ctrl()->isLocalInitPending());
        body->onStateWidgetLinkLabelClicked(0);
        QCOMPARE(start.count(), 1);
    }

    void arrowsCycleFiltersAndWrap_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("to");
        QTest::addColumn<QString>("action");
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
        QCOMPARE(telemetryValues().last(), QString(action).replace(QLatin1String("keyboard"), QLatin1String("click")));
    }

    void filterTypesReachController()
    {
        QSignalSpy research(body.get(), SIGNAL(research()));
        filter(1)->click();
        QCOMPARE(telemetryValues(), QStringList {"click_fliter_desktop"});
        // The current filter again searches again.
        filter(1)->click();
        QCOMPARE(research.count(), 2);
        QCOMPARE(telemetryValues().size(), 2);
    }

    void countShowsOnCurrentFilter_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << 0 << "all(0)";
        QTest::newRow("37") << 37 << "all(37)";
        QTest::newRow("beyond the cap") << 12345 << "all(12345)";
    }
    void countShowsOnCurrentFilter()
    {
        QFETCH(int, count);
        QFETCH(QString, text);
        auto *all = filter(0);
        emit ctrl()->setFileNumber(count);
        QCOMPARE(all->text(), text);
        QCOMPARE(all->width(), all->sizeHint().width());
        // Another filter takes the count away and keeps the width.
        const int width = all->width();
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
        QCOMPARE(sort.count(), 1);
        body->sortButton()->click();
        QCOMPARE(research.count(), 1);
        QCOMPARE(telemetryValues(), (QStringList {"click_btn_sortbydate_checked", "click_btn_sortbydate_unchecked"}));
        body->sortButton()->click();
        emit ctrl()->searchProxy()->searchDataChanged();
        QVERIFY(!body->sortButton()->isChecked());
    }

    void listKeysMoveFocus()
    {
        setService(QStringLiteral("connected"));
        setRows(3);
        KSearchStateManager::instance()->setState(0x1000);
        QSignalSpy content(body.get(), SIGNAL(setFocusContent()));
        QSignalSpy inactive(body.get(), SIGNAL(setInacviveState()));
        body->setFocus();
        QTest::keyClick(body.get(), Qt::Key_Down);
        QCOMPARE(body->resultView()->currentIndex().row(), 0);
        QVERIFY(body->resultView()->hasFocus());
        // Up on the first row gives the focus back to the field.
        QTest::keyClick(body->resultView(), Qt::Key_Up);
        QCOMPARE(content.count(), 1);
        QVERIFY(!body->resultView()->currentIndex().isValid());
        body->onFocusIn();
        QTest::keyClick(body->resultView(), Qt::Key_Backspace);
        QCOMPARE(content.count(), 2);
        body->onFocusIn();
        QTest::keyClick(body->resultView(), Qt::Key_Escape);
        QCOMPARE(inactive.count(), 1);
    }

    void firstSearchIsTimedOncePerVersion()
    {
        KTavDesktopSettings().remove(QStringLiteral("first_search_version"));
        setService(QStringLiteral("connected"));
        KSearchStateManager::instance()->setState(0x1010);
        QCOMPARE(KTavDesktopSettings().value(QStringLiteral("first_search_version")).toString(), moduleFileVersion());
        KSearchStateManager::instance()->setState(0x1000);
        QCOMPARE(telemetryValues(QStringLiteral("time")).size(), 1);
        KSearchStateManager::instance()->setState(0x1010);
        KSearchStateManager::instance()->setState(0x1000);
        QCOMPARE(telemetryValues(QStringLiteral("time")).size(), 1);
    }
};

SEARCH_TEST_MAIN(TestBodyWidget)

#include "tst_ktavdesktopsearchbodywidget.moc"
