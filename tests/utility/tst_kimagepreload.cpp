#include "kimagepreload.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

// The window's images, decoded ahead, must look exactly as the toolkit's own reading of them.
class TestImagePreload : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup() { KImagePreload::end(); }
    void readsAsTheToolkitReads_data();
    void readsAsTheToolkitReads();
    void iconKeepsTheDeepestImageOfEachSize();
    void pixmapsShareTheDecodedPixels_data();
    void pixmapsShareTheDecodedPixels();
    void windowIconHandsItsImagesOverAsDecoded();
    void waitsForImagesStillBeingDecoded();
    void endFreesWhatWasDecoded();

private:
    QTemporaryDir dir;
    QString svgPath;
    QString iconPath;
    QString translucentPath;
    QString opaquePath;
};

namespace {

QByteArray pngOf(int side, const QColor &colour)
{
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "png");
    return data;
}

struct IconImage
{
    int side;
    int bitCount;
    QColor colour;
};

// An icon file of PNG images, each entry naming the colour depth it stands for.
QByteArray iconFile(const QVector<IconImage> &images)
{
    QByteArray file;
    const auto put16 = [&file](quint16 value) {
        char bytes[2];
        qToLittleEndian(value, bytes);
        file.append(bytes, 2);
    };
    const auto put32 = [&file](quint32 value) {
        char bytes[4];
        qToLittleEndian(value, bytes);
        file.append(bytes, 4);
    };
    put16(0);
    put16(1);
    put16(quint16(images.size()));
    QVector<QByteArray> data;
    for (const IconImage &image : images)
        data.append(pngOf(image.side, image.colour));
    quint32 offset = quint32(6 + 16 * images.size());
    for (int i = 0; i < images.size(); ++i) {
        file.append(char(images.at(i).side % 256));
        file.append(char(images.at(i).side % 256));
        file.append(2, '\0');
        put16(1);
        put16(quint16(images.at(i).bitCount));
        put32(quint32(data.at(i).size()));
        put32(offset);
        offset += quint32(data.at(i).size());
    }
    for (const QByteArray &bytes : qAsConst(data))
        file.append(bytes);
    return file;
}

void writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(data);
}

// Each available size of an icon with the colour of its image.
QMap<int, QRgb> looksOf(const QIcon &icon)
{
    QMap<int, QRgb> looks;
    for (const QSize &size : icon.availableSizes())
        looks.insert(size.width(), icon.pixmap(size).toImage().pixel(1, 1));
    return looks;
}

} // namespace

void TestImagePreload::initTestCase()
{
    QVERIFY(dir.isValid());
    // No suffix, as the header's images: the reader goes by the content.
    svgPath = dir.filePath(QStringLiteral("menu"));
    writeFile(svgPath,
              "<svg xmlns='http://www.w3.org/2000/svg' width='12' height='6'>"
              "<rect width='6' height='6' fill='#ff0000'/><rect x='6' width='6' height='6' fill='#0000ff'/>"
              "</svg>");
    // Both stored with an alpha channel, as image editors write them.
    translucentPath = dir.filePath(QStringLiteral("translucent.png"));
    writeFile(translucentPath, pngOf(64, QColor(0, 128, 255, 100)));
    opaquePath = dir.filePath(QStringLiteral("opaque.png"));
    writeFile(opaquePath, pngOf(64, QColor(0, 128, 255)));
    iconPath = dir.filePath(QStringLiteral("window.ico"));
    writeFile(iconPath, iconFile({{16, 8, Qt::red}, {16, 32, Qt::green}, {32, 32, Qt::blue}, {16, 4, Qt::yellow}}));
}

void TestImagePreload::readsAsTheToolkitReads_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("png") << QStringLiteral(":/icon/icon_lime.png");
    QTest::newRow("svg without suffix") << svgPath;
    QTest::newRow("icon file") << iconPath;
}

void TestImagePreload::readsAsTheToolkitReads()
{
    QFETCH(QString, path);
    const QImage own = QPixmap(path).toImage();
    QVERIFY(!own.isNull());
    KImagePreload::begin({path});
    QCOMPARE(loadPixmap(path).toImage(), own);
}

void TestImagePreload::iconKeepsTheDeepestImageOfEachSize()
{
    const QMap<int, QRgb> looks = looksOf(iconFileIcon(readImages(iconPath)));
    QCOMPARE(looks, (QMap<int, QRgb> {{16, QColor(Qt::green).rgb()}, {32, QColor(Qt::blue).rgb()}}));
    QCOMPARE(looks, looksOf(QIcon(iconPath)));
}

void TestImagePreload::pixmapsShareTheDecodedPixels_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("translucent png") << translucentPath;
    QTest::newRow("opaque png") << opaquePath;
}

// The main thread converts nothing: the window's pixmaps hold the very pixels decoded ahead.
void TestImagePreload::pixmapsShareTheDecodedPixels()
{
    QFETCH(QString, path);
    KImagePreload::begin({path});
    const QVector<QImage> decoded = KImagePreload::images(path);
    QVERIFY(!decoded.isEmpty());
    QCOMPARE(loadPixmap(path).toImage().constBits(), decoded.constFirst().constBits());
    QCOMPARE(loadPixmap(path).toImage(), QPixmap(path).toImage());
}

// The window system takes a window icon's images unpremultiplied: handed over, the icon's images
// are the very ones decoded off the main thread.
void TestImagePreload::windowIconHandsItsImagesOverAsDecoded()
{
    const QVector<QImage> decoded = readImages(iconPath);
    const QIcon icon = iconFileIcon(decoded);
    QCOMPARE(icon.availableSizes().size(), 2);
    for (const QSize &size : icon.availableSizes()) {
        // As the X platform hands an icon to the window manager.
        const QImage handed = icon.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32);
        QVERIFY(std::any_of(decoded.cbegin(), decoded.cend(),
                            [&handed](const QImage &image) { return image.constBits() == handed.constBits(); }));
    }
}

void TestImagePreload::waitsForImagesStillBeingDecoded()
{
    QStringList paths;
    for (int i = 0; i < 40; ++i)
        paths << svgPath << iconPath;
    paths << QStringLiteral(":/icon/icon_blue.png");
    KImagePreload::begin(paths);
    // The last one asked for at once: decoded by then, not missing.
    QCOMPARE(KImagePreload::images(paths.constLast()).size(), 1);
    QCOMPARE(KImagePreload::images(iconPath).size(), 4);
    QVERIFY(KImagePreload::images(QStringLiteral(":/icon/icon_red.png")).isEmpty());
}

void TestImagePreload::endFreesWhatWasDecoded()
{
    KImagePreload::begin({svgPath});
    QCOMPARE(KImagePreload::images(svgPath).size(), 1);
    KImagePreload::end();
    QVERIFY(KImagePreload::images(svgPath).isEmpty());
    QCOMPARE(loadPixmap(svgPath).toImage(), QPixmap(svgPath).toImage());
}

QTEST_MAIN(TestImagePreload)
#include "tst_kimagepreload.moc"
