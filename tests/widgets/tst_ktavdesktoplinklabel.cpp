/*
 * Sends synthetic mouse and crossing events straight to a link label and checks the click signal
 * and the font underline that result. The labels are never shown, so nothing has to come from the
 * window system: two helpers build an event and deliver it synchronously, and the checks can
 * follow at once without waiting. The click tests count signal emissions or presses that reach a
 * parent, while the hover tests read the underline flag back from the label's font. Each test
 * builds its own label, so no state passes between them.
 */
#include "ktavdesktoplinklabel.h"

#include <QApplication>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QtTest>

namespace {

void sendMouse(QWidget *widget, QEvent::Type type, Qt::MouseButton button)
{
    const QPoint pos(5, 5);
    // The buttons argument is the state after the event, so a release must no longer hold the
    // released button: a left press carries LeftButton, a left release carries NoButton.
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent event(type, pos, widget->mapToGlobal(pos), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

void sendCrossing(QWidget *widget, QEvent::Type type)
{
    QEvent event(type);
    QApplication::sendEvent(widget, &event);
}

} // namespace

class TestLinkLabel : public QObject
{
    Q_OBJECT

private slots:
    void everyPressIsReported_data();
    void everyPressIsReported();
    void doubleClickReportsTwoPresses();
    void pressDoesNotReachParent();
    void hoverUnderlines();
    void alwaysUnderlinedIgnoresHover();
    void switchingOffKeepsUnderlineUntilLeave();
};

void TestLinkLabel::everyPressIsReported_data()
{
    QTest::addColumn<int>("buttonValue");
    QTest::newRow("left") << int(Qt::LeftButton);
    QTest::newRow("right") << int(Qt::RightButton);
    QTest::newRow("middle") << int(Qt::MiddleButton);
}

void TestLinkLabel::everyPressIsReported()
{
    QFETCH(int, buttonValue);
    const auto button = Qt::MouseButton(buttonValue);
    KTavDesktopLinkLabel label;
    label.setText(QStringLiteral("Click Here To Start The Local Search Service."));
    QSignalSpy clicked(&label, &KTavDesktopLinkLabel::labelClicked);
    sendMouse(&label, QEvent::MouseButtonPress, button);
    // Checked before the release is sent, so the signal has to come from the press itself; the
    // second check then shows that the release adds nothing.
    QCOMPARE(clicked.count(), 1);
    sendMouse(&label, QEvent::MouseButtonRelease, button);
    QCOMPARE(clicked.count(), 1);
}

void TestLinkLabel::doubleClickReportsTwoPresses()
{
    KTavDesktopLinkLabel label;
    QSignalSpy clicked(&label, &KTavDesktopLinkLabel::labelClicked);
    // What the toolkit delivers for a double click: the second press comes with a double-click event.
    sendMouse(&label, QEvent::MouseButtonPress, Qt::LeftButton);
    sendMouse(&label, QEvent::MouseButtonRelease, Qt::LeftButton);
    sendMouse(&label, QEvent::MouseButtonPress, Qt::LeftButton);
    sendMouse(&label, QEvent::MouseButtonDblClick, Qt::LeftButton);
    sendMouse(&label, QEvent::MouseButtonRelease, Qt::LeftButton);
    QCOMPARE(clicked.count(), 2);
}

void TestLinkLabel::pressDoesNotReachParent()
{
    struct Parent : QWidget
    {
        // Qt passes an ignored mouse event on to the parent widget, so this counter stays at 0
        // only if the label accepts the press.
        int presses = 0;
        void mousePressEvent(QMouseEvent *) override { ++presses; }
    } parent;
    auto *label = new KTavDesktopLinkLabel(&parent);
    sendMouse(label, QEvent::MouseButtonPress, Qt::LeftButton);
    QCOMPARE(parent.presses, 0);
}

void TestLinkLabel::hoverUnderlines()
{
    KTavDesktopLinkLabel label;
    QVERIFY(!label.font().underline());
    sendCrossing(&label, QEvent::Enter);
    QVERIFY(label.font().underline());
    sendCrossing(&label, QEvent::Leave);
    QVERIFY(!label.font().underline());
}

void TestLinkLabel::alwaysUnderlinedIgnoresHover()
{
    KTavDesktopLinkLabel label;
    QFont font = label.font();
    font.setPixelSize(17);
    label.setFont(font);
    label.setAlwaysUnderlined(true);
    QVERIFY(label.font().underline());
    sendCrossing(&label, QEvent::Enter);
    sendCrossing(&label, QEvent::Leave);
    QVERIFY(label.font().underline());
    // Only the underline changes, the rest of the font stays.
    QCOMPARE(label.font().pixelSize(), 17);
}

void TestLinkLabel::switchingOffKeepsUnderlineUntilLeave()
{
    KTavDesktopLinkLabel label;
    label.setAlwaysUnderlined(true);
    sendCrossing(&label, QEvent::Enter);
    // The label still counts as hovered here, as no Leave has been sent, so the underline has to
    // outlast the switch and go only with the Leave below.
    label.setAlwaysUnderlined(false);
    QVERIFY(label.font().underline());
    sendCrossing(&label, QEvent::Leave);
    QVERIFY(!label.font().underline());
}

QTEST_MAIN(TestLinkLabel)
#include "tst_ktavdesktoplinklabel.moc"
