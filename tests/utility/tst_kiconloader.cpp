/*
 * Checks how a list of image names separated by semicolons becomes a QIcon with one image per
 * mode, and how the scale factor selects the image folder. Since each fixture image has a single
 * colour and a size that depends on its folder, one pixel or the size list shows which image was
 * loaded. Most tests build their own KIconLoader and so start with an empty cache; the last goes
 * through pngIcon instead.
 */
#include "kiconloader.h"

#include <corvane/klitestyle.h>

#include <QtTest>

// The fixture resources hold one-colour images: 4 px square plain, 8 px square high-dpi.
class TestIconLoader : public QObject
{
    Q_OBJECT
private slots:
    // The factor outlives a test, so it is reset here; a 2.0 left behind would give later tests
    // the 8 px images.
    void cleanup() { KLiteStyle::setScaleFactorSeam(0); }
    void choosesFolderByFactor_data();
    void choosesFolderByFactor();
    void givesEachLookItsImage();
    void leavesLooksOfEmptyPartsWithoutImage();
    void missingImagesGiveNullIcon();
    void cachesBySpecAlone();
    void processLoaderServesPng();
};

namespace {

// Only fit for modes that have an image: for the others QIcon derives a picture from another mode,
// so a colour can't show that one is missing.
QColor colourOf(const QIcon &icon, QIcon::Mode mode)
{
    return icon.pixmap(QSize(4, 4), mode).toImage().pixelColor(1, 1);
}

// Lists just the images stored for this mode, so an empty list means none was set.
QList<QSize> sizesOf(const QIcon &icon, QIcon::Mode mode)
{
    return icon.availableSizes(mode, QIcon::Off);
}

} // namespace

void TestIconLoader::choosesFolderByFactor_data()
{
    QTest::addColumn<qreal>("factor");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QSize>("imageSize");
    QTest::newRow("1.0") << 1.0 << ":/icon/icon_red.png" << QSize(4, 4);
    // Any factor tested above 1.0 takes the high-dpi folder, not only whole steps.
    QTest::newRow("1.25") << 1.25 << ":/icon/highdpi/icon_red.png" << QSize(8, 8);
    QTest::newRow("2.0") << 2.0 << ":/icon/highdpi/icon_red.png" << QSize(8, 8);
}

void TestIconLoader::choosesFolderByFactor()
{
    QFETCH(qreal, factor);
    QFETCH(QSize, imageSize);
    KLiteStyle::setScaleFactorSeam(factor);
    QTEST(iconResourcePath(QStringLiteral("icon_red"), QStringLiteral(".png")), "path");
    KIconLoader loader;
    const QIcon icon = loader.loadIcon(QStringLiteral("icon_red;"), QStringLiteral(".png"));
    // The size is that of the stored image: 8 px shows that the high-dpi file was read, not the
    // plain one enlarged.
    QCOMPARE(sizesOf(icon, QIcon::Normal), QList<QSize> {imageSize});
}

void TestIconLoader::givesEachLookItsImage()
{
    KIconLoader loader;
    // A fifth part is ignored: black appears in no look.
    const QIcon icon
        = loader.loadIcon(QStringLiteral("icon_red;icon_lime;icon_blue;icon_white;icon_black"), QStringLiteral(".png"));
    QCOMPARE(colourOf(icon, QIcon::Normal), QColor(Qt::red));
    // Qt::green is (0, 255, 0), the colour that web names call lime.
    QCOMPARE(colourOf(icon, QIcon::Active), QColor(Qt::green));
    QCOMPARE(colourOf(icon, QIcon::Selected), QColor(Qt::blue));
    QCOMPARE(colourOf(icon, QIcon::Disabled), QColor(Qt::white));
}

void TestIconLoader::leavesLooksOfEmptyPartsWithoutImage()
{
    KIconLoader loader;
    const QIcon normalOnly = loader.loadIcon(QStringLiteral("icon_red;"), QStringLiteral(".png"));
    QVERIFY(!normalOnly.isNull());
    QCOMPARE(sizesOf(normalOnly, QIcon::Normal).size(), 1);
    QVERIFY(sizesOf(normalOnly, QIcon::Active).isEmpty());
    QVERIFY(sizesOf(normalOnly, QIcon::Disabled).isEmpty());

    // An empty part keeps its place: blue is third and stays with Selected instead of moving up to
    // Active.
    const QIcon gap = loader.loadIcon(QStringLiteral("icon_red;;icon_blue"), QStringLiteral(".png"));
    QVERIFY(sizesOf(gap, QIcon::Active).isEmpty());
    QCOMPARE(colourOf(gap, QIcon::Selected), QColor(Qt::blue));
}

void TestIconLoader::missingImagesGiveNullIcon()
{
    KIconLoader loader;
    QVERIFY(loader.loadIcon(QString(), QStringLiteral(".png")).isNull());
    // Names without an image add nothing, so the icon is null rather than filled with empty
    // pixmaps.
    QVERIFY(loader.loadIcon(QStringLiteral("no_such;no_such_hover"), QStringLiteral(".png")).isNull());
    // Names are case-sensitive.
    QVERIFY(loader.loadIcon(QStringLiteral("ICON_RED"), QStringLiteral(".png")).isNull());
}

void TestIconLoader::cachesBySpecAlone()
{
    KIconLoader loader;
    const QIcon first = loader.loadIcon(QStringLiteral("icon_red"), QStringLiteral(".png"));
    QVERIFY(!first.isNull());
    // Another suffix and a later change of factor do not rebuild the icon of a spec.
    KLiteStyle::setScaleFactorSeam(2.0);
    const QIcon again = loader.loadIcon(QStringLiteral("icon_red"), QStringLiteral(".gif"));
    // Copies of an icon share their cache key and a newly built one gets its own, so equal keys
    // prove a cache hit.
    QCOMPARE(again.cacheKey(), first.cacheKey());
    QCOMPARE(sizesOf(again, QIcon::Normal), QList<QSize> {QSize(4, 4)});
}

void TestIconLoader::processLoaderServesPng()
{
    const QIcon icon = pngIcon(QStringLiteral("icon_lime;icon_red"));
    QCOMPARE(colourOf(icon, QIcon::Normal), QColor(Qt::green));
    // The same key on a second call shows that pngIcon keeps its icons between calls.
    QCOMPARE(pngIcon(QStringLiteral("icon_lime;icon_red")).cacheKey(), icon.cacheKey());
}

QTEST_MAIN(TestIconLoader)
#include "tst_kiconloader.moc"
