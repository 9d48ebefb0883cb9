#pragma once

#include <QImage>
#include <QSize>
#include <QString>
#include <QVector>

// One image of the module's resource file, as listed in src/resources/images.txt. The build renders it
// from its SVG source and the resource test checks it, so both read the same list.
struct ImageEntry
{
    enum Kind { Png, Svg, Ico, Gif };

    QString path; // under ":/icon/" and ":/icon/highdpi/"
    Kind kind = Png;
    QSize size; // plain size; the high-dpi image is twice as large (Png, Gif)
    QString source; // SVG file relative to the source folder
    double opacity = 1.0; // applied to the whole image
    QString color; // replaces the source's root "color", which the glyphs use as currentColor
    int frames = 1; // Gif: frame count
    int delay = 4; // Gif: hundredths of a second per frame
    double orbit = 0; // Gif: radius, in SVG units, of the circle the element "moving" travels
    int line = 0; // line in the list, for messages
};

// Sizes written into every ".ico" file.
QVector<int> icoSizes();

// Reads the list; on a malformed line returns false with a message naming it.
bool readImageList(const QString &fileName, QVector<ImageEntry> *entries, QString *error);

QString kindName(ImageEntry::Kind kind);

// Whether any pixel of the image is not fully transparent: an image that decodes but shows nothing.
bool hasInk(const QImage &image);
