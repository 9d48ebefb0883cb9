// The resource file beside the module holds every image of the list, in the plain and the high-dpi
// folder, and each one decodes the way its users read it.

#include "imagelist.h"
#include "kiconloader.h"

#include <corvane/klitestyle.h>

#include <QFile>
#include <QIcon>
#include <QImageReader>
#include <QMovie>
#include <QPixmap>
#include <QResource>
#include <QSvgRenderer>
#include <QtTest>

namespace {

// Reads every image of a multi-image file in index order, as the file-type icon engine does.
QVector<QImage> readAll(const QString &path, QByteArray *format)
{
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    *format = reader.format();
    QVector<QImage> images;
    for (int i = 0; i < 64; ++i) {
        const QImage image = reader.read();
        if (image.isNull())
            break;
        images.append(image);
        if (!reader.jumpToNextImage() && reader.imageCount() <= images.size())
            break;
    }
    return images;
}

} // namespace

class tst_Resources : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void imageDecodes_data();
    void imageDecodes();
    void iconLoaderFindsEveryWidgetImage_data();
    void iconLoaderFindsEveryWidgetImage();
    void shortcutIconCopyBesideModule();

private:
    QVector<ImageEntry> entries;
};

void tst_Resources::initTestCase()
{
    QString error;
    QVERIFY2(readImageList(QStringLiteral(KTAV_IMAGE_LIST), &entries, &error), qPrintable(error));
    QVERIFY(QFile::exists(QStringLiteral(KTAV_RESOURCE_FILE)));
    QVERIFY(QResource::registerResource(QStringLiteral(KTAV_RESOURCE_FILE)));
}

void tst_Resources::cleanupTestCase()
{
    QResource::unregisterResource(QStringLiteral(KTAV_RESOURCE_FILE));
}

void tst_Resources::imageDecodes_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("frames");

    for (const ImageEntry &entry : qAsConst(entries)) {
        QTest::addRow("%s", qPrintable(entry.path))
            << QStringLiteral(":/icon/") + entry.path << int(entry.kind) << entry.size << entry.frames;
        QTest::addRow("highdpi/%s", qPrintable(entry.path))
            << QStringLiteral(":/icon/highdpi/") + entry.path << int(entry.kind) << entry.size * 2 << entry.frames;
    }
}

void tst_Resources::imageDecodes()
{
    QFETCH(QString, path);
    QFETCH(int, kind);
    QFETCH(QSize, size);
    QFETCH(int, frames);

    QVERIFY2(QFile::exists(path), qPrintable(path));
    QByteArray format;
    const QVector<QImage> images = readAll(path, &format);
    switch (ImageEntry::Kind(kind)) {
    case ImageEntry::Png: {
        QCOMPARE(format, QByteArray("png"));
        QCOMPARE(images.size(), 1);
        QCOMPARE(images.first().size(), size);
        QVERIFY(hasInk(images.first()));
        // The icon loader adds it by path, as a pixmap.
        QVERIFY(!QPixmap(path).isNull());
        break;
    }
    case ImageEntry::Ico: {
        QCOMPARE(format, QByteArray("ico"));
        QVector<int> sides;
        for (const QImage &image : images) {
            QCOMPARE(image.width(), image.height());
            QVERIFY2(hasInk(image), qPrintable(QString::number(image.width())));
            sides.append(image.width());
        }
        QCOMPARE(sides, icoSizes());
        break;
    }
    case ImageEntry::Gif: {
        QCOMPARE(format, QByteArray("gif"));
        QCOMPARE(images.size(), frames);
        for (const QImage &image : images)
            QCOMPARE(image.size(), size);
        QMovie movie(path);
        QVERIFY(movie.isValid());
        QVERIFY(movie.jumpToFrame(0));
        QVERIFY(hasInk(movie.currentImage()));
        QCOMPARE(movie.loopCount(), -1); // spins for as long as it is shown
        break;
    }
    case ImageEntry::Svg: {
        QSvgRenderer renderer(path);
        QVERIFY(renderer.isValid());
        // Some of them have no suffix: the page header loads them as pixmaps by content.
        const QPixmap pixmap(path);
        QVERIFY(!pixmap.isNull());
        QVERIFY(hasInk(pixmap.toImage()));
        // The others are given to menu actions and buttons as icons, drawn at the size they are shown.
        const QPixmap shown = QIcon(path).pixmap(size);
        QCOMPARE(shown.size(), size);
        QVERIFY(hasInk(shown.toImage()));
        break;
    }
    }
}

void tst_Resources::iconLoaderFindsEveryWidgetImage_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<qreal>("factor");
    QTest::addColumn<QSize>("size");

    for (const ImageEntry &entry : qAsConst(entries)) {
        if (entry.kind != ImageEntry::Png)
            continue;
        const QString name = entry.path.chopped(4);
        QTest::addRow("%s at 1", qPrintable(name)) << name << qreal(1.0) << entry.size;
        QTest::addRow("%s at 1.5", qPrintable(name)) << name << qreal(1.5) << entry.size * 2;
    }
}

void tst_Resources::iconLoaderFindsEveryWidgetImage()
{
    QFETCH(QString, name);
    QFETCH(qreal, factor);
    QFETCH(QSize, size);

    // The widgets' own loader, with one image for all four looks.
    KLiteStyle::setScaleFactorSeam(factor);
    KIconLoader loader;
    const QIcon icon = loader.loadIcon(
        name + QLatin1Char(';') + name + QLatin1Char(';') + name + QLatin1Char(';') + name, QStringLiteral(".png"));
    KLiteStyle::setScaleFactorSeam(0);
    for (QIcon::Mode mode : {QIcon::Normal, QIcon::Active, QIcon::Selected, QIcon::Disabled})
        QCOMPARE(icon.availableSizes(mode, QIcon::Off), QList<QSize> {size});
}

void tst_Resources::shortcutIconCopyBesideModule()
{
    // The application copies this file for the taskbar and the desktop shortcut: the largest image
    // of the window's icon, as a PNG.
    QImageReader copy(QStringLiteral(KTAV_SHORTCUT_ICON_COPY));
    QCOMPARE(copy.format(), QByteArray("png"));
    const QImage image = copy.read();
    QByteArray format;
    const QVector<QImage> frames = readAll(QStringLiteral(":/icon/ico/desktopsearch_shortcut.ico"), &format);
    QVERIFY(!frames.isEmpty());
    QCOMPARE(image.size(), QSize(256, 256));
    QCOMPARE(image.convertToFormat(QImage::Format_ARGB32), frames.last().convertToFormat(QImage::Format_ARGB32));
}

QTEST_MAIN(tst_Resources)
#include "tst_resources.moc"
