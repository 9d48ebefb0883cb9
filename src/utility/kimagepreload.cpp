#include "kimagepreload.h"

#include <tavos/preload.h>

#include <QFile>
#include <QHash>
#include <QImageReader>

#include <algorithm>
#include <condition_variable>
#include <future>
#include <mutex>

namespace {

// The format the first bytes of a window image show. Given to the reader, it asks that format's
// reader alone: without one it asks the reader of every format it knows in turn, loading each.
QByteArray formatOf(const QByteArray &head)
{
    if (head.startsWith("\x89PNG\r\n\x1a\n"))
        return QByteArrayLiteral("png");
    if (head.startsWith(QByteArray("\0\0\1\0", 4)))
        return QByteArrayLiteral("ico");
    const QByteArray text = head.trimmed();
    if (text.startsWith("<svg") || (text.startsWith("<?xml") && head.contains("<svg")))
        return QByteArrayLiteral("svg");
    return {};
}

bool hasTranslucentPixels(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        if (std::any_of(line, line + image.width(), [](QRgb pixel) { return qAlpha(pixel) != 255; }))
            return true;
    }
    return false;
}

// The image in the form a window pixmap keeps it in: an image with translucent pixels
// premultiplied, an opaque one without its alpha. Converted here, the pixmap made of it on the main
// thread shares its pixels instead of converting them there.
QImage inPixmapForm(QImage image)
{
    if (!image.hasAlphaChannel())
        return image;
    image = std::move(image).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (!hasTranslucentPixels(image))
        image.reinterpretAsFormat(QImage::Format_RGB32);
    return image;
}

// The image in the form the window system takes a window icon in: not premultiplied. Kept so in
// the icon's pixmaps, handing them over converts nothing.
QImage inWindowIconForm(const QImage &image)
{
    return image.convertToFormat(QImage::Format_ARGB32);
}

// The colour depth an icon file's image had before it was read.
int originalIconDepth(const QImage &image)
{
    const QString depth = image.text(QStringLiteral("_q_icoOrigDepth"));
    return depth.isEmpty() ? 32 : depth.toInt();
}

struct Preload
{
    std::mutex mutex;
    std::condition_variable decoded;
    QStringList pending;
    QHash<QString, QVector<QImage>> done;
    std::shared_future<void> decoding;
};

// Never destroyed: decoding may still run as a process that ends through exit() goes.
Preload &preload()
{
    static auto *state = new Preload;
    return *state;
}

} // namespace

namespace KImagePreload {

void begin(const QStringList &paths)
{
    Preload &state = preload();
    const std::lock_guard<std::mutex> lock(state.mutex);
    if (state.decoding.valid())
        return;
    state.pending = paths;
    state.decoding = tavos::preload([paths, &state] {
        for (const QString &path : paths) {
            QVector<QImage> images = readImages(path);
            const std::lock_guard<std::mutex> lock(state.mutex);
            state.pending.removeOne(path);
            state.done.insert(path, std::move(images));
            state.decoded.notify_all();
        }
    });
}

QVector<QImage> images(const QString &path)
{
    Preload &state = preload();
    std::unique_lock<std::mutex> lock(state.mutex);
    state.decoded.wait(lock, [&] { return !state.pending.contains(path); });
    return state.done.value(path);
}

void end()
{
    Preload &state = preload();
    std::shared_future<void> decoding;
    {
        const std::lock_guard<std::mutex> lock(state.mutex);
        decoding = std::move(state.decoding);
    }
    if (decoding.valid())
        decoding.wait();
    const std::lock_guard<std::mutex> lock(state.mutex);
    state.pending.clear();
    state.done.clear();
}

} // namespace KImagePreload

// Every image in the file, in its order: QPixmap(path) keeps the first, QIcon(path) all of them.
QVector<QImage> readImages(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray format = formatOf(file.peek(256));
    QImageReader reader(&file, format);
    reader.setAutoDetectImageFormat(format.isEmpty());
    QVector<QImage> images;
    for (;;) {
        QImage image = reader.read();
        if (!image.size().isValid())
            break;
        // An icon file is a window's icon (iconFileIcon); other images are drawn.
        images.append(format == "ico" ? inWindowIconForm(image) : inPixmapForm(std::move(image)));
        if (!reader.jumpToNextImage())
            break;
    }
    return images;
}

QPixmap loadPixmap(const QString &path)
{
    const QVector<QImage> images = KImagePreload::images(path);
    return images.isEmpty() ? QPixmap(path) : QPixmap::fromImage(images.constFirst());
}

QIcon iconFileIcon(const QVector<QImage> &images)
{
    // As the toolkit's icon reads a file: of the images of one size, the deepest.
    QVector<QImage> kept;
    for (const QImage &image : images) {
        auto same
            = std::find_if(kept.begin(), kept.end(), [&](const QImage &other) { return other.size() == image.size(); });
        if (same == kept.end())
            kept.append(image);
        else if (originalIconDepth(image) > originalIconDepth(*same))
            *same = image;
    }
    QIcon icon;
    for (const QImage &image : qAsConst(kept))
        icon.addPixmap(QPixmap::fromImage(image, Qt::NoFormatConversion));
    return icon;
}
