/*
 * Drives the complete search window through its two forms, a bar and a page 640 units wide, and
 * checks geometry, telemetry, settings, window-system calls and pixels. showSearchWindow() or a
 * press on the bar opens the page, and the close button of the page's header collapses it again. A
 * collapse counts at once, but the bar's size follows later through the event loop, so tests that
 * resize the bar wait for it first. Each test gets a new window, while settings, scale factor and
 * KSearchStateManager outlive it; tests that change the scale or the state put them back.
 */
#include "searchtestapplication.h"

#include "search/ksearchstatemanager.h"
#include "search/ktavdesktopinactivewidget.h"
#include "search/ktavdesktopsearch.h"
#include "search/ktavdesktopsearchbodywidget.h"
#include "search/ktavdesktopsearchcontentwidget.h"
#include "search/ktavdesktopsearchctrl.h"
#include "search/ktavsearchlineedit.h"
#include "utility/kaeromanager.h"
#include "utility/kdpiutil.h"
#include "utility/ktavdesktopsettings.h"
#include "widgets/ktavdesktopflatbutton.h"

#include "corvane/klitestyle.h"
#include "tavos/preload.h"
#include "tavos/window.h"

#include <QDate>
#include <QMouseEvent>
#include <QProcess>
#include <QScreen>
#include <QSignalSpy>

#include <future>
#include <memory>

namespace {

// Names of the window-system calls in the order they were made. init() empties it before it builds
// the window, so calls from the constructor are included unless a test clears the list again.
QStringList windowCalls;
bool taskbarAvailable = true;

// Stands in for the window system: it notes the call and returns its result. That result is true
// except for createTaskbarList while taskbarAvailable is false, which plays a desktop without a
// taskbar.
bool recordWindowCall(const char *call, tavos::WindowHandle)
{
    windowCalls << QString::fromLatin1(call);
    return QLatin1String(call) != QLatin1String("createTaskbarList") || taskbarAvailable;
}

int scaled(qreal value)
{
    // Cuts off the fraction as the window does: at a factor of 1.5, 49 becomes 73, not 74.
    return int(dpiScaled(value));
}

QString today()
{
    // The form in which the window stores its "date" setting; the same day written differently
    // counts as another day.
    return QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
}

QVariant setting(const QString &key)
{
    // Reads through a new settings object each time, so a test sees what is stored and not a value
    // it kept itself.
    return KTavDesktopSettings().value(key);
}

// The page openings are counted on the writing thread, in order behind what it was handed before.
void awaitWrites()
{
    tavos::runInBackground([] {}).wait();
}

} // namespace

class TestSearchWindow : public QObject
{
    Q_OBJECT

private:
    // Built by init() before each test. A test that needs other settings or another scale factor
    // resets it, changes them and builds a new one, because both are picked up during
    // construction.
    std::unique_ptr<KTavDesktopSearch> window;

    // Goes through the real button, so it also reports click_close_result.
    void collapse() { window->header()->closeButton()->click(); }
    void expand()
    {
        QTest::mousePress(window->bar(), Qt::LeftButton, Qt::NoModifier, window->bar()->pressArea().center());
    }

private Q_SLOTS:
    // Installed before the first init(), so even the first window's calls reach the recorder and
    // not the real window system.
    void initTestCase() { tavos::setWindowCallSeam(recordWindowCall); }
    void cleanupTestCase() { tavos::setWindowCallSeam({}); }

    void init()
    {
        clearTelemetry();
        windowCalls.clear();
        taskbarAvailable = true;
        window = std::make_unique<KTavDesktopSearch>();
    }
    void cleanup() { window.reset(); }

