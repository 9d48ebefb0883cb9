/*
 * Draws and measures an icon through an inner QIcon that is filled from the resource on first
 * need. Painting, sizing, pixmap and available-size requests first call loadFrames(), which does
 * its work once; the key and the icon name need no frames.
 */
#include "kfileiconengine.h"

#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>

KFileIconEngine::KFileIconEngine(const QString &resourcePath)
    : resourcePath(resourcePath)
{
}

KFileIconEngine::~KFileIconEngine() = default;

void KFileIconEngine::loadFrames()
{
    if (loaded)
        return;
    // Set before reading, so a resource that can't be read is not tried again and the icon stays
    // empty.
    loaded = true;
    QImageReader reader(resourcePath);
    reader.setDecideFormatFromContent(true);
    const int count = reader.imageCount();
    // A reader that reports no count still gets one read, at index 0 and without a jump; otherwise
    // each frame is visited until one fails, keeping those already read.
    for (int index = 0; index < count || (count <= 0 && index == 0); ++index) {
        if (count > 0 && !reader.jumpToImage(index))
            break;
        const QImage frame = reader.read();
        if (frame.isNull())
            break;
        frames.addPixmap(QPixmap::fromImage(frame), QIcon::Normal, QIcon::Off);
    }
}

void KFileIconEngine::paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state)
{
    loadFrames();
    frames.paint(painter, rect, Qt::AlignCenter, mode, state);
}

QSize KFileIconEngine::actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state)
{
    loadFrames();
    return frames.actualSize(size, mode, state);
}

QPixmap KFileIconEngine::pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state)
{
    loadFrames();
    return frames.pixmap(size, mode, state);
}

QString KFileIconEngine::key() const
{
    return QStringLiteral("KIconEngine");
}

QIconEngine *KFileIconEngine::clone() const
{
    // The flag goes along with the frames, so a copy of a loaded engine doesn't add them a second
    // time.
    auto *copy = new KFileIconEngine(resourcePath);
    copy->frames = frames;
    copy->loaded = loaded;
    return copy;
}

void KFileIconEngine::virtual_hook(int id, void *data)
{
    switch (id) {
    case QIconEngine::AvailableSizesHook: {
        loadFrames();
        auto &argument = *static_cast<QIconEngine::AvailableSizesArgument *>(data);
        argument.sizes = frames.availableSizes(argument.mode, argument.state);
        break;
    }
    // The name is the file name up to its first dot: ":/icon/ico/doc.ico" gives "doc".
    case QIconEngine::IconNameHook:
        *static_cast<QString *>(data) = QFileInfo(resourcePath).baseName();
        break;
    default:
        QIconEngine::virtual_hook(id, data);
        break;
    }
}
