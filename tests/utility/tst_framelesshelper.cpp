// Runs under a real X server: screen geometry, window positions and cursors come from it.

#include "framelesshelper.h"

#include <QApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QWidget>
#include <QtTest>

namespace {

// Used both to set up the helper and to compute expected positions, so the rows of test data
// follow when it changes.
constexpr int titleHeight = 40;
// QRect edges are inclusive: this one spans x 200 to 599 and y 150 to 449. Many tests press at
// these global coordinates directly, without mapping them from the widget.
const QRect startGeometry(200, 150, 400, 300);

// A shown frameless widget with an active helper, plus the means to feed it synthetic input.
// Points are passed in global coordinates, so a test can name a place on the screen even after the
// window has moved.
struct Window
{
    explicit Window(bool movable = true, bool resizable = true, bool keepInScreen = true)
    {
        // Without a frame from the window manager, pos() and geometry().topLeft() are the same
        // point, which lets the tests compare either one.
        widget.setWindowFlags(Qt::FramelessWindowHint);
        widget.setMinimumSize(200, 150);
        widget.setGeometry(startGeometry);
        helper = new FramelessHelper(&widget);
        helper->activateOn(&widget);
        helper->setTitleHeight(titleHeight);
        helper->setMovable(movable);
        helper->setResizable(resizable);
        helper->setKeepInScreen(keepInScreen);
        widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&widget));
        // The window manager has a say in where a new window lands. Waiting for the exact geometry
        // keeps later presses at fixed global points on the edges they are meant for.
        QTRY_COMPARE(widget.geometry(), startGeometry);
    }

    // Events go through the application, so the helper's filter sees them as real input.
    bool send(QEvent::Type type, const QPoint &global, Qt::MouseButton button, Qt::MouseButtons buttons)
    {
        // The local position is worked out at the moment of sending. After a drag has moved the
        // window, the same global point therefore gives a different local one, as with a real
        // pointer.
        QMouseEvent event(type, widget.mapFromGlobal(global), global, button, buttons, Qt::NoModifier);
        QApplication::sendEvent(&widget, &event);
        return event.isAccepted();
    }

    // The whole distance is covered by one move event, so the expected result depends only on the
    // start and end points. As in real input, the button is named in the press and the release,
    // while the move carries it only in the set of held buttons.
    void drag(const QPoint &from, const QPoint &to, Qt::MouseButton button = Qt::LeftButton)
    {
        send(QEvent::MouseButtonPress, from, button, button);
        send(QEvent::MouseMove, to, Qt::NoButton, button);
        send(QEvent::MouseButtonRelease, to, button, Qt::NoButton);
    }

    // Delivers a hover at the point without moving the real pointer. Old and new position are
    // equal, so the helper can judge only by where the pointer is, not by where it came from.
    void hover(const QPoint &global)
    {
        const QPoint local = widget.mapFromGlobal(global);
        QHoverEvent event(QEvent::HoverMove, local, local);
        QApplication::sendEvent(&widget, &event);
    }

    QWidget widget;
    // One test deletes the helper itself. send, drag and hover still work after that because they
    // touch only the widget.
    FramelessHelper *helper = nullptr;
};

} // namespace

// Qt Test runs initTestCase first and calls a test once for each row of its _data slot. Each run
// builds its own Window, so no geometry or cursor carries over; the screen area below is the only
// state the tests share.
class TestFramelessHelper : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void titleBandMovesWindow_data();
    void titleBandMovesWindow();
    void edgesAndCornersResize_data();
    void edgesAndCornersResize();
    void edgeInTitleBandMovesOnlyWhenNotResizable();
    void sizeLimitsKeepOppositeEdge_data();
    void sizeLimitsKeepOppositeEdge();
    void releaseKeepsWindowOnScreen_data();
    void releaseKeepsWindowOnScreen();
    void onlyLeftReleaseKeepsWindowOnScreen();
    void cursorsFollowEdges_data();
    void cursorsFollowEdges();
    void realPointerShowsResizeCursor();
    void maximisedWindowShowsNoResizeCursor();
    void secondActivationChangesNothing();
    void destroyingHelperDetaches();

