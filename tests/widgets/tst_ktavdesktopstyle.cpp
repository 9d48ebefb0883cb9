/*
 * Wraps a Fusion style at given scale factors and compares the pixel metrics that come back, then
 * installs the style in the application and measures a real menu laid out with it. The menu's
 * vertical margin has to be 0 and its panel width 8 times the factor, while the other metrics
 * checked have to equal those of the wrapped style.
 */
#include "widgets/ktavdesktopstyle.h"

#include <corvane/klitestyle.h>

#include <QMenu>
#include <QPointer>
#include <QStyleFactory>
#include <QtTest>

// Menus get their margins from the style sheet and a wider panel; everything else is the
// platform's.
class TestTavDesktopStyle : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { KLiteStyle::setScaleFactorSeam(0); }
    void changesMenuMetrics_data();
    void changesMenuMetrics();
    void keepsOtherMetrics_data();
    void keepsOtherMetrics();
    void menuHasNoVerticalMargin();
};

void TestTavDesktopStyle::changesMenuMetrics_data()
{
    QTest::addColumn<qreal>("factor");
    QTest::addColumn<int>("panelWidth");
    // The width is 8 times the factor: 8 x 1.25 = 10 and 8 x 1.5 = 12.
    QTest::newRow("1.0") << 1.0 << 8;
    QTest::newRow("1.25") << 1.25 << 10;
    QTest::newRow("1.5") << 1.5 << 12;
    QTest::newRow("2.0") << 2.0 << 16;
}

void TestTavDesktopStyle::changesMenuMetrics()
{
    QFETCH(qreal, factor);
    KLiteStyle::setScaleFactorSeam(factor);
    KTavDesktopStyle style(QStyleFactory::create(QStringLiteral("Fusion")));
    QCOMPARE(style.pixelMetric(QStyle::PM_MenuVMargin), 0);
    QTEST(style.pixelMetric(QStyle::PM_MenuPanelWidth), "panelWidth");
}

void TestTavDesktopStyle::keepsOtherMetrics_data()
{
    QTest::addColumn<int>("metric");
    QTest::newRow("scroll bar extent") << int(QStyle::PM_ScrollBarExtent);
    QTest::newRow("button margin") << int(QStyle::PM_ButtonMargin);
    QTest::newRow("frame width") << int(QStyle::PM_DefaultFrameWidth);
    QTest::newRow("menu horizontal margin") << int(QStyle::PM_MenuHMargin);
}

void TestTavDesktopStyle::keepsOtherMetrics()
{
    QFETCH(int, metric);
    KLiteStyle::setScaleFactorSeam(1.5);
    QStyle *base = QStyleFactory::create(QStringLiteral("Fusion"));
    // Read from the base before it is handed to the style under test, so the expected value can't
    // be affected by the wrapping.
    const int expected = base->pixelMetric(QStyle::PixelMetric(metric));
    KTavDesktopStyle style(base);
    QCOMPARE(style.pixelMetric(QStyle::PixelMetric(metric)), expected);
}

void TestTavDesktopStyle::menuHasNoVerticalMargin()
{
    KLiteStyle::setScaleFactorSeam(1.5);
    // QApplication takes ownership of the style set below, so it is made on the heap and not
    // deleted here; the QPointer turns null once the application deletes it.
    QPointer<KTavDesktopStyle> style = new KTavDesktopStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setStyle(style);
    QMenu menu;
    menu.addAction(QStringLiteral("first"));
    QAction *last = menu.addAction(QStringLiteral("last"));
    menu.ensurePolished();
    menu.adjustSize();
    // The panel width at factor 1.5, 8 x 1.5, as in the table above. With no vertical margin it is
    // all that separates the actions from the menu's edges.
    const int panel = 12;
    QCOMPARE(menu.actionGeometry(menu.actions().first()).top(), panel);
    // bottom() is the last row of the action, so it is compared with the last row of the menu,
    // height - 1. A height of 100 and a bottom of 87 would give 99 - 87 = 12.
    QCOMPARE(menu.sizeHint().height() - 1 - menu.actionGeometry(last).bottom(), panel);
}

QTEST_MAIN(TestTavDesktopStyle)
#include "tst_ktavdesktopstyle.moc"
