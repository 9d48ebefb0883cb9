/*
 * Checks the layout helpers against pixel values written out by hand at scale factors from 1.0 to
 * 2.0. Most cases force a factor through KLiteStyle::setScaleFactorSeam, which acts on the whole
 * process, and cleanup() resets it after each row; only the first reads the factor from the
 * screen. The expected numbers fix the rounding direction, toward zero throughout. The strip
 * helpers change the rectangle they are given, so both the piece cut off and the remainder are
 * compared.
 */
#include "kdpiutil.h"

#include <corvane/klitestyle.h>

#include <QScreen>
#include <QtTest>

// Test data columns are stored as variants, which need QMargins declared as a metatype.
Q_DECLARE_METATYPE(QMargins)

// Layout arithmetic at the factors the display settings offer.
class TestDpiUtil : public QObject
{
    Q_OBJECT
private slots:
    // Runs after every data row, also a failed one, so a forced factor does not leak into the
    // next.
    void cleanup() { KLiteStyle::setScaleFactorSeam(0); }
    void readsScreenInQuarterSteps();
    void scalesToWholePixels_data();
    void scalesToWholePixels();
    void cutsStrips_data();
    void cutsStrips();
    void centersTowardZero();
    void roundsChosenCorners_data();
    void roundsChosenCorners();
    void plainRectangleForNoCorner();
};

void TestDpiUtil::readsScreenInQuarterSteps()
{
    // The offscreen screen reports 100 dpi, which is the 100 % setting, not 104 %.
    QVERIFY(qFuzzyCompare(QGuiApplication::primaryScreen()->logicalDotsPerInch(), 100.0));
    // 100 / 96 is about 1.04, which becomes 1.0 in steps of a quarter.
    QCOMPARE(dpiScaleFactor(), 1.0);
    QCOMPARE(dpiScaled(12), 12.0);
}

// Fractions are dropped, not rounded: 323 * 1.25 = 403.75 gives 403, and 3 * 1.25 = 3.75 gives 3.
void TestDpiUtil::scalesToWholePixels_data()
{
    QTest::addColumn<qreal>("factor");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QMargins>("margins");
    QTest::newRow("1.0") << 1.0 << QSize(323, 49) << QMargins(1, 2, 3, 4);
    QTest::newRow("1.25") << 1.25 << QSize(403, 61) << QMargins(1, 2, 3, 5);
    QTest::newRow("1.5") << 1.5 << QSize(484, 73) << QMargins(1, 3, 4, 6);
    QTest::newRow("2.0") << 2.0 << QSize(646, 98) << QMargins(2, 4, 6, 8);
}

void TestDpiUtil::scalesToWholePixels()
{
    QFETCH(qreal, factor);
    QFETCH(QSize, size);
    QFETCH(QMargins, margins);
    KLiteStyle::setScaleFactorSeam(factor);
    QCOMPARE(dpiScaleFactor(), factor);
    QCOMPARE(dpiScaledSize(323, 49), size);
    QCOMPARE(dpiScaledMargins(1, 2, 3, 4), margins);
    // The margins are added as they are, at any factor: 10 + 1 + 3 = 14 and 20 + 2 + 4 = 26.
    QCOMPARE(sizeWithMargins(QSize(10, 20), QMargins(1, 2, 3, 4)), QSize(14, 26));
}

// The length is taken as given and not scaled; the factor only widens the gap between strip and
// rest. For "left 1.5" the strip ends at 0 + 30 - 1.5 = 28.5, so 28, and the rest starts at 0 + 30
// = 30, leaving column 29 to neither. For "right to 30 at 1.5" the strip starts at 30 - 20 + 1.5 =
// 11.5, so 11, and the rest ends at 10.
void TestDpiUtil::cutsStrips_data()
{
    QTest::addColumn<qreal>("factor");
    QTest::addColumn<QString>("side");
    QTest::addColumn<QRect>("rect");
    QTest::addColumn<int>("length");
    QTest::addColumn<QRect>("strip");
    QTest::addColumn<QRect>("rest");

    // Corner points are inclusive, so this is 100 wide and 10 high. The centred squares of 16
    // therefore start at (10 - 16) / 2 = -3.
    const QRect hundred(QPoint(0, 0), QPoint(99, 9));
    QTest::newRow("left 1.0") << 1.0 << "left" << hundred << 30 << QRect(QPoint(0, 0), QPoint(29, 9))
                              << QRect(QPoint(30, 0), QPoint(99, 9));
    QTest::newRow("left 1.5") << 1.5 << "left" << hundred << 30 << QRect(QPoint(0, 0), QPoint(28, 9))
                              << QRect(QPoint(30, 0), QPoint(99, 9));
    QTest::newRow("left from 10 at 1.5") << 1.5 << "left" << QRect(QPoint(10, 0), QPoint(50, 9)) << 20
                                         << QRect(QPoint(10, 0), QPoint(28, 9)) << QRect(QPoint(30, 0), QPoint(50, 9));
    QTest::newRow("right 1.0") << 1.0 << "right" << hundred << 30 << QRect(QPoint(70, 0), QPoint(99, 9))
                               << QRect(QPoint(0, 0), QPoint(69, 9));
    QTest::newRow("right to 30 at 1.5") << 1.5 << "right" << QRect(QPoint(0, 0), QPoint(30, 9)) << 20
                                        << QRect(QPoint(11, 0), QPoint(30, 9)) << QRect(QPoint(0, 0), QPoint(10, 9));
    QTest::newRow("top 1.0") << 1.0 << "top" << QRect(0, 0, 10, 100) << 40 << QRect(0, 0, 10, 40)
                             << QRect(QPoint(0, 40), QPoint(9, 99));
    QTest::newRow("top 1.5") << 1.5 << "top" << QRect(0, 0, 10, 100) << 40 << QRect(QPoint(0, 0), QPoint(9, 38))
                             << QRect(QPoint(0, 40), QPoint(9, 99));
    // -10 + 5 - 1.5 = -6.5: toward zero is -6, downward would be -7.
    QTest::newRow("negative left at 1.5")
        << 1.5 << "left" << QRect(QPoint(-10, 0), QPoint(10, 9)) << 5 << QRect(QPoint(-10, 0), QPoint(-6, 9))
        << QRect(QPoint(-5, 0), QPoint(10, 9));
    QTest::newRow("left centred 1.0") << 1.0 << "left centred" << hundred << 16 << QRect(0, -3, 16, 16)
                                      << QRect(QPoint(16, 0), QPoint(99, 9));
    // At 1.5 the strip is 0..14, one pixel narrower than the square: it starts at (15 - 16) / 2 = 0.
    QTest::newRow("left centred 1.5") << 1.5 << "left centred" << hundred << 16 << QRect(0, -3, 16, 16)
                                      << QRect(QPoint(16, 0), QPoint(99, 9));
    QTest::newRow("right centred 1.0") << 1.0 << "right centred" << hundred << 16 << QRect(84, -3, 16, 16)
                                       << QRect(QPoint(0, 0), QPoint(83, 9));
}