    // Runs first: the process's first page opening keeps the stored width.
    void firstOpeningKeepsStoredWidthThenBarWidthFollows()
    {
        // The window from init() has already read its width but has not opened a page, so the
        // process's first opening is still to come.
        window.reset();
        KTavDesktopSettings().setValue(QStringLiteral("defaultWidth"), 400);
        window = std::make_unique<KTavDesktopSearch>();
        QCOMPARE(window->currentBarWidth(), 400);
        QSignalSpy ready(window.get(), SIGNAL(initFinish()));
        window->showSearchWindow();
        QVERIFY(window->isPageOpen());
        QTRY_COMPARE(ready.count(), 1);
        collapse();
        QVERIFY(!window->isPageOpen());
        // The height limit applies at once, while the size itself arrives later and needs the
        // retrying comparison below.
        QCOMPARE(window->maximumHeight(), scaled(49));
        QTRY_COMPARE(window->size(), QSize(400, scaled(49)));
        QVERIFY(!window->body()->isVisible());

        // The user widens the bar; from now on its width comes back after each collapse.
        window->resize(500, scaled(49));
        expand();
        QVERIFY(window->isPageOpen());
        QCOMPARE(window->currentBarWidth(), 500);
        // The page has its own fixed width, so the 500 must survive as currentBarWidth() and not
        // as the width of the window.
        QCOMPARE(window->width(), scaled(640));
        collapse();
        QTRY_COMPARE(window->size(), QSize(500, scaled(49)));
        QCOMPARE(window->minimumWidth(), scaled(200));
    }

    // The bar's edges: left and right change its width, 200 at least; top and bottom change nothing.
    void barResizesOnlyInWidth_data()
    {
        QTest::addColumn<QString>("edge");
        QTest::addColumn<int>("delta");
        QTest::addColumn<QRect>("expected");
        // Covers x 300 to 699. Pulling the right edge out by 500 gives a width of 900; pulling the
        // left edge by -200 moves x to 100 and gives 600.
        const QRect bar(300, 500, 400, scaled(49));
        QTest::newRow("right edge out") << "right" << 500 << bar.adjusted(0, 0, 500, 0);
        QTest::newRow("left edge out") << "left" << -200 << bar.adjusted(-200, 0, 0, 0);
        // 400 - 200 lands exactly on the minimum of 200, which is still allowed.
        QTest::newRow("right edge in, to the minimum") << "right" << -200 << bar.adjusted(0, 0, -200, 0);
        // 400 - 250 would give 150, so the move is ignored as a whole: the bar keeps 400 and is
        // not narrowed to 200.
        QTest::newRow("right edge below the minimum") << "right" << -250 << bar;
        QTest::newRow("top edge up") << "top" << -30 << bar;
        QTest::newRow("bottom edge down") << "bottom" << 30 << bar;
    }
    void barResizesOnlyInWidth()
    {
        QFETCH(QString, edge);
        QFETCH(int, delta);
        QFETCH(QRect, expected);
        window->showSearchWindow();
        collapse();
        // The resize owed to the collapse must be over, or it would overwrite the geometry set
        // below.
        QTRY_COMPARE(window->height(), scaled(49));
        QTRY_COMPARE(window->width(), window->currentBarWidth());
        window->setGeometry(300, 500, 400, scaled(49));
        QCOMPARE(window->geometry(), QRect(300, 500, 400, scaled(49)));
        const QRect g = window->geometry();
        QPoint press;
        QPoint move;
        // right() and bottom() name the last pixel inside the window, so each press falls on the
        // window's outermost pixel row or column.
        if (edge == QLatin1String("right")) {
            press = QPoint(g.right(), g.center().y());
            move = QPoint(delta, 0);
        } else if (edge == QLatin1String("left")) {
            press = QPoint(g.left(), g.center().y());
            move = QPoint(delta, 0);
        } else if (edge == QLatin1String("top")) {
            press = QPoint(g.center().x(), g.top());
            move = QPoint(0, delta);
        } else {
            press = QPoint(g.center().x(), g.bottom());
            move = QPoint(0, delta);
        }
        // Sends the event straight to the window, without a real pointer. The local position is
        // worked out anew for each event, since a drag may have moved the window since the last
        // one.
        const auto send = [this](QEvent::Type type, const QPoint &global, Qt::MouseButtons buttons) {
            QMouseEvent event(type, window->mapFromGlobal(global), global, Qt::LeftButton, buttons, Qt::NoModifier);
            QApplication::sendEvent(window.get(), &event);
        };
        send(QEvent::MouseButtonPress, press, Qt::LeftButton);
        // Top and bottom belong to the bar's title band: a press there drags the whole bar.
        if (edge == QLatin1String("top") || edge == QLatin1String("bottom"))
            expected.translate(move);
        send(QEvent::MouseMove, press + move, Qt::LeftButton);
        // For the top edge and -30 the whole bar is expected at y 470, with its size unchanged.
        QCOMPARE(window->size(), expected.size());
        QCOMPARE(window->pos(), expected.topLeft());
        send(QEvent::MouseButtonRelease, press + move, Qt::NoButton);
    }