private:
    // The primary screen without panels and docks, read once in initTestCase. The expected
    // positions after a release are computed from it.
    QRect available;
};

void TestFramelessHelper::initTestCase()
{
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    available = QGuiApplication::primaryScreen()->availableGeometry();
    // On a smaller screen the window could not open at its start position, and every expectation
    // built on fixed coordinates would fail for the wrong reason.
    QVERIFY(available.contains(startGeometry));
}

void TestFramelessHelper::titleBandMovesWindow_data()
{
    // The press is in window coordinates here. The drag is the same in every row, so "moved" is
    // either that full distance or zero.
    QTest::addColumn<bool>("movable");
    QTest::addColumn<QPoint>("press");
    QTest::addColumn<QPoint>("moved");
    QTest::newRow("in title band") << true << QPoint(200, 20) << QPoint(30, 40);
    // The band covers rows 0 to 39: a press in row 39 moves the window, and one in row 40 does
    // not. The x of 200 keeps all presses away from the side edges.
    QTest::newRow("last title row") << true << QPoint(200, titleHeight - 1) << QPoint(30, 40);
    QTest::newRow("first row below") << true << QPoint(200, titleHeight) << QPoint(0, 0);
    QTest::newRow("body") << true << QPoint(200, 150) << QPoint(0, 0);
    QTest::newRow("not movable") << false << QPoint(200, 20) << QPoint(0, 0);
}

void TestFramelessHelper::titleBandMovesWindow()
{
    QFETCH(bool, movable);
    QFETCH(QPoint, press);
    QFETCH(QPoint, moved);
    Window window(movable);
    const QPoint from = window.widget.mapToGlobal(press);
    window.drag(from, from + QPoint(30, 40));
    QTRY_COMPARE(window.widget.geometry(), startGeometry.translated(moved));
}

void TestFramelessHelper::edgesAndCornersResize_data()
{
    // Press points are global and expected is the full geometry, so a row also fails when a side
    // that should stay has moved.
    QTest::addColumn<QPoint>("press");
    QTest::addColumn<QPoint>("delta");
    QTest::addColumn<QRect>("expected");
    const QRect g = startGeometry;
    // Points on the frame, in global coordinates, well clear of the corner bands.
    const int midX = g.x() + 200;
    const int midY = g.y() + 150;
    // The drags along one edge also shift 5 pixels along the other axis. That part must be
    // ignored: from left 200 the drag by (-30, 5) gives left 170 and leaves top and height alone.
    QTest::newRow("left") << QPoint(g.left(), midY) << QPoint(-30, 5) << g.adjusted(-30, 0, 0, 0);
    QTest::newRow("right") << QPoint(g.right(), midY) << QPoint(40, 5) << g.adjusted(0, 0, 40, 0);
    QTest::newRow("top") << QPoint(midX, g.top()) << QPoint(5, -20) << g.adjusted(0, -20, 0, 0);
    QTest::newRow("bottom") << QPoint(midX, g.bottom()) << QPoint(5, 25) << g.adjusted(0, 0, 0, 25);
    // The side goes to the pointer and does not keep the grip offset. A press at x 204 dragged by
    // -30 ends at 174, which is 26 left of the old edge at 200.
    QTest::newRow("inside the left band") << QPoint(g.left() + 4, midY) << QPoint(-30, 0) << g.adjusted(-26, 0, 0, 0);
    // Corners move two sides at once. The two distances differ, so mixed-up axes would show.
    QTest::newRow("top-left") << g.topLeft() << QPoint(-10, -20) << g.adjusted(-10, -20, 0, 0);
    QTest::newRow("top-right") << g.topRight() << QPoint(10, -20) << g.adjusted(0, -20, 10, 0);
    QTest::newRow("bottom-left") << g.bottomLeft() << QPoint(-10, 20) << g.adjusted(-10, 0, 0, 20);
    QTest::newRow("bottom-right") << g.bottomRight() << QPoint(10, 20) << g.adjusted(0, 0, 10, 20);
    // The corner bands reach a few pixels outside the window.
    QTest::newRow("just outside bottom-right") << QPoint(g.right() + 3, g.bottom() + 3) << QPoint(-2, -2)
                                               << QRect(g.topLeft(), QPoint(g.right() + 1, g.bottom() + 1));
    // Below the minimum size the side that moved stays where it was.
    QTest::newRow("left below minimum width") << QPoint(g.left(), midY) << QPoint(250, 0) << g;
    // The right side would go from 599 to 349, leaving a width of 150 against the minimum of 200,
    // so the change is refused as a whole and not cut down to the minimum.
    QTest::newRow("right below minimum width") << QPoint(g.right(), midY) << QPoint(-250, 0) << g;
    QTest::newRow("top below minimum height") << QPoint(midX, g.top()) << QPoint(0, 200) << g;
    QTest::newRow("bottom below minimum height") << QPoint(midX, g.bottom()) << QPoint(0, -200) << g;
    // Width and height are judged separately: the left side is refused at 450, while the top still
    // goes up from 150 to 130.
    QTest::newRow("top-left below minimum width") << g.topLeft() << QPoint(250, -20) << g.adjusted(0, -20, 0, 0);
    // The left side would land at 700, beyond the right side at 599. The rectangle would be
    // inverted, and the window must stay as it was.
    QTest::newRow("left edge crossing the right") << QPoint(g.left(), midY) << QPoint(500, 0) << g;
}

