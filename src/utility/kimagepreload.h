#pragma once

#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QStringList>
#include <QVector>

// Decodes the images a window will show in the background while the start builds the rest; the
// window's icon code then finds them decoded (loadPixmap) instead of decoding them in turn on the
// main thread.
namespace KImagePreload {

// Starts decoding the resources at paths, in their order. One preload at a time: a second begin
// before end is ignored.
void begin(const QStringList &paths);
// The images decoded from the file at path, in the file's order, waiting for them while they are
// still being decoded. Empty when path is not being preloaded.
QVector<QImage> images(const QString &path);
// Waits for the decoding and frees what it decoded; later look-ups read the files themselves.
void end();

} // namespace KImagePreload

// The pixmap of the image at path, as QPixmap(path) reads it.
QPixmap loadPixmap(const QString &path);
// Every image in the file at path, in the file's order, as the preload decodes them: an icon
// file's (.ico) in the form the window system takes a window icon in, not premultiplied. Runs on
// any thread.
QVector<QImage> readImages(const QString &path);
// An icon of the images that readImages gave for an icon file, as QIcon(path) reads that file. Its
// pixmaps keep the images as they are: handed to the window system, they convert nothing.
QIcon iconFileIcon(const QVector<QImage> &images);
