// Runs under a real X server: dragging and the keep-on-screen clamp use its screen geometry.

#include "ktavdesktopflatbutton.h"
#include "ktavdesktopmessagebox.h"

#include <corvane/klitestyle.h>

#include <QApplication>
#include <QMouseEvent>
#include <QResource>
#include <QScreen>
#include <QTimer>
#include <QtTest>

namespace {

// Far too long for two lines of the box, which is what forces the text to be cut in
// longPathIsElidedWithinTwoLines.
const QString longPath = QStringLiteral(
    "/home/someone/Documents/Projects/2026/Quarterly reports for the northern region/Drafts and reviews/"
    "Second round of comments from the finance department/Final version approved by the board/"
    "summary-of-the-quarterly-report-with-all-appendices.docx");

// Asks for visibility relative to the box, not on the screen, so the result holds whether or not
// the box itself is shown; buttons hidden inside the box are left out.
QList<KTavDesktopFlatButton *> visibleButtons(const QWidget &box)
{
    QList<KTavDesktopFlatButton *> shown;
    const QList<KTavDesktopFlatButton *> buttons = box.findChildren<KTavDesktopFlatButton *>();
    for (KTavDesktopFlatButton *button : buttons) {
        if (button->isVisibleTo(&box))
            shown << button;
    }
    return shown;
}

// Takes the first visible button whose text matches exactly and gives null if there is none.
KTavDesktopFlatButton *buttonWithText(const QWidget &box, const QString &text)
{
    for (KTavDesktopFlatButton *button : visibleButtons(box)) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

// Recognises the close button by its lack of text, which works only as long as no other visible
// button in the box is without text.
KTavDesktopFlatButton *closeButton(const QWidget &box)
{
    return buttonWithText(box, QString());
}

// Keys go where a user's keys go: to the focused widget, else to the active window.
QWidget *keyTarget(QWidget *box)
{
    QWidget *focused = QApplication::focusWidget();
    return focused ? focused : box;
}

// Takes a global point and maps it to the widget at the time of sending. A drag can therefore be
// written in screen coordinates, even though the box moves between one event and the next.
void sendMouse(QWidget *widget, QEvent::Type type, const QPoint &global)
{
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, widget->mapFromGlobal(global), global, Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// Rows of the content area that hold ink of the content's grey, grouped into lines of text.
struct InkLines
{
    // Each pair holds the first and last y of one line, both inclusive; the entry of rightmost at
    // the same index is the largest x with ink in that line.
    QList<QPair<int, int>> rows;
    QList<int> rightmost;
};

// Joins consecutive rows with ink into one line and ends the line at the first row without any.
// Ink on rows 88 to 99 and 108 to 119, for example, gives the pairs (88, 99) and (108, 119).
InkLines inkLines(const QImage &image, const QRect &area)
{
    InkLines lines;
    int start = -1;
    int right = -1;
    // Goes one row past the area on purpose. No pixel is read there, so the row counts as empty
    // and closes a line that touches the bottom edge, which would otherwise be lost.
    for (int y = area.top(); y <= area.bottom() + 1; ++y) {
        int rowRight = -1;
        if (y <= area.bottom()) {
            for (int x = area.left(); x <= area.right(); ++x) {
                // Pixels of grey 200 or lighter count as background. As x only grows, the last hit
                // in a row is its rightmost one.
                if (qGray(image.pixel(x, y)) < 200)
                    rowRight = x;
            }
        }
        if (rowRight >= 0) {
            if (start < 0)
                start = y;
            right = qMax(right, rowRight);
        } else if (start >= 0) {
            lines.rows << qMakePair(start, y - 1);
            lines.rightmost << right;
            start = -1;
            right = -1;
        }
    }
    return lines;
}

} // namespace

class TestMessageBox : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Runs after each data row as well as after each plain test, so the factor 1.5 row can't
    // change the sizes that later tests expect.
    void cleanup() { KLiteStyle::setScaleFactorSeam(1.0); }
    void kindTwoShowsCloseAndOneButton_data();
    void kindTwoShowsCloseAndOneButton();
    void everyWayOutGivesZero_data();
    void everyWayOutGivesZero();
    void otherKeysDoNothing();
    void longPathIsElidedWithinTwoLines();
    void dragMovesBoxAndReleaseKeepsItOnScreen_data();
    void dragMovesBoxAndReleaseKeepsItOnScreen();
    void pressOnButtonDoesNotMoveBox();
};

void TestMessageBox::initTestCase()
{
    // The pixel positions and window moves below are meant for X11. A failure in initTestCase
    // makes QtTest skip the test functions, so a run on another platform stops here.
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    KLiteStyle::setScaleFactorSeam(1.0);
    QResource::registerResource(QCoreApplication::applicationDirPath()
                                + QStringLiteral("/mui/default/ktavdesktop.data"));
}

void TestMessageBox::kindTwoShowsCloseAndOneButton_data()
{
    QTest::addColumn<qreal>("factor");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("edge");
    QTest::addColumn<int>("closeGap");
    QTest::addColumn<int>("buttonGap");
    // Lengths at factor 1; the next row is the same set times 1.5, so 468 x 222 becomes 702 x 333
    // and the gaps 6, 12 and 32 become 9, 18 and 48.
    QTest::newRow("factor 1") << 1.0 << QSize(468, 222) << 6 << 12 << 32;
    QTest::newRow("factor 1.5") << 1.5 << QSize(702, 333) << 9 << 18 << 48;
}

void TestMessageBox::kindTwoShowsCloseAndOneButton()
{
    QFETCH(qreal, factor);
    QFETCH(QSize, size);
    QFETCH(int, edge);
    QFETCH(int, closeGap);
    QFETCH(int, buttonGap);
    // Has to come before the box is built, so that whatever the constructor measures already uses
    // this row's factor.
    KLiteStyle::setScaleFactorSeam(factor);
    KTavDesktopMessageBox box(nullptr, KTavDesktopMessageBox::CantOpenFile);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    QCOMPARE(box.size(), size);
    QCOMPARE(box.minimumSize(), box.maximumSize());
    QVERIFY(box.isModal());
    QVERIFY(box.windowFlags() & Qt::FramelessWindowHint);
    // Qt::Tool shares bits with Qt::Dialog and Qt::Popup, so testing it with a plain bitwise and
    // would also succeed for those; the type is masked out and compared as a whole.
    QCOMPARE(box.windowFlags() & Qt::WindowType_Mask, Qt::Tool);
    QVERIFY(box.testAttribute(Qt::WA_TranslucentBackground));

    QCOMPARE(visibleButtons(box).size(), 2);
    KTavDesktopFlatButton *close = closeButton(box);
    KTavDesktopFlatButton *ok = buttonWithText(box, QStringLiteral("OK"));
    QVERIFY(close);
    QVERIFY(ok);
    // The panel is the box without the band of width edge around it. At factor 1 the box spans x 0
    // to 467 and the panel ends at 461, so the close button must end at 449 and the OK button at
    // 429.
    const QRect panel = box.rect().adjusted(edge, edge, -edge, -edge);
    QCOMPARE(close->geometry().top(), panel.top() + closeGap);
    QCOMPARE(close->geometry().right(), panel.right() - closeGap);
    QCOMPARE(ok->geometry().right(), panel.right() - buttonGap);
    QCOMPARE(ok->geometry().bottom(), panel.bottom() - buttonGap);
}

void TestMessageBox::everyWayOutGivesZero_data()
{
    QTest::addColumn<QString>("way");
    QTest::newRow("escape") << "escape";
    QTest::newRow("return") << "return";
    QTest::newRow("enter") << "enter";
    QTest::newRow("close button") << "close";
    QTest::newRow("OK button") << "ok";
    QTest::newRow("window closed") << "window";
}

void TestMessageBox::everyWayOutGivesZero()
{
    QFETCH(QString, way);
    KTavDesktopMessageBox box(nullptr, KTavDesktopMessageBox::CantOpenFile);
    box.setContentText(QStringLiteral("Unable to open \"/tmp/gone.txt\""));
    bool acted = false;
    // Queued before exec(), which blocks until the box closes; the action then runs inside the
    // event loop of exec(). Capturing by reference works because the locals live until exec() has
    // returned.
    QTimer::singleShot(100, &box, [&] {
        acted = true;
        QWidget *target = keyTarget(&box);
        if (way == QLatin1String("escape"))
            QTest::keyClick(target, Qt::Key_Escape);
        else if (way == QLatin1String("return"))
            QTest::keyClick(target, Qt::Key_Return);
        else if (way == QLatin1String("enter"))
            QTest::keyClick(target, Qt::Key_Enter, Qt::KeypadModifier);
        else if (way == QLatin1String("close"))
            QTest::mouseClick(closeButton(box), Qt::LeftButton);
        else if (way == QLatin1String("ok"))
            QTest::mouseClick(buttonWithText(box, QStringLiteral("OK")), Qt::LeftButton);
        else
            box.close();
    });
    // Ends the run if the way out failed, with a result the test rejects.
    QTimer::singleShot(3000, &box, [&box] { box.done(42); });
    // A result of 42 means that the chosen way did not close the box within three seconds. When it
    // does close, the box is destroyed at the end of the test and the pending timer goes with it.
    QCOMPARE(box.exec(), 0);
    // Makes sure the 0 was not simply a box that closed before the action ran.
    QVERIFY(acted);
}

void TestMessageBox::otherKeysDoNothing()
{
    KTavDesktopMessageBox box(nullptr, KTavDesktopMessageBox::CantOpenFile);
    // Space and Tab included: no button takes the focus, so none is clicked from the keyboard.
    QList<int> keys {Qt::Key_A,    Qt::Key_Z,     Qt::Key_1,      Qt::Key_Left,      Qt::Key_Right,
                     Qt::Key_Up,   Qt::Key_Down,  Qt::Key_Delete, Qt::Key_Backspace, Qt::Key_F1,
                     Qt::Key_Home, Qt::Key_Space, Qt::Key_Tab,    Qt::Key_Backtab,   Qt::Key_Space};
    QStringList targets;
    QTimer::singleShot(100, &box, [&] {
        for (int key : keys) {
            // Looked up anew for each key, because a key such as Tab could have moved the focus;
            // the class name is noted before the key is sent.
            QWidget *target = keyTarget(&box);
            targets << QString::fromLatin1(target->metaObject()->className());
            QTest::keyClick(target, Qt::Key(key));
            QCoreApplication::processEvents();
        }
        // The trailing blank sends one more Space, after the letters.
        QTest::keyClicks(keyTarget(&box), QStringLiteral("hello "));
        QCoreApplication::processEvents();
        // Still open after every one of them.
        box.done(box.isVisible() ? 7 : 8);
    });
    // The box is ended with 7 only if it is still visible after the last key, so any other result
    // means that a key closed it.
    QCOMPARE(box.exec(), 7);
    // No button took the focus: every key reached the box itself.
    targets.removeDuplicates();
    QCOMPARE(targets, QStringList {QStringLiteral("KTavDesktopMessageBox")});
}

void TestMessageBox::longPathIsElidedWithinTwoLines()
{
    KTavDesktopMessageBox box(nullptr, KTavDesktopMessageBox::CantOpenFile);
    const QString text
        = QStringLiteral("Unable to open \"%1\",This file may have been renamed, deleted or moved.").arg(longPath);
    box.setContentText(text);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    const QImage image = box.grab().toImage();

    // From below the title down to the button row: content rectangle 38..429 x 86..129.
    const QRect content(38, 86, 392, 44);
    // Starts at y 72, above the content rectangle, and runs down to the OK button, so text painted
    // outside the rectangle is caught by the two range checks below and not overlooked.
    const QRect band(content.left(), 72, content.width(), buttonWithText(box, QStringLiteral("OK"))->y() - 72);
    const InkLines lines = inkLines(image, band);
    QCOMPARE(lines.rows.size(), 2);
    QVERIFY(lines.rows.first().first >= content.top());
    QVERIFY(lines.rows.last().second <= content.bottom());
    // The second line stops short of the right edge: the text was cut to fit two lines.
    QVERIFY(lines.rightmost.last() < content.right() - 10);

    // Its start is kept: the first words look as they do in a box holding only them.
    KTavDesktopMessageBox start(nullptr, KTavDesktopMessageBox::CantOpenFile);
    // The first 24 characters are: Unable to open "/home/so. That is short enough for a single
    // line, so nothing is cut in this second box.
    start.setContentText(text.left(24));
    start.show();
    QVERIFY(QTest::qWaitForWindowExposed(&start));
    const QImage startImage = start.grab().toImage();
    // A strip of 120 x 12 pixels from the first row with ink, so it covers only the beginning of
    // the first line.
    const QRect firstWords(content.left(), lines.rows.first().first, 120, 12);
    bool found = false;
    // One line may sit at another height than two, so the strip is compared at each vertical
    // offset from -44 to 44 until it matches; the horizontal position has to be the same.
    for (int shift = -content.height(); shift <= content.height() && !found; ++shift)
        found = image.copy(firstWords) == startImage.copy(firstWords.translated(0, shift));
    QVERIFY(found);

    // A short text stays on one line.
    box.setContentText(QStringLiteral("Unable to open \"/tmp/a.txt\""));
    box.repaint();
    QCOMPARE(inkLines(box.grab().toImage(), band).rows.size(), 1);
}

void TestMessageBox::dragMovesBoxAndReleaseKeepsItOnScreen_data()
{
    // The target is where the top left corner of the box is dragged to, not the pointer. The rows
    // rely on the screen size: a box of 468 x 222 at (1100, 200) reaches x 1567, so the available
    // area must end before that, and at y 700 it reaches 921.
    QTest::addColumn<QPoint>("target");
    QTest::addColumn<QString>("expected");
    QTest::newRow("inside") << QPoint(150, 130) << "same";
    QTest::newRow("past the right edge") << QPoint(1100, 200) << "right";
    QTest::newRow("past the bottom") << QPoint(300, 700) << "bottom";
    QTest::newRow("above the top") << QPoint(300, -100) << "top";
    QTest::newRow("past the left edge") << QPoint(-200, 200) << "left";
}

void TestMessageBox::dragMovesBoxAndReleaseKeepsItOnScreen()
{
    QFETCH(QPoint, target);
    QFETCH(QString, expected);
    const QRect a = QGuiApplication::primaryScreen()->availableGeometry();
    KTavDesktopMessageBox box(nullptr, KTavDesktopMessageBox::CantOpenFile);
    box.move(100, 100);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    // Moves go through the X server and take effect later, so the position is polled; the drag
    // arithmetic below needs the box to be at (100, 100).
    QTRY_COMPARE(box.pos(), QPoint(100, 100));

    // A press on the panel's empty middle, away from the buttons.
    const QPoint grip = box.mapToGlobal(QPoint(200, 100));
    sendMouse(&box, QEvent::MouseButtonPress, grip);
    // The pointer travels by the target minus the start position. For the target (150, 130) that
    // is (50, 30), whatever point of the box was gripped.
    sendMouse(&box, QEvent::MouseMove, grip + target - QPoint(100, 100));
    // While the button is down the box follows freely, even off the screen; only the release
    // brings it back.
    QTRY_COMPARE(box.pos(), target);
    sendMouse(&box, QEvent::MouseButtonRelease, grip + target - QPoint(100, 100));

    QPoint settled = target;
    if (expected == QLatin1String("right"))
        settled.setX(a.right() - box.width());
    else if (expected == QLatin1String("bottom"))
        settled.setY(a.bottom() - box.height());
    else if (expected == QLatin1String("top"))
        settled.setY(a.top());
    else if (expected == QLatin1String("left"))
        settled.setX(a.left());
    // Subtracting the full width from the inclusive right() leaves one free column: with an area
    // of x 0 to 1279 the box settles at 811 and ends at 1278. The same holds for the bottom.
    QTRY_COMPARE(box.pos(), settled);
    QVERIFY(a.contains(box.geometry()));
}

void TestMessageBox::pressOnButtonDoesNotMoveBox()
{
    KTavDesktopMessageBox box(nullptr, KTavDesktopMessageBox::CantOpenFile);
    box.move(100, 100);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    QTRY_COMPARE(box.pos(), QPoint(100, 100));
    KTavDesktopFlatButton *ok = buttonWithText(box, QStringLiteral("OK"));
    const QPoint grip = ok->mapToGlobal(ok->rect().center());
    // Sent to the button and not to the box. Qt would hand an ignored press on to the parent, and
    // the box could then take it as the start of a drag.
    sendMouse(ok, QEvent::MouseButtonPress, grip);
    sendMouse(ok, QEvent::MouseMove, grip + QPoint(60, 40));
    // A wrong move would show only after a delay, so the test waits before it checks that the
    // position is unchanged; polling would succeed at once and prove nothing.
    QTest::qWait(50);
    QCOMPARE(box.pos(), QPoint(100, 100));
}

QTEST_MAIN(TestMessageBox)
#include "tst_ktavdesktopmessagebox.moc"
