/*
 * Gives a window without a system frame the ability to be moved, resized and kept on screen.
 * FramelessHelper filters the events of one widget and hands mouse and hover events to
 * FramelessWidgetState, which remembers the press and acts on later moves. FramelessEdgeHit does
 * the geometry for both the press and the hover cursor. The settings are shared by pointer, so
 * switching an ability on or off takes effect at the next event. activateOn must precede
 * setTitleHeight, while the other setters work in either order.
 */
#include "framelesshelper.h"

#include "kdpiutil.h"

#include <QApplication>
#include <QDesktopWidget>
#include <QHoverEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>

namespace {

int scaledPixels(qreal value)
{
    return static_cast<int>(dpiScaled(value));
}

} // namespace

// Where a point lies against a window's frame: on which edges and corners.
struct FramelessEdgeHit
{
    bool onEdges = false;
    bool left = false;
    bool right = false;
    bool top = false;
    bool bottom = false;
    bool topLeft = false;
    bool bottomLeft = false;
    bool topRight = false;
    bool bottomRight = false;
    // Scaled when the object is made; a later change of scale does not reach it.
    int borderWidth = scaledPixels(6);
    // With 0 no press counts as being in the title, so nothing can be dragged.
    int titleHeight = 0;

    // Leaves borderWidth and titleHeight alone, because they are configuration that must survive a
    // release.
    void clear() { onEdges = left = right = top = bottom = topLeft = bottomLeft = topRight = bottomRight = false; }

    // All bounds are inclusive; the corners reach a few pixels beyond the edge bands.
    void test(const QPoint &point, const QRect &frame)
    {
        const int px = point.x();
        const int py = point.y();
        const int x = frame.x();
        const int y = frame.y();
        const int w = frame.width();
        const int h = frame.height();
        const int b = borderWidth;
        const int s = scaledPixels(3);

        // For a frame with x 100 and width 400, at scale 1, the left band is 100 to 106 and the
        // right one 494 to 500.
        left = px >= x && px <= x + b;
        right = px >= x + w - b && px <= x + w;
        top = py >= y && py <= y + b;
        bottom = py >= y + h - b && py <= y + h;

        // Widened by 3 each way: 97 to 109 in the same example. A point at x 108 near the top is
        // thus on no left edge, yet still hits the top left corner.
        const bool nearLeft = px >= x - s && px <= x + b + s;
        const bool nearRight = px >= x + w - b - s && px <= x + w + s;
        const bool nearTop = py >= y - s && py <= y + b + s;
        const bool nearBottom = py >= y + h - b - s && py <= y + h + s;
        topLeft = nearTop && nearLeft;
        bottomLeft = nearBottom && nearLeft;
        topRight = nearTop && nearRight;
        bottomRight = nearBottom && nearRight;

        onEdges = left || right || top || bottom || topLeft || bottomLeft || topRight || bottomRight;
    }

    // A dimension the widget cannot change offers no edge for it: a corner then acts as the edge
    // of the dimension that can still change.
    void dropFixedDimensions(bool widthFixed, bool heightFixed)
    {
        // The corners must be folded into the edges before they are cleared below. With a fixed
        // height, a hit on topLeft becomes left and resizes the width only.
        if (heightFixed && !widthFixed) {
            left = left || topLeft || bottomLeft;
            right = right || topRight || bottomRight;
        }
        if (widthFixed && !heightFixed) {
            top = top || topLeft || topRight;
            bottom = bottom || bottomLeft || bottomRight;
        }
        if (heightFixed)
            top = bottom = false;
        if (widthFixed)
            left = right = false;
        if (heightFixed || widthFixed)
            topLeft = bottomLeft = topRight = bottomRight = false;
        // Computed afresh, since the flags changed; with both dimensions fixed it ends up false
        // and no resize can start.
        onEdges = left || right || top || bottom || topLeft || bottomLeft || topRight || bottomRight;
    }
};

struct FramelessWidgetState;

struct FramelessHelperSettings
{
    FramelessWidgetState *widgetState = nullptr;
    bool movable = false;
    bool resizable = false;
    bool keepInScreen = false;
};

// The helper's hold on its one widget, from attaching until the helper goes.
struct FramelessWidgetState
{
    FramelessWidgetState(FramelessHelperSettings *settings, QWidget *widget)
        : settings(settings)
        , widget(widget)
        , savedWindowFlags(widget->windowFlags())
    {
        // Hover moves arrive only with mouse tracking and the hover attribute.
        widget->setMouseTracking(true);
        widget->setAttribute(Qt::WA_Hover, true);
    }