    void defaultBarWidth()
    {
        window.reset();
        // With no stored width the bar falls back to 323 units, scaled.
        KTavDesktopSettings().remove(QStringLiteral("defaultWidth"));
        window = std::make_unique<KTavDesktopSearch>();
        QCOMPARE(window->currentBarWidth(), scaled(323));
    }

    void collapseGoesToBottomWithoutTaskbarTab()
    {
        window->showSearchWindow();
        QCOMPARE(telemetryValues(), (QStringList {"app_open", "searching_page_show"}));
        QVERIFY(windowCalls.contains(QStringLiteral("addTab")));
        QVERIFY(windowCalls.contains(QStringLiteral("foreground")));
        // The page is lifted above the other windows and then released again; in the opposite
        // order it would stay on top of them.
        QVERIFY(windowCalls.indexOf(QStringLiteral("topmost")) < windowCalls.indexOf(QStringLiteral("notopmost")));
        windowCalls.clear();
        collapse();
        // The exact list matters: the collapse asks for the taskbar list itself, and sends the
        // window to the bottom before it removes the tab.
        QCOMPARE(windowCalls, (QStringList {"createTaskbarList", "bottom", "deleteTab"}));
        QCOMPARE(telemetryValues().last(), QStringLiteral("click_close_result"));
    }

    void missingTaskbarSkipsOnlyTheTabs()
    {
        // The recorder looks at the flag on each call, so setting it after the window is built
        // still affects the opening and the collapse.
        taskbarAvailable = false;
        window->showSearchWindow();
        collapse();
        QVERIFY(!windowCalls.contains(QStringLiteral("addTab")));
        QVERIFY(!windowCalls.contains(QStringLiteral("deleteTab")));
        QVERIFY(windowCalls.contains(QStringLiteral("bottom")));
        QVERIFY(!window->isPageOpen());
    }

    void escapeInFieldCollapses()
    {
        window->showSearchWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        QTest::keyClicks(window->header()->searchField(), QStringLiteral("report"));
        // Escape in the field closes the page even though text was typed, and empties the field.
        // It is reported under another name than the close button.
        QTest::keyClick(window->header()->searchField(), Qt::Key_Escape);
        QVERIFY(!window->isPageOpen());
        QVERIFY(window->header()->searchField()->text().isEmpty());
        QCOMPARE(telemetryValues().last(), QStringLiteral("keyboard_close_result"));
    }

    void keysSentToWindowAreSwallowed()
    {
        window->showSearchWindow();
        // The same key sent to the window and not to the field must neither close the window nor
        // collapse the page.
        QTest::keyClick(window.get(), Qt::Key_Escape);
        QVERIFY(window->isVisible());
        QVERIFY(window->isPageOpen());
    }

