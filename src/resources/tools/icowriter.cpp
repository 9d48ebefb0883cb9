/*
 * Encodes a set of images as one Windows icon file in memory and hands it to the device in a
 * single write. writeIco turns each image into an entry, PNG for a width of 256 and an
 * uncompressed bitmap with a transparency mask below that, then puts out the header, one directory
 * record per image and the entries in the same order. Because all images are encoded first, a
 * refused image leaves the device untouched.
 */
#include "icowriter.h"

#include <QBuffer>
#include <QByteArray>
#include <QDataStream>

static QByteArray bitmapEntry(const QImage &source)
{
    const QImage image = source.convertToFormat(QImage::Format_ARGB32);
    const int w = image.width();
    const int h = image.height();
    // Mask rows hold one bit per pixel and are padded to 32 bits: widths 16 and 32 take 4 bytes,
    // 48 takes 8.
    const int maskStride = ((w + 31) / 32) * 4;
    QByteArray data;
    QDataStream out(&data, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    // The bitmap header counts the colour rows and the mask rows together, hence twice the height.
    out << quint32(40) << qint32(w) << qint32(2 * h) << quint16(1) << quint16(32) << quint32(0)
        << quint32(w * h * 4 + maskStride * h) << qint32(0) << qint32(0) << quint32(0) << quint32(0);
    // Bitmap rows are stored bottom up, the colour rows here and the mask rows below alike.
    for (int y = h - 1; y >= 0; --y) {
        const QRgb *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < w; ++x)
            out << quint8(qBlue(row[x])) << quint8(qGreen(row[x])) << quint8(qRed(row[x])) << quint8(qAlpha(row[x]));
    }
    for (int y = h - 1; y >= 0; --y) {
        QByteArray mask(maskStride, '\0');
        const QRgb *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            // A set bit marks a fully transparent pixel, the leftmost pixel in the highest bit: x
            // = 10 sets 0x20 in byte 1.
            if (qAlpha(row[x]) == 0)
                mask[x / 8] = char(mask.at(x / 8) | (0x80 >> (x % 8)));
        }
        out.writeRawData(mask.constData(), mask.size());
    }
    return data;
}

static QByteArray pngEntry(const QImage &image)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.convertToFormat(QImage::Format_ARGB32).save(&buffer, "PNG");
    return data;
}

bool writeIco(QIODevice *device, const QVector<QImage> &images)
{
    if (images.isEmpty())
        return false;
    QVector<QByteArray> entries;
    for (const QImage &image : images) {
        if (image.isNull() || image.width() > 256 || image.height() > 256)
            return false;
        entries.append(image.width() >= 256 ? pngEntry(image) : bitmapEntry(image));
        if (entries.last().isEmpty())
            return false;
    }
    QByteArray file;
    QDataStream out(&file, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    out << quint16(0) << quint16(1) << quint16(images.size());
    // The entries start behind the 6-byte header and the 16-byte records: with six images the
    // first lies at 6 + 16 * 6 = 102.
    quint32 offset = 6 + 16 * quint32(images.size());
    for (int i = 0; i < images.size(); ++i) {
        const QImage &image = images.at(i);
        // A width or height of 256 is written as 0.
        out << quint8(image.width() & 0xff) << quint8(image.height() & 0xff) << quint8(0) << quint8(0) << quint16(1)
            << quint16(32) << quint32(entries.at(i).size()) << offset;
        offset += quint32(entries.at(i).size());
    }
    for (const QByteArray &entry : qAsConst(entries))
        out.writeRawData(entry.constData(), entry.size());
    return device->write(file) == file.size();
}