    ~FramelessWidgetState()
    {
        // The guarded pointer is already null when the widget is being destroyed, as happens when
        // the helper is its child; nothing is left to restore then.
        if (!widget)
            return;
        widget->setMouseTracking(false);
        // Setting window flags hides a visible window, so it is done only when they differ.
        if (widget->windowFlags() != savedWindowFlags)
            widget->setWindowFlags(savedWindowFlags);
        widget->setAttribute(Qt::WA_Hover, false);
    }

    void handleEvent(QEvent *event)
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            mousePress(static_cast<QMouseEvent *>(event));
            break;
        case QEvent::MouseButtonRelease:
            mouseRelease(static_cast<QMouseEvent *>(event));
            break;
        case QEvent::MouseMove:
            mouseMove(static_cast<QMouseEvent *>(event));
            break;
        case QEvent::Leave:
            // During a drag the pointer may outrun the window; the resize cursor stays until the
            // button is up.
            if (!leftButtonDown)
                widget->unsetCursor();
            break;
        case QEvent::HoverMove:
            // Hover positions are relative to the widget, while the edge test compares with the
            // frame in screen coordinates.
            if (settings->resizable)
                updateCursor(widget->mapToGlobal(static_cast<QHoverEvent *>(event)->pos()));
            break;
        default:
            break;
        }
    }

    void testEdges(FramelessEdgeHit &hit, const QPoint &point, const QRect &frame) const
    {
        hit.test(point, frame);
        // A fixed dimension has equal minimum and maximum, as setFixedSize leaves them.
        hit.dropFixedDimensions(widget->minimumWidth() >= widget->maximumWidth(),
                                widget->minimumHeight() >= widget->maximumHeight());
    }

    void mousePress(QMouseEvent *event)
    {
        if (event->button() != Qt::LeftButton)
            return;
        leftButtonDown = true;
        pressInTitle = event->pos().y() < pressHit.titleHeight;
        const QRect frame = widget->frameGeometry();
        testEdges(pressHit, event->globalPos(), frame);
        // Measured from the frame's corner, the point that move() places. Pressed at (350, 220) on
        // a window at (300, 200), the offset is (50, 20); a pointer at (360, 230) then puts the
        // window at (310, 210).
        pressOffset = event->globalPos() - frame.topLeft();
    }

    void mouseRelease(QMouseEvent *event)
    {
        if (event->button() != Qt::LeftButton)
            return;
        leftButtonDown = false;
        pressInTitle = false;
        pressHit.clear();
    }

    void mouseMove(QMouseEvent *event)
    {
        if (leftButtonDown) {
            // Resizing goes first, because the top border lies inside the title band and would
            // otherwise start a move.
            if (settings->resizable && pressHit.onEdges)
                resizeTo(event->globalPos());
            else if (settings->movable && pressInTitle)
                widget->move(event->globalPos() - pressOffset);
        } else if (settings->resizable) {
            updateCursor(event->globalPos());
        }
    }

    void resizeTo(const QPoint &point)
    {
        const QRect old = widget->frameGeometry();
        QRect next = old;
        // Corners come before edges: a point close to a corner also sets the edge flags, and
        // testing those first would resize one dimension only.
        if (pressHit.topLeft) {
            next.setTopLeft(point);
        } else if (pressHit.bottomLeft) {
            next.setBottomLeft(point);
        } else if (pressHit.topRight) {
            next.setTopRight(point);
        } else if (pressHit.bottomRight) {
            next.setBottomRight(point);
        } else if (pressHit.left) {
            next.setLeft(point.x());
        } else if (pressHit.right) {
            next.setRight(point.x());
        } else if (pressHit.top) {
            next.setTop(point.y());
        } else if (pressHit.bottom) {
            next.setBottom(point.y());
        }
        // Pulling a side past the opposite one gives an invalid rectangle; that move is ignored
        // and the window keeps its size.
        if (!next.isValid())
            return;
        // Too small or too large: the side that moved goes back, so the opposite side never moves
        // (the toolkit would otherwise clamp the size and keep the moved side's new place).
        if (next.width() < widget->minimumWidth() || next.width() > widget->maximumWidth()) {
            // The unchanged side tells which one moved. With a minimum of 200 and a window from
            // 100 to 499, pulling the left side to 350 leaves 150, so left returns to 100.
            if (next.left() == old.left())
                next.setRight(old.right());
            else
                next.setLeft(old.left());
        }
        if (next.height() < widget->minimumHeight() || next.height() > widget->maximumHeight()) {
            if (next.top() == old.top())
                next.setBottom(old.bottom());
            else
                next.setTop(old.top());
        }
        widget->setGeometry(next);
    }

    void updateCursor(const QPoint &point)
    {
        if (widget->isMaximized() || widget->isFullScreen()) {
            // Only a cursor set by this class is undone here, so the widget's own cursor is not
            // reset on each move.
            if (cursorChanged) {
                widget->unsetCursor();
                cursorChanged = false;
            }
            return;
        }
        testEdges(hoverHit, point, widget->frameGeometry());
        if (hoverHit.topLeft || hoverHit.bottomRight) {
            setCursor(Qt::SizeFDiagCursor);
        } else if (hoverHit.topRight || hoverHit.bottomLeft) {
            setCursor(Qt::SizeBDiagCursor);
        } else if (hoverHit.left || hoverHit.right) {
            setCursor(Qt::SizeHorCursor);
        } else if (hoverHit.top || hoverHit.bottom) {
            setCursor(Qt::SizeVerCursor);
        } else if (cursorChanged) {
            widget->unsetCursor();
            cursorChanged = false;
        }
    }

    void setCursor(Qt::CursorShape shape)
    {
        widget->setCursor(shape);
        cursorChanged = true;
    }

    // The whole width and at least the title band stay on the screen's available area.
    void keepInScreen()
    {
        const QRect g = widget->geometry();
        const QRect a = QApplication::desktop()->availableGeometry(widget);
        const int t = pressHit.titleHeight;
        int x = g.left();
        if (g.left() < a.left())
            x = a.left();
        else if (g.right() > a.right())
            x = a.right() - g.width();
        // bottom() is the last row inside the area. If that is 1079 and the title 30 high, the top
        // may go down to 1049, which keeps the title visible.
        int y = g.top();
        if (g.top() < a.top())
            y = a.top();
        else if (g.top() > a.bottom() - t)
            y = a.bottom() - t;
        widget->move(x, y);
    }

    // Not owned; the helper deletes this state before the settings.
    FramelessHelperSettings *settings;
    QPointer<QWidget> widget;
    QPoint pressOffset;
    // Fixed at the press for the whole drag, so the chosen edge holds even when the pointer leaves
    // its band; hoverHit is recomputed as the pointer moves.
    FramelessEdgeHit pressHit;
    FramelessEdgeHit hoverHit;
    bool leftButtonDown = false;
    bool cursorChanged = false;
    bool pressInTitle = false;
    Qt::WindowFlags savedWindowFlags;
};