    void barReturnsWhereItWasMoved()
    {
        window->showSearchWindow();
        collapse();
        // Moved while it is the bar, so this becomes the bar's place. It is restored exactly, even
        // though y 700 lies below a screen 600 pixels high.
        window->move(40, 700);
        expand();
        // Moving the page leaves the bar's place alone.
        window->move(200, 100);
        collapse();
        QCOMPARE(window->pos(), QPoint(40, 700));
        QCOMPARE(window->currentBarPosition(), QPoint(40, 700));
    }

    void closingBarStoresWidthAndHides()
    {
        window->showSearchWindow();
        collapse();
        QTRY_COMPARE(window->size(), QSize(window->currentBarWidth(), scaled(49)));
        window->resize(345, scaled(49));
        // The opening is counted in the background; without this wait that count could be written
        // after the 0 below and replace it.
        awaitWrites();
        // With no openings on record the close button makes no offer, whose modal loop would hold
        // up the click.
        KTavDesktopSettings().setValue(QStringLiteral("OpenTime"), 0);
        window->bar()->closeButton()->click();
        QVERIFY(!window->isVisible());
        QCOMPARE(setting(QStringLiteral("defaultWidth")).toInt(), 345);
        QCOMPARE(telemetryValues().last(), QStringLiteral("click_close_desk"));
        // A new window has to find the width in the settings, as the next start of the program
        // would.
        window.reset();
        window = std::make_unique<KTavDesktopSearch>();
        QCOMPARE(window->currentBarWidth(), 345);
        // The next start opens the page again.
        window->showSearchWindow();
        QVERIFY(window->isVisible());
        QVERIFY(window->isPageOpen());
    }

    // Until the bar has its bar size again the window is as wide as the page: that width is
    // neither the bar's width nor stored as it.
    void reopeningSoonAfterCollapseKeepsBarWidth()
    {
        window->showSearchWindow();
        collapse();
        QTRY_COMPARE(window->size(), QSize(window->currentBarWidth(), scaled(49)));
        window->resize(420, scaled(49));
        expand();
        QCOMPARE(window->currentBarWidth(), 420);
        collapse();
        // Opened again before the delayed resize, while the window is still as wide as the page.
        // Taking the window's width here would turn 420 into 640.
        expand();
        QCOMPARE(window->currentBarWidth(), 420);
        // The resize owed to that collapse finds the page open and leaves it alone.
        QTest::qWait(150);
        QCOMPARE(window->width(), scaled(640));
        // One more round, now that a delayed resize has been ignored: the width must still be 420,
        // and the last collapse must really bring it back.
        collapse();
        expand();
        QCOMPARE(window->currentBarWidth(), 420);
        collapse();
        QTRY_COMPARE(window->size(), QSize(420, scaled(49)));

        expand();
        collapse();
        // Shows that the window is closed in the gap before the resize, so the 420 stored below
        // cannot come from its current width.
        QCOMPARE(window->width(), scaled(640));
        awaitWrites();
        KTavDesktopSettings().setValue(QStringLiteral("OpenTime"), 0);
        window->bar()->closeButton()->click();
        QCOMPARE(setting(QStringLiteral("defaultWidth")).toInt(), 420);
    }