void TestFramelessHelper::edgesAndCornersResize()
{
    QFETCH(QPoint, press);
    QFETCH(QPoint, delta);
    QFETCH(QRect, expected);
    // The default window is movable as well as resizable, so presses on the top edge also show
    // that resizing wins over moving there.
    Window window;
    window.drag(press, press + delta);
    QTRY_COMPARE(window.widget.geometry(), expected);
}

void TestFramelessHelper::edgeInTitleBandMovesOnlyWhenNotResizable()
{
    // The top row of the window belongs to the resize edge and to the title band at once, so which
    // one acts depends on whether resizing is on.
    const QPoint press(startGeometry.x() + 200, startGeometry.top());
    {
        // The top side goes from 150 to 120 and the bottom stays, making the window 330 high.
        Window window(true, true);
        window.drag(press, press + QPoint(0, -30));
        QTRY_COMPARE(window.widget.geometry(), startGeometry.adjusted(0, -30, 0, 0));
    }
    {
        // With resizing off, the same drag shifts the window up by 30 and its size stays 400 by
        // 300.
        Window window(true, false);
        window.drag(press, press + QPoint(0, -30));
        QTRY_COMPARE(window.widget.geometry(), startGeometry.translated(0, -30));
    }
}

void TestFramelessHelper::sizeLimitsKeepOppositeEdge_data()
{
    // Each row gives the size limits, one drag, the geometry it must end in and the cursor that
    // hovering at the press point must show beforehand.
    QTest::addColumn<QSize>("minimum");
    QTest::addColumn<QSize>("maximum");
    QTest::addColumn<bool>("movable");
    QTest::addColumn<QPoint>("press");
    QTest::addColumn<QPoint>("delta");
    QTest::addColumn<QRect>("expected");
    QTest::addColumn<int>("shape");
    const QRect g = startGeometry;
    const int midX = g.x() + 200;
    const int midY = g.y() + 150;
    // As a minimum next to a maximum of the same height, this pins the height at 300 while the
    // width stays free. fixedWidth does the same for a width of 400.
    const QSize fixedHeight(200, g.height());
    const QSize fixedWidth(g.width(), 150);
    const QSize unlimited(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    // A dimension that cannot change has no edges: no cursor, no resize, the window stays put.
    QTest::newRow("fixed height, top edge up") << fixedHeight << QSize(QWIDGETSIZE_MAX, g.height()) << false
                                               << QPoint(midX, g.top()) << QPoint(0, -20) << g << int(Qt::ArrowCursor);
    QTest::newRow("fixed height, bottom edge down")
        << fixedHeight << QSize(QWIDGETSIZE_MAX, g.height()) << false << QPoint(midX, g.bottom()) << QPoint(0, 25) << g
        << int(Qt::ArrowCursor);
    // With the height pinned, a corner acts as a plain side edge: the left goes from 200 to 190,
    // the upward 20 is dropped, and the cursor is the horizontal one. These rows are not movable
    // because the press also lies in the title band, where a move would hide the result.
    QTest::newRow("fixed height, top-left corner")
        << fixedHeight << QSize(QWIDGETSIZE_MAX, g.height()) << false << g.topLeft() << QPoint(-10, -20)
        << g.adjusted(-10, 0, 0, 0) << int(Qt::SizeHorCursor);
    QTest::newRow("fixed height, bottom-right corner")
        << fixedHeight << QSize(QWIDGETSIZE_MAX, g.height()) << false << g.bottomRight() << QPoint(10, 20)
        << g.adjusted(0, 0, 10, 0) << int(Qt::SizeHorCursor);
    // On a movable window the band's edge then drags the window like the rest of the band.
    QTest::newRow("fixed height, top edge of a movable window")
        << fixedHeight << QSize(QWIDGETSIZE_MAX, g.height()) << true << QPoint(midX, g.top()) << QPoint(0, -20)
        << g.translated(0, -20) << int(Qt::ArrowCursor);
    QTest::newRow("fixed width, left edge") << fixedWidth << QSize(g.width(), QWIDGETSIZE_MAX) << false
                                            << QPoint(g.left(), midY) << QPoint(-30, 0) << g << int(Qt::ArrowCursor);
    QTest::newRow("fixed width, top-right corner")
        << fixedWidth << QSize(g.width(), QWIDGETSIZE_MAX) << false << g.topRight() << QPoint(10, -20)
        << g.adjusted(0, -20, 0, 0) << int(Qt::SizeVerCursor);
    QTest::newRow("fixed size, corner") << g.size() << g.size() << false << g.bottomRight() << QPoint(10, 20) << g
                                        << int(Qt::ArrowCursor);
    // Past the maximum the side that moved goes back; the opposite side never moves.
    QTest::newRow("left edge past maximum width")
        << QSize(200, 150) << QSize(450, QWIDGETSIZE_MAX) << false << QPoint(g.left(), midY) << QPoint(-80, 0) << g
        << int(Qt::SizeHorCursor);
    // The top would go from 150 to 120, a height of 330 against the maximum of 320. The cursor
    // still offers resizing, since heights from 150 to 320 are allowed.
    QTest::newRow("top edge past maximum height")
        << QSize(200, 150) << QSize(QWIDGETSIZE_MAX, 320) << false << QPoint(midX, g.top()) << QPoint(0, -30) << g
        << int(Qt::SizeVerCursor);
    // Left goes from 200 to 160, so the width becomes 440 and stays under the maximum of 450.
    QTest::newRow("left edge within maximum width")
        << QSize(200, 150) << QSize(450, QWIDGETSIZE_MAX) << false << QPoint(g.left(), midY) << QPoint(-40, 0)
        << g.adjusted(-40, 0, 0, 0) << int(Qt::SizeHorCursor);
    QTest::newRow("no limits, bottom edge") << QSize(200, 150) << unlimited << false << QPoint(midX, g.bottom())
                                            << QPoint(0, 25) << g.adjusted(0, 0, 0, 25) << int(Qt::SizeVerCursor);
}

void TestFramelessHelper::sizeLimitsKeepOppositeEdge()
{
    QFETCH(QSize, minimum);
    QFETCH(QSize, maximum);
    QFETCH(bool, movable);
    QFETCH(QPoint, press);
    QFETCH(QPoint, delta);
    QFETCH(QRect, expected);
    QFETCH(int, shape);
    Window window(movable);
    // The limits change after the helper has been activated and the window shown, so the helper
    // has to go by the limits in force at the time of the input.
    window.widget.setMinimumSize(minimum);
    window.widget.setMaximumSize(maximum);
    // The new limits must not resize the window by themselves, or the press points taken from
    // startGeometry would miss its edges.
    QCOMPARE(window.widget.geometry(), startGeometry);
    window.hover(press);
    QCOMPARE(int(window.widget.cursor().shape()), shape);
    window.drag(press, press + delta);
    // A resize that is owed shows once the X server has answered it; one that is not owed would
    // have shown by the end of the pause as well.
    QTRY_COMPARE_WITH_TIMEOUT(window.widget.geometry(), expected, 10000);
    QTest::qWait(50);
    // In rows where nothing should change, the wait above succeeds at once. Only this second look,
    // after the pause, can catch a late resize.
    QCOMPARE(window.widget.geometry(), expected);
}

void TestFramelessHelper::releaseKeepsWindowOnScreen_data()
{
    // Both columns are positions of the window's top-left corner: where the drag leaves it, and
    // where the release must put it.
    QTest::addColumn<QPoint>("target");
    QTest::addColumn<QPoint>("expected");
    const QRect a = available;
    QTest::newRow("partly above the top") << QPoint(300, a.top() - 120) << QPoint(300, a.top());
    QTest::newRow("beyond the left") << QPoint(a.left() - 50, 200) << QPoint(a.left(), 200);
    // QRect::right() is the last column inside the area, so this leaves one column free. With a
    // last column of 1279, the window 400 wide starts at 879 and ends at 1278.
    QTest::newRow("beyond the right") << QPoint(a.right() - 100, 200) << QPoint(a.right() - startGeometry.width(), 200);
    // At the bottom only the title band has to stay in reach; the rest of the window may hang
    // below the screen. The next row starts exactly at that limit and must not be shifted.
    QTest::newRow("title band below the bottom")
        << QPoint(300, a.bottom() - 10) << QPoint(300, a.bottom() - titleHeight);
    QTest::newRow("title band at the bottom")
        << QPoint(300, a.bottom() - titleHeight) << QPoint(300, a.bottom() - titleHeight);
    QTest::newRow("inside") << QPoint(100, 100) << QPoint(100, 100);
}

void TestFramelessHelper::releaseKeepsWindowOnScreen()
{
    QFETCH(QPoint, target);
    QFETCH(QPoint, expected);
    Window window;
    // The window is gripped 10 pixels in from its corner, so a pointer at target + (10, 10) puts
    // the corner on target.
    const QPoint from = window.widget.mapToGlobal(QPoint(10, 10));
    window.send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    window.send(QEvent::MouseMove, target + QPoint(10, 10), Qt::NoButton, Qt::LeftButton);
    // Checked between move and release, which is why drag() is not used: while the button is held
    // the window may leave the screen, and only the release brings it back.
    QTRY_COMPARE(window.widget.pos(), target);
    window.send(QEvent::MouseButtonRelease, target + QPoint(10, 10), Qt::LeftButton, Qt::NoButton);
    QTRY_COMPARE(window.widget.pos(), expected);

    // Without the switch the window stays where it was dropped.
    Window free(true, true, false);
    // The press point from the first window serves again, because this one opens at the same
    // startGeometry.
    free.drag(from, target + QPoint(10, 10));
    QTRY_COMPARE(free.widget.pos(), target);
}

void TestFramelessHelper::onlyLeftReleaseKeepsWindowOnScreen()
{
    Window window;
    // The window is put half a step off screen by a plain move(), so no drag is under way when the
    // clicks below arrive.
    const QPoint dropped(available.left() - 50, 200);
    window.widget.move(dropped);
    QTRY_COMPARE(window.widget.pos(), dropped);
    // Below the title band and off the edges: a press there neither moves nor resizes.
    const QPoint body = window.widget.mapToGlobal(QPoint(200, 150));
    // Clicks with the other buttons must leave the window off screen. The pause after the loop
    // gives a wrongly requested move time to show.
    for (Qt::MouseButton button : {Qt::RightButton, Qt::MiddleButton}) {
        window.send(QEvent::MouseButtonPress, body, button, button);
        window.send(QEvent::MouseButtonRelease, body, button, Qt::NoButton);
    }
    QTest::qWait(50);
    QCOMPARE(window.widget.pos(), dropped);
    // A left click without any movement is enough: the release alone brings x back to the left
    // border, and y stays 200.
    window.send(QEvent::MouseButtonPress, body, Qt::LeftButton, Qt::LeftButton);
    window.send(QEvent::MouseButtonRelease, body, Qt::LeftButton, Qt::NoButton);
    QTRY_COMPARE(window.widget.pos(), QPoint(available.left(), 200));
}

void TestFramelessHelper::cursorsFollowEdges_data()
{
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<int>("shape");
    const QRect g = startGeometry;
    // Opposite corners share one diagonal cursor. The four edge rows further down hover 3 pixels
    // inside the window, so they test the width of the band and not just its outermost line.
    QTest::newRow("top-left") << g.topLeft() << int(Qt::SizeFDiagCursor);
    QTest::newRow("bottom-right") << QPoint(g.right(), g.bottom()) << int(Qt::SizeFDiagCursor);
    QTest::newRow("top-right") << QPoint(g.right(), g.top()) << int(Qt::SizeBDiagCursor);
    QTest::newRow("bottom-left") << QPoint(g.left(), g.bottom()) << int(Qt::SizeBDiagCursor);
    QTest::newRow("left") << QPoint(g.left() + 3, g.center().y()) << int(Qt::SizeHorCursor);
    QTest::newRow("right") << QPoint(g.right() - 3, g.center().y()) << int(Qt::SizeHorCursor);
    QTest::newRow("top") << QPoint(g.center().x(), g.top() + 3) << int(Qt::SizeVerCursor);
    QTest::newRow("bottom") << QPoint(g.center().x(), g.bottom() - 3) << int(Qt::SizeVerCursor);
}

void TestFramelessHelper::cursorsFollowEdges()
{
    QFETCH(QPoint, point);
    QFETCH(int, shape);
    Window window;
    window.hover(point);
    QCOMPARE(int(window.widget.cursor().shape()), shape);
    // Back inside: the helper's cursor goes again.
    window.hover(startGeometry.center());
    // With no cursor of its own, a top-level widget reports the arrow, so this comparison shows
    // that the resize cursor was unset.
    QCOMPARE(window.widget.cursor().shape(), Qt::ArrowCursor);

    // A plain move without a button updates the cursor too; a leave unsets it.
    window.send(QEvent::MouseMove, point, Qt::NoButton, Qt::NoButton);
    QCOMPARE(int(window.widget.cursor().shape()), shape);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&window.widget, &leave);
    QCOMPARE(window.widget.cursor().shape(), Qt::ArrowCursor);

    // When resizing is off, the same points must not offer it.
    Window fixed(true, false);
    fixed.hover(point);
    QCOMPARE(fixed.widget.cursor().shape(), Qt::ArrowCursor);
}

