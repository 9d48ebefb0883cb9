/*
 * Reads the list of images to render, one entry per line, and checks the fields before anything is
 * built from them. readImageList splits a line into path, kind, size and source, followed by
 * optional key=value words, and passes these to parseKind, parseSize and parseOption. It stops at
 * the first bad line, so a true result means that all entries passed and no path occurs twice.
 * hasInk stands apart and tells whether a drawn image shows anything.
 */
#include "imagelist.h"

#include <QFile>
#include <QRegularExpression>
#include <QTextStream>

QVector<int> icoSizes()
{
    // 256 is the largest side writeIco accepts and the one it stores as PNG.
    return {16, 24, 32, 48, 64, 256};
}

QString kindName(ImageEntry::Kind kind)
{
    switch (kind) {
    case ImageEntry::Png:
        return QStringLiteral("png");
    case ImageEntry::Svg:
        return QStringLiteral("svg");
    case ImageEntry::Ico:
        return QStringLiteral("ico");
    case ImageEntry::Gif:
        return QStringLiteral("gif");
    }
    return QString();
}

static bool parseKind(const QString &text, ImageEntry::Kind *kind)
{
    // Compares with the words of kindName, so the two cannot drift apart. A new kind has to be
    // added to this list too.
    for (auto k : {ImageEntry::Png, ImageEntry::Svg, ImageEntry::Ico, ImageEntry::Gif}) {
        if (text == kindName(k)) {
            *kind = k;
            return true;
        }
    }
    return false;
}

static bool parseSize(const QString &text, QSize *size)
{
    // "-" leaves the size invalid, which readImageList later refuses for Png and Gif.
    if (text == QLatin1String("-")) {
        *size = QSize();
        return true;
    }
    const QStringList parts = text.split(QLatin1Char('x'));
    if (parts.size() > 2)
        return false;
    bool okW = false;
    const int w = parts.first().toInt(&okW);
    // "24" means 24x24 and "24x16" has its own height. With a single number there is no second
    // conversion, so okH keeps the result of the first.
    bool okH = okW;
    const int h = parts.size() == 2 ? parts.last().toInt(&okH) : w;
    if (!okW || !okH || w <= 0 || h <= 0 || w > 1024 || h > 1024)
        return false;
    *size = QSize(w, h);
    return true;
}

static bool parseOption(const QString &option, ImageEntry *entry)
{
    const int eq = option.indexOf(QLatin1Char('='));
    // Refuses a word without "=" and one that begins with it, since neither has a key.
    if (eq <= 0)
        return false;
    const QString key = option.left(eq);
    const QString value = option.mid(eq + 1);
    bool ok = false;
    if (key == QLatin1String("opacity")) {
        entry->opacity = value.toDouble(&ok);
        // The value is stored before it is checked; that does not matter, because readImageList
        // drops the entry when this returns false.
        return ok && entry->opacity > 0 && entry->opacity <= 1;
    }
    if (key == QLatin1String("color")) {
        static const QRegularExpression hex(QStringLiteral("^#[0-9a-fA-F]{6}$"));
        entry->color = value;
        // loadSource pastes the colour into the SVG text as it stands, where a quote or a
        // backslash would change the markup or the replacement; hence the strict pattern.
        return hex.match(value).hasMatch();
    }
    if (key == QLatin1String("frames")) {
        entry->frames = value.toInt(&ok);
        return ok && entry->frames > 1 && entry->frames <= 200;
    }
    if (key == QLatin1String("delay")) {
        entry->delay = value.toInt(&ok);
        return ok && entry->delay > 0;
    }
    if (key == QLatin1String("orbit")) {
        entry->orbit = value.toDouble(&ok);
        return ok && entry->orbit >= 0;
    }
    // An unknown key fails the line, so a misspelt option is not passed over in silence.
    return false;
}

bool readImageList(const QString &fileName, QVector<ImageEntry> *entries, QString *error)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        *error = QStringLiteral("%1: %2").arg(fileName, file.errorString());
        return false;
    }
    entries->clear();
    QTextStream in(&file);
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    int lineNo = 0;
    while (!in.atEnd()) {
        ++lineNo;
        // A word that begins with "#" starts a comment; "#" inside a word is a colour.
        QStringList cols = in.readLine().split(blanks, Qt::SkipEmptyParts);
        for (int i = 0; i < cols.size(); ++i) {
            if (cols.at(i).startsWith(QLatin1Char('#'))) {
                cols = cols.mid(0, i);
                break;
            }
        }
        if (cols.isEmpty())
            continue;
        ImageEntry entry;
        entry.line = lineNo;
        bool ok = cols.size() >= 4;
        if (ok) {
            entry.path = cols.at(0);
            entry.source = cols.at(3);
            ok = parseKind(cols.at(1), &entry.kind) && parseSize(cols.at(2), &entry.size);
        }
        for (int i = 4; ok && i < cols.size(); ++i)
            ok = parseOption(cols.at(i), &entry);
        // Raster kinds need a size; the vector and icon kinds carry their own.
        if (ok && (entry.kind == ImageEntry::Png || entry.kind == ImageEntry::Gif))
            ok = entry.size.isValid();
        if (ok && entry.kind == ImageEntry::Gif)
            ok = entry.frames > 1;
        // The path is appended to the output folders later; a leading "/" or a ".." could lead out
        // of them.
        if (ok && (entry.path.startsWith(QLatin1Char('/')) || entry.path.contains(QLatin1String(".."))))
            ok = false;
        if (!ok) {
            *error = QStringLiteral("%1:%2: malformed entry").arg(fileName).arg(lineNo);
            return false;
        }
        // Two entries with one path would write the same output files, the second over the first.
        for (const ImageEntry &other : qAsConst(*entries)) {
            if (other.path == entry.path) {
                *error = QStringLiteral("%1:%2: %3 listed twice").arg(fileName).arg(lineNo).arg(entry.path);
                return false;
            }
        }
        entries->append(entry);
    }
    // A list of nothing but blanks and comments is an error too, so callers can count on at least
    // one entry.
    if (entries->isEmpty()) {
        *error = QStringLiteral("%1: no images listed").arg(fileName);
        return false;
    }
    return true;
}

bool hasInk(const QImage &image)
{
    // Converted so that the rows can be read as QRgb whatever the format was. A null image has no
    // rows and gives false.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y) {
        const QRgb *row = reinterpret_cast<const QRgb *>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
            if (qAlpha(row[x]) != 0)
                return true;
        }
    }
    return false;
}