    void countsOpeningsPerDay_data()
    {
        QTest::addColumn<QString>("storedDate");
        QTest::addColumn<int>("storedOpen");
        QTest::addColumn<int>("storedClose");
        QTest::addColumn<int>("open");
        QTest::addColumn<int>("close");
        // The day matches, so 3 openings become 4 and closeTime keeps its 1.
        QTest::newRow("same day") << today() << 3 << 1 << 4 << 1;
        // Another day starts both counters over: the 7 is dropped, this opening counts as 1 and
        // closeTime goes back to 0.
        QTest::newRow("new day") << "2001-01-01" << 7 << 1 << 1 << 0;
        QTest::newRow("no date yet") << QString() << 0 << 0 << 1 << 0;
        // This is today's date, but in a form that does not match the stored one, so it is treated
        // like a new day.
        QTest::newRow("other form") << QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")) << 5 << 1 << 1 << 0;
    }
    void countsOpeningsPerDay()
    {
        QFETCH(QString, storedDate);
        QFETCH(int, storedOpen);
        QFETCH(int, storedClose);
        QFETCH(int, open);
        QFETCH(int, close);
        {
            KTavDesktopSettings settings;
            if (storedDate.isEmpty())
                settings.remove(QStringLiteral("date"));
            else
                settings.setValue(QStringLiteral("date"), storedDate);
            settings.setValue(QStringLiteral("OpenTime"), storedOpen);
            settings.setValue(QStringLiteral("closeTime"), storedClose);
        }
        // Counted off the window's thread: held up there, the count is not written yet as the page
        // shows.
        std::promise<void> release;
        // Blocks the writing thread until release is set, so the count queued by
        // showSearchWindow() has to wait behind it. share() makes the future copyable, and with it
        // the lambda. Should the check below end the test early, the promise's destructor still
        // ends the wait.
        tavos::runInBackground([held = release.get_future().share()] { held.wait(); });
        window->showSearchWindow();
        QCOMPARE(setting(QStringLiteral("OpenTime")).toInt(), storedOpen);
        // Has to come before awaitWrites(), which would otherwise wait forever behind the blocked
        // task.
        release.set_value();
        awaitWrites();
        QCOMPARE(setting(QStringLiteral("date")).toString(), today());
        QCOMPARE(setting(QStringLiteral("OpenTime")).toInt(), open);
        QCOMPARE(setting(QStringLiteral("closeTime")).toInt(), close);
        collapse();
        expand();
        awaitWrites();
        // The first opening stored today's date, so the second one just adds 1: the "new day" row
        // goes from 7 to 1 and then to 2, and closeTime is not reset again.
        QCOMPARE(setting(QStringLiteral("OpenTime")).toInt(), open + 1);
        QCOMPARE(setting(QStringLiteral("closeTime")).toInt(), close);
    }

    // The first page stands in the middle of the screen with the size it is shown with, which at
    // higher scale factors differs most from the window's size before its first layout.
    void firstPageIsCentred_data()
    {
        QTest::addColumn<qreal>("factor");
        QTest::newRow("1") << 1.0;
        QTest::newRow("1.5") << 1.5;
        QTest::newRow("2") << 2.0;
    }
    void firstPageIsCentred()
    {
        QFETCH(qreal, factor);
        // The window from init() was laid out at the old factor, so a new one is built after the
        // change.
        window.reset();
        KLiteStyle::setScaleFactorSeam(factor);
        window = std::make_unique<KTavDesktopSearch>();
        window->showSearchWindow();
        const QRect frame = window->geometry();
        const QSize shown = window->size();
        const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
        // The geometry is copied and the factor put back before the comparisons, because a failing
        // QCOMPARE leaves the function and would pass the factor on to the next test.
        window.reset();
        KLiteStyle::setScaleFactorSeam(0);
        QCOMPARE(shown.width(), int(640 * factor));
        // The page may be wider than the screen and is centred all the same: at 1.5 it is 960
        // wide, so on 800 pixels its left edge is at -80.
        QCOMPARE(frame.topLeft(), QPoint((screen.width() - shown.width()) / 2, (screen.height() - shown.height()) / 2));
    }