// Moves the X server's own pointer, unlike the other cursor tests. This covers the path from
// native enter and motion events to the helper, which synthetic events skip.
void TestFramelessHelper::realPointerShowsResizeCursor()
{
    Window window;
    window.widget.activateWindow();
    QCursor::setPos(startGeometry.center());
    // Wait until the pointer is known to be inside before going to the edge. The events arrive
    // asynchronously, so each step is polled.
    QTRY_VERIFY(window.widget.underMouse());
    QCursor::setPos(startGeometry.x() + 2, startGeometry.center().y());
    QTRY_COMPARE(window.widget.cursor().shape(), Qt::SizeHorCursor);
    QCursor::setPos(startGeometry.center());
    QTRY_COMPARE(window.widget.cursor().shape(), Qt::ArrowCursor);
}

void TestFramelessHelper::maximisedWindowShowsNoResizeCursor()
{
    Window window;
    // A resize cursor is set first, so the arrows checked later show that it was removed and not
    // merely never set.
    window.hover(startGeometry.topLeft());
    QCOMPARE(window.widget.cursor().shape(), Qt::SizeFDiagCursor);
    window.widget.showMaximized();
    QTRY_VERIFY(window.widget.isMaximized());
    // Read only after the state has changed, because the edges now lie elsewhere than in
    // startGeometry.
    const QRect g = window.widget.frameGeometry();
    window.hover(g.topLeft());
    QCOMPARE(window.widget.cursor().shape(), Qt::ArrowCursor);
    window.hover(QPoint(g.left() + 2, g.center().y()));
    QCOMPARE(window.widget.cursor().shape(), Qt::ArrowCursor);

    // Full screen is a window state of its own, so it needs its own check.
    window.widget.showFullScreen();
    QTRY_VERIFY(window.widget.isFullScreen());
    window.hover(window.widget.frameGeometry().topLeft());
    QCOMPARE(window.widget.cursor().shape(), Qt::ArrowCursor);
}

