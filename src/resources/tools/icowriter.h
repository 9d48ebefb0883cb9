#pragma once

#include <QImage>
#include <QVector>

class QIODevice;

// Writes a Windows icon file holding one entry per image: 32-bit bitmaps with their mask for the
// small sizes and a PNG stream for 256, as the shell expects.
bool writeIco(QIODevice *device, const QVector<QImage> &images);