    // Results arrive under a page that was placed for its header alone: the grown page moves up
    // just as far as its bottom needs, never above the screen's top, and keeps its left edge.
    // The offscreen screen is 800 x 600.
    void grownPageStaysOnScreen_data()
    {
        QTest::addColumn<qreal>("factor");
        QTest::addColumn<QPoint>("place");
        QTest::addColumn<bool>("fits");
        // A place of (-1, -1) means that the page is not moved and stays where showSearchWindow()
        // put it.
        QTest::newRow("centred") << 1.0 << QPoint(-1, -1) << false;
        QTest::newRow("placed low by the user") << 1.0 << QPoint(100, 400) << false;
        QTest::newRow("placed where it fits") << 1.0 << QPoint(50, 20) << true;
        // The results alone take 390 * 1.5 = 585 pixels, which leaves just 15 of the 600 for the
        // header.
        QTest::newRow("taller than the screen") << 1.5 << QPoint(-1, -1) << false;
    }
    void grownPageStaysOnScreen()
    {
        QFETCH(qreal, factor);
        QFETCH(QPoint, place);
        QFETCH(bool, fits);
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        QCOMPARE(screen, QRect(0, 0, 800, 600));
        window.reset();
        KLiteStyle::setScaleFactorSeam(factor);
        window = std::make_unique<KTavDesktopSearch>();
        window->showSearchWindow();
        QCOMPARE(window->body()->height(), 0);
        if (place != QPoint(-1, -1))
            window->move(place);
        const QPoint before = window->pos();
        const int headerHeight = window->height();

        // With this state the body, which had no height so far, grows to 390 units below the
        // header. The new height comes through the event loop, so it is awaited.
        KSearchStateManager::instance()->setState(0x1000);
        const int grown = headerHeight + int(dpiScaled(390));
        QTRY_COMPARE(window->height(), grown);
        const QRect page = window->geometry();
        // The state object outlives the window, so it goes back to 0 or the next test's window
        // would meet a state with results.
        KSearchStateManager::instance()->setState(0);
        window.reset();
        KLiteStyle::setScaleFactorSeam(0);

        QCOMPARE(page.left(), before.x());
        QCOMPARE(page.width(), int(640 * factor));
        // A page that fits keeps its top. One that would run over the lower edge ends on the
        // screen's last row, 599. One taller than the screen starts at the top and runs over
        // below.
        if (fits)
            QCOMPARE(page.top(), before.y());
        else if (grown <= screen.height())
            QCOMPARE(page.bottom(), screen.bottom());
        else
            QCOMPARE(page.top(), screen.top());
    }

    // A page opened from a bar low on the screen moves up to fit; the bar comes back to its place.
    void pageFromLowBarMovesUpAndBarStays()
    {
        window->showSearchWindow();
        collapse();
        QTRY_COMPARE(window->size(), QSize(window->currentBarWidth(), scaled(49)));
        // At y 580 the bar itself already reaches past the lower edge of the screen, and it is
        // left there.
        window->move(40, 580);
        expand();
        KSearchStateManager::instance()->setState(0x1000);
        QTRY_COMPARE(window->height(), window->header()->height() + scaled(390));
        const QRect page = window->geometry();
        KSearchStateManager::instance()->setState(0);
        collapse();
        // The page moves up just until its bottom meets the screen's edge and keeps the bar's x.
        QCOMPARE(page.topLeft(), QPoint(40, 600 - page.height()));
        QCOMPARE(window->pos(), QPoint(40, 580));
        QCOMPARE(window->currentBarPosition(), QPoint(40, 580));
        QTRY_COMPARE(window->size(), QSize(window->currentBarWidth(), scaled(49)));
        // Checked again after the delayed resize, which must not move the bar either.
        QCOMPARE(window->pos(), QPoint(40, 580));
    }