void TestFramelessHelper::secondActivationChangesNothing()
{
    Window window;
    QWidget other;
    other.setWindowFlags(Qt::FramelessWindowHint);
    // Starts at x 700, clear of the first window, which ends at 599.
    other.setGeometry(700, 150, 300, 200);
    other.show();
    QVERIFY(QTest::qWaitForWindowExposed(&other));
    // The helper stays bound to its first widget. Neither a different widget nor the same one
    // again may alter that, and mouse tracking on the other widget would reveal a second binding.
    window.helper->activateOn(&other);
    window.helper->activateOn(&window.widget);
    QVERIFY(!other.hasMouseTracking());

    // The other window neither moves by its top band nor resizes by its edge.
    const QPoint top = other.mapToGlobal(QPoint(100, 10));
    // The events are built by hand because Window::send addresses only its own widget. Row 10
    // would lie in the title band if the helper were watching this window.
    QMouseEvent press(QEvent::MouseButtonPress, QPoint(100, 10), top, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&other, &press);
    QMouseEvent move(QEvent::MouseMove, QPoint(130, 40), top + QPoint(30, 30), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&other, &move);
    QTest::qWait(50);
    QCOMPARE(other.geometry(), QRect(700, 150, 300, 200));

    // The first window still behaves as before.
    const QPoint from = window.widget.mapToGlobal(QPoint(200, 20));
    window.drag(from, from + QPoint(15, 15));
    QTRY_COMPARE(window.widget.geometry(), startGeometry.translated(15, 15));
}