void TestDpiUtil::cutsStrips()
{
    QFETCH(qreal, factor);
    QFETCH(QString, side);
    QFETCH(QRect, rect);
    QFETCH(int, length);
    KLiteStyle::setScaleFactorSeam(factor);

    QRect strip;
    if (side == QLatin1String("left"))
        strip = takeLeftRect(rect, length);
    else if (side == QLatin1String("right"))
        strip = takeRightRect(rect, length);
    else if (side == QLatin1String("top"))
        strip = takeTopRect(rect, length);
    else if (side == QLatin1String("left centred"))
        strip = takeLeftCenteredRect(rect, QSize(length, length));
    else
        strip = takeRightCenteredRect(rect, QSize(length, length));
    // The call above has already shortened rect, so it now holds the rest.
    QTEST(strip, "strip");
    QTEST(rect, "rest");
}

void TestDpiUtil::centersTowardZero()
{
    // (15 - 20) / 2 is -2 in integer division, not -3.
    QCOMPARE(centeredRect(QRect(0, 0, 15, 15), QSize(20, 20)), QRect(-2, -2, 20, 20));
    // Odd differences lose their half: 10 + (31 - 10) / 2 = 20 and 20 + (11 - 4) / 2 = 23.
    QCOMPARE(centeredRect(QRect(10, 20, 31, 11), QSize(10, 4)), QRect(20, 23, 10, 4));
}

void TestDpiUtil::roundsChosenCorners_data()
{
    QTest::addColumn<int>("corners");
    QTest::newRow("none") << 0;
    QTest::newRow("top left") << int(RoundedTopLeft);
    QTest::newRow("bottom pair") << int(RoundedBottomLeft | RoundedBottomRight);
    QTest::newRow("all") << int(RoundedAllCorners);
}

void TestDpiUtil::roundsChosenCorners()
{
    QFETCH(int, corners);
    // The radius must stay 8 at this factor. The top left arc then has its centre at (18, 28), and
    // the point (18, 20.5) tested below is 7.5 away, inside. Scaled to 12 the centre would be (22,
    // 32), about 12.2 away, and the point would fall outside.
    KLiteStyle::setScaleFactorSeam(1.5);
    const QRect rect(10, 20, 100, 60);
    const QPainterPath path = roundedRectPath(rect, 8, corners);

    // The path covers exactly the rectangle's pixels, whatever the factor.
    QCOMPARE(path.boundingRect(), QRectF(rect));
    // The centres of the four corner pixels, in the same order as bits. Each is about 10.6 from
    // its arc's centre, beyond the radius of 8, so it is covered only while its corner stays
    // square.
    const QPointF corner[] = {{10.5, 20.5}, {109.5, 20.5}, {10.5, 79.5}, {109.5, 79.5}};
    const int bits[] = {RoundedTopLeft, RoundedTopRight, RoundedBottomLeft, RoundedBottomRight};
    for (int i = 0; i < 4; ++i)
        QCOMPARE(path.contains(corner[i]), !(corners & bits[i]));
    // Inside the radius but off the very corner, the arc still encloses the point.
    QVERIFY(path.contains(QPointF(18, 20.5)));
    QVERIFY(path.contains(QPointF(10.5, 72)));
    QVERIFY(path.contains(QPointF(60, 50)));
}

void TestDpiUtil::plainRectangleForNoCorner()
{
    QPainterPath expected;
    expected.addRect(QRectF(10, 20, 100, 60));
    // Paths are compared element by element, so an outline with arcs of no size would not pass.
    QCOMPARE(roundedRectPath(QRect(10, 20, 100, 60), 8, 0), expected);
}

QTEST_MAIN(TestDpiUtil)
#include "tst_kdpiutil.moc"