    // Under an X server only: a compositing manager runs and the root lists the blur hint.
    void blurredBackgroundIsFainter()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs an X server with a compositing manager");
        if (QStandardPaths::findExecutable(QStringLiteral("xcompmgr")).isEmpty())
            QSKIP("needs xcompmgr");
        // Removes the window that was built without a compositor; the one under test is built once
        // the compositor runs and the hint is set.
        window.reset();
        QProcess compositor;
        compositor.start(QStringLiteral("xcompmgr"), QStringList());
        QVERIFY(compositor.waitForStarted(5000));
        QVERIFY(QTest::qWaitFor([] { return KAeroManager::isCompositionEnabled(); }, 5000));
        // True if xprop could be started and reported success; it works on the root window's
        // properties.
        const auto rootSupports = [](const QStringList &arguments) {
            return QProcess::execute(QStringLiteral("xprop"), QStringList {QStringLiteral("-root")} + arguments) == 0;
        };
        QVERIFY(rootSupports({QStringLiteral("-f"), QStringLiteral("_NET_SUPPORTED"), QStringLiteral("32a"),
                              QStringLiteral("-set"), QStringLiteral("_NET_SUPPORTED"),
                              QStringLiteral("_KDE_NET_WM_BLUR_BEHIND_REGION")}));
        window = std::make_unique<KTavDesktopSearch>();
        // Results are gathered first and checked after the window, the hint and the compositor
        // have been dealt with, so a failing check does not leave them behind for later tests.
        const bool blurred = window->isBlurEnabled();
        window->showSearchWindow();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        const QImage image = window->grab().toImage();
        window.reset();
        rootSupports({QStringLiteral("-remove"), QStringLiteral("_NET_SUPPORTED")});
        compositor.terminate();
        compositor.waitForFinished(5000);

        QVERIFY(blurred);
        // The outer ring is the white layer alone: alpha 41 over the blur, in place of 160.
        const QColor edge = image.pixelColor(image.width() / 2, 0);
        QCOMPARE(edge.alpha(), 41);
        QCOMPARE(edge.red(), 255);
        const QColor inside = image.pixelColor(image.width() / 2, image.height() / 2);
        // Inside the ring further layers add to the white one, so the alpha rises above 41, yet it
        // stays below the 160 used without blur.
        QVERIFY(inside.alpha() > 41);
        QVERIFY(inside.alpha() < 160);
    }

    // The window system gets the window's icon once a first frame is drawn, with every size in its
    // file; frames drawn before that hand-over runs leave it set.
    void windowIconFollowsTheFirstFrame()
    {
        QVERIFY(window->windowIcon().isNull());
        QPixmap frame(window->size());
        window->render(&frame);
        // Both frames are drawn before the event loop runs, so the second one comes before the
        // icon is handed over.
        window->render(&frame);
        QTRY_VERIFY(!window->windowIcon().isNull());
        // Runs what is still queued, so the sizes are read after any late work of the second
        // frame.
        QCoreApplication::processEvents();
        const QList<QSize> sizes = window->windowIcon().availableSizes();
        QVERIFY(sizes.contains(QSize(16, 16)));
        QVERIFY(sizes.contains(QSize(256, 256)));
    }

    // The icon is read off the window's thread: a window that goes right after its first frame
    // waits for that reading, whose hand-over then finds no window.
    void windowGoesWhileItsIconIsRead()
    {
        QPixmap frame(window->size());
        window->render(&frame);
        window.reset();
        // Gives a hand-over that is still queued the chance to run after the window is gone.
        // Nothing is compared: the test passes if neither the destructor nor this call hangs or
        // crashes.
        QCoreApplication::processEvents();
    }

    void opaqueBackgroundWithoutBlur()
    {
        QVERIFY(!window->isBlurEnabled());
        window->showSearchWindow();
        const QImage image = window->grab().toImage();
        // The outer pixel ring is the white layer at alpha 160 under nothing else.
        const QColor edge = image.pixelColor(image.width() / 2, 0);
        QCOMPARE(edge.alpha(), 160);
        QCOMPARE(edge.red(), 255);
        // The middle carries more than the white layer: it is more opaque than the ring and has a
        // blue tint, which plain white would not show.
        const QColor inside = image.pixelColor(image.width() / 2, image.height() / 2);
        QVERIFY(inside.alpha() > 160);
        QVERIFY(inside.blue() > inside.red());
    }
};

SEARCH_TEST_MAIN(TestSearchWindow)

#include "tst_ktavdesktopsearch.moc"