void TestFramelessHelper::destroyingHelperDetaches()
{
    Window window;
    // The helper needs both to see moves without a button held. They are checked first, so that
    // finding them off after the delete means something.
    QVERIFY(window.widget.hasMouseTracking());
    QVERIFY(window.widget.testAttribute(Qt::WA_Hover));
    delete window.helper;
    QVERIFY(!window.widget.hasMouseTracking());
    QVERIFY(!window.widget.testAttribute(Qt::WA_Hover));
    // The frameless flag was set by the Window constructor and not by the helper, so it has to
    // survive.
    QCOMPARE(window.widget.windowFlags() & Qt::FramelessWindowHint, Qt::FramelessWindowHint);
    const QPoint from = window.widget.mapToGlobal(QPoint(200, 20));
    // The same kind of drag in the title band that moves a window with a helper must now do
    // nothing.
    window.drag(from, from + QPoint(15, 15));
    QTest::qWait(50);
    QCOMPARE(window.widget.geometry(), startGeometry);

    // A helper whose widget went first lets go quietly.
    FramelessHelper orphan;
    {
        QWidget shortLived;
        orphan.activateOn(&shortLived);
    }
}

// The tests use widgets, so main has to create a QApplication. The moc output is included below
// because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestFramelessHelper)
#include "tst_framelesshelper.moc"