FramelessHelper::FramelessHelper(QObject *parent)
    : QObject(parent)
    , settings(new FramelessHelperSettings)
{
}

FramelessHelper::~FramelessHelper()
{
    delete settings->widgetState;
    delete settings;
}

// Serves one widget for the helper's whole life: a null widget or a second call is ignored.
void FramelessHelper::activateOn(QWidget *widget)
{
    if (!widget || settings->widgetState)
        return;
    settings->widgetState = new FramelessWidgetState(settings, widget);
    widget->installEventFilter(this);
}

void FramelessHelper::setTitleHeight(int height)
{
    // A height of 0 is ignored too, so a title band once set cannot be removed this way.
    if (height == 0 || !settings->widgetState)
        return;
    settings->widgetState->pressHit.titleHeight = height;
    settings->widgetState->hoverHit.titleHeight = height;
}

void FramelessHelper::setMovable(bool movable)
{
    settings->movable = movable;
}

void FramelessHelper::setResizable(bool resizable)
{
    settings->resizable = resizable;
}

void FramelessHelper::setKeepInScreen(bool keepInScreen)
{
    settings->keepInScreen = keepInScreen;
}

// Returning true ends the handling of these events, so the widget's own press, move, release,
// leave and hover handlers do not see them. Other events pass through unchanged.
bool FramelessHelper::eventFilter(QObject *watched, QEvent *event)
{
    FramelessWidgetState *state = settings->widgetState;
    if (!state || !state->widget || watched != state->widget)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::Leave:
    case QEvent::HoverMove:
        state->handleEvent(event);
        return true;
    case QEvent::MouseButtonRelease:
        state->handleEvent(event);
        // Checked on release only, so the window may leave the screen during a drag and comes back
        // when the button is let go.
        if (settings->keepInScreen && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
            state->keepInScreen();
        return true;
    default:
        return QObject::eventFilter(watched, event);
    }
}
