// Renders the module's images from their SVG sources into the plain and the high-dpi folder and writes
// the resource collection that rcc packs into the resource file. With --sheet it draws every rendered
// image onto the window's dark background (and a white one) for review.

#include "icowriter.h"
#include "imagelist.h"

#include <QBuffer>
#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QTextStream>
#include <QtMath>

#include <cstdio>

namespace {

// The colour the GIF's soft edges are blended onto: GIF knows only opaque and transparent pixels, and
// the animation is shown on the window's dark translucent background.
const QColor gifMatte(0x2b, 0x2f, 0x36);

// Both the folder under the output folder and the prefix of the alias in the resource file.
const char *const highDpiFolder = "highdpi";

void fail(const QString &message)
{
    std::fprintf(stderr, "ktav_rescompile: %s\n", qPrintable(message));
}

// The source with its root "color" set, the colour its glyphs take through currentColor.
bool loadSource(const QString &sourceDir, const ImageEntry &entry, QByteArray *svg)
{
    QFile file(QDir(sourceDir).filePath(entry.source));
    if (!file.open(QIODevice::ReadOnly)) {
        fail(QStringLiteral("%1: %2").arg(file.fileName(), file.errorString()));
        return false;
    }
    QString text = QString::fromUtf8(file.readAll());
    if (!entry.color.isEmpty()) {
        // Group 1 runs from "<svg" to the opening quote of the value and group 2 is the closing
        // quote, so only the value between them is exchanged. The blank required before "color"
        // keeps names such as "stop-color" from matching, and [^>] keeps the match inside the tag.
        static const QRegularExpression rootColor(QStringLiteral("(<svg\\b[^>]*?\\scolor=\")[^\"]*(\")"));
        // Without the attribute the replacement would change nothing and the image would silently
        // keep the source's own colour.
        if (!rootColor.match(text).hasMatch()) {
            fail(QStringLiteral("%1: color= needs a color attribute on the svg element").arg(entry.source));
            return false;
        }
        // The colour begins with "#", as parseOption demands, so its digits cannot run into the
        // group number of "\1".
        text.replace(rootColor, QStringLiteral("\\1") + entry.color + QStringLiteral("\\2"));
    }
    *svg = text.toUtf8();
    return true;
}

// Wraps the drawing in a group of the entry's opacity, for SVG files that are shipped as they are.
QByteArray withOpacity(const QByteArray &svg, double opacity)
{
    // At full opacity the source is passed on byte for byte.
    if (opacity >= 1.0)
        return svg;
    QString text = QString::fromUtf8(svg);
    static const QRegularExpression rootOpen(QStringLiteral("<svg\\b[^>]*>"));
    const QRegularExpressionMatch open = rootOpen.match(text);
    // The first opening tag and the last closing tag enclose the whole drawing, even when another
    // svg element is nested inside.
    const int close = text.lastIndexOf(QLatin1String("</svg>"));
    // makeSvg takes the empty result as a failure.
    if (!open.hasMatch() || close < open.capturedEnd())
        return QByteArray();
    // The end goes in first: inserting the opening group before it would shift the position held
    // in close.
    text.insert(close, QLatin1String("</g>"));
    text.insert(open.capturedEnd(), QStringLiteral("<g opacity=\"%1\">").arg(opacity));
    return text.toUtf8();
}

bool render(const QByteArray &svg, const QSize &size, double opacity, const QString &what, QImage *image)
{
    QSvgRenderer renderer(svg);
    if (!renderer.isValid()) {
        fail(QStringLiteral("%1: not a valid SVG").arg(what));
        return false;
    }
    *image = QImage(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has uninitialised pixels, which would show through wherever the drawing leaves
    // gaps and would also mislead hasInk.
    image->fill(Qt::transparent);
    QPainter painter(image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setOpacity(opacity);
    renderer.render(&painter, QRectF(QPointF(0, 0), size));
    // Ended before the pixels are read, so that the drawing is complete and the painter no longer
    // holds the image.
    painter.end();
    // A valid SVG can still draw nothing, and faint detail can vanish at a small size, so this is
    // checked for each size rendered.
    if (!hasInk(*image)) {
        fail(QStringLiteral("%1: renders nothing at %2x%3").arg(what).arg(size.width()).arg(size.height()));
        return false;
    }
    return true;
}

bool saveImage(const QImage &image, const QString &fileName)
{
    // Paths in the list may contain subfolders. If the folder cannot be made, the save below fails
    // and reports it.
    QDir().mkpath(QFileInfo(fileName).absolutePath());
    if (!image.convertToFormat(QImage::Format_ARGB32).save(fileName, "PNG")) {
        fail(QStringLiteral("%1: cannot write").arg(fileName));
        return false;
    }
    return true;
}

bool saveBytes(const QByteArray &bytes, const QString &fileName)
{
    QDir().mkpath(QFileInfo(fileName).absolutePath());
    QSaveFile file(fileName);
    // QSaveFile writes to a temporary file and puts it in place at commit, so a failed write
    // leaves an older file of that name as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        fail(QStringLiteral("%1: %2").arg(fileName, file.errorString()));
        return false;
    }
    return true;
}

bool makePng(const QByteArray &svg, const ImageEntry &entry, const QString &plain, const QString &highDpi)
{
    QImage small;
    QImage large;
    // The high-dpi image is rendered from the vector source at twice the size instead of being
    // enlarged: 24x24 comes with 48x48. Both renderings must succeed before either file is
    // written.
    return render(svg, entry.size, entry.opacity, entry.source, &small)
        && render(svg, entry.size * 2, entry.opacity, entry.source, &large) && saveImage(small, plain)
        && saveImage(large, highDpi);
}

bool makeSvg(const QByteArray &svg, const ImageEntry &entry, const QString &plain, const QString &highDpi)
{
    const QByteArray shipped = withOpacity(svg, entry.opacity);
    QImage probe;
    // A trial rendering whose image is thrown away; it shows that the text to be shipped is valid
    // and draws something. The opacity is 1.0 because the group added by withOpacity already
    // carries the entry's own.
    if (shipped.isEmpty() || !render(shipped, QSize(32, 32), 1.0, entry.source, &probe))
        return false;
    // A vector drawing scales by itself, so both folders get the same bytes.
    return saveBytes(shipped, plain) && saveBytes(shipped, highDpi);
}

bool makeIco(const QByteArray &svg, const ImageEntry &entry, const QString &plain, const QString &highDpi)
{
    QVector<QImage> images;
    // Each size is rendered from the source anew; the size in the list plays no part for icons.
    for (int side : icoSizes()) {
        QImage image;
        if (!render(svg, QSize(side, side), entry.opacity, entry.source, &image))
            return false;
        images.append(image);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!writeIco(&buffer, images)) {
        fail(QStringLiteral("%1: cannot encode the icon").arg(entry.path));
        return false;
    }
    return saveBytes(bytes, plain) && saveBytes(bytes, highDpi);
}

// Soft edges are blended onto the matte; what is almost transparent becomes transparent.
QImage matted(const QImage &frame)
{
    // The blending needs straight colours: in premultiplied pixels alpha is already multiplied in
    // and would count twice.
    QImage out = frame.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        QRgb *row = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const int a = qAlpha(row[x]);
            // Alpha below 24 of 255, about 9 percent, is dropped; anything from 24 up ends fully
            // opaque.
            if (a < 24) {
                row[x] = qRgba(0, 0, 0, 0);
                continue;
            }
            const auto mix = [a](int c, int m) {
                // The mean of pixel and matte weighted by alpha: c = 255, a = 128 and m = 43 give
                // (32640 + 5461) / 255 = 149.
                return (c * a + m * (255 - a)) / 255;
            };
            row[x] = qRgba(mix(qRed(row[x]), gifMatte.red()), mix(qGreen(row[x]), gifMatte.green()),
                           mix(qBlue(row[x]), gifMatte.blue()), 255);
        }
    }
    return out;
}

// The element with id "moving" travels once round a circle of the entry's orbit per loop.
QByteArray frameSource(const QByteArray &svg, const ImageEntry &entry, int frame)
{
    // With 8 frames, frame 2 stands at a quarter turn. The last frame stops one step short of the
    // start, so the loop does not show the same position twice.
    const double angle = 2 * M_PI * frame / entry.frames;
    // Three fixed decimals keep exponents out of the markup; the cosine of a quarter turn comes
    // out as a tiny number and not as 0.
    const QString move = QStringLiteral("\\1 transform=\"translate(%1 %2)\"")
                             .arg(entry.orbit * std::cos(angle), 0, 'f', 3)
                             .arg(entry.orbit * std::sin(angle), 0, 'f', 3);
    QString text = QString::fromUtf8(svg);
    // The id has to be the first attribute of the group, or nothing matches and the empty result
    // fails the entry.
    static const QRegularExpression moving(QStringLiteral("(<g\\s+id=\"moving\")"));
    if (!moving.match(text).hasMatch())
        return QByteArray();
    text.replace(moving, move);
    return text.toUtf8();
}

bool makeGifAt(const QByteArray &svg, const ImageEntry &entry, const QSize &size, const QString &convert,
               const QString &target)
{
    // The folder and its frames are removed when this object goes out of scope, on the early
    // returns too.
    QTemporaryDir work;
    if (!work.isValid()) {
        fail(QStringLiteral("no temporary folder"));
        return false;
    }
    // These settings stand before the frames because convert applies them to the images read after
    // them. A loop count of 0 repeats without end. "Background" clears each frame before the next;
    // otherwise the moving element's earlier positions would stay visible through the transparent
    // pixels.
    QStringList args {QStringLiteral("-delay"), QString::number(entry.delay), QStringLiteral("-loop"),
                      QStringLiteral("0"),      QStringLiteral("-dispose"),   QStringLiteral("Background")};
    for (int i = 0; i < entry.frames; ++i) {
        const QByteArray source = frameSource(svg, entry, i);
        if (source.isEmpty()) {
            fail(QStringLiteral("%1: an animation needs a group with id \"moving\"").arg(entry.source));
            return false;
        }
        QImage frame;
        if (!render(source, size, entry.opacity, entry.source, &frame))
            return false;
        // Frame 7 becomes "f007.png". The order of the animation comes from the order in args, not
        // from the names.
        const QString name = work.filePath(QStringLiteral("f%1.png").arg(i, 3, 10, QLatin1Char('0')));
        if (!saveImage(matted(frame), name))
            return false;
        args << name;
    }
    // convert writes the target itself, past saveImage and saveBytes, so the folder has to be made
    // here.
    QDir().mkpath(QFileInfo(target).absolutePath());
    // One colour map for all frames: the frames share their few colours, and per-frame maps are slow.
    args << QStringLiteral("+map") << QStringLiteral("GIF:") + target;
    QProcess process;
    // Lets the messages of convert appear next to those of this program, which otherwise names
    // only the program and the target.
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(convert, args);
    // A program that cannot be started also makes waitForFinished return false and ends in the
    // same message. After a time-out of two minutes the QProcess destructor kills the program. The
    // exit code counts only after a normal exit.
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        fail(QStringLiteral("%1 failed to assemble %2").arg(convert, target));
        return false;
    }
    return true;
}

bool makeGif(const QByteArray &svg, const ImageEntry &entry, const QString &convert, const QString &plain,
             const QString &highDpi)
{
    // The orbit is given in SVG units, so the movement grows with the rendering and the doubled
    // size needs no adjustment.
    return makeGifAt(svg, entry, entry.size, convert, plain) && makeGifAt(svg, entry, entry.size * 2, convert, highDpi);
}

QString qrcEscaped(const QString &text)
{
    // File names may contain "&" or "<", which would break the XML of the collection.
    return text.toHtmlEscaped();
}

bool writeQrc(const QVector<ImageEntry> &entries, const QString &outDir, const QString &qrcFile)
{
    QByteArray qrc;
    QTextStream out(&qrc);
    out << "<!DOCTYPE RCC><RCC version=\"1.0\">\n<qresource prefix=\"/icon\">\n";
    for (const ImageEntry &entry : entries) {
        for (const QString &folder : {QStringLiteral("plain"), QString::fromLatin1(highDpiFolder)}) {
            // An entry "a.png" is reached as ":/icon/a.png" and its doubled image as
            // ":/icon/highdpi/a.png"; the folder name "plain" appears only in the file path.
            const QString alias
                = folder == QLatin1String("plain") ? entry.path : folder + QLatin1Char('/') + entry.path;
            out << "  <file alias=\"" << qrcEscaped(alias) << "\">"
                << qrcEscaped(QDir(outDir).filePath(folder + QLatin1Char('/') + entry.path)) << "</file>\n";
        }
    }
    out << "</qresource>\n</RCC>\n";
    // The stream buffers its output; without the flush the end of the text could be missing from
    // qrc when it is saved.
    out.flush();
    return saveBytes(qrc, qrcFile);
}

int build(const QVector<ImageEntry> &entries, const QString &sourceDir, const QString &outDir, const QString &qrcFile,
          const QString &convert)
{
    // A failed entry is remembered but does not stop the loop, so one run reports all the images
    // that cannot be made.
    bool ok = true;
    for (const ImageEntry &entry : entries) {
        QByteArray svg;
        if (!loadSource(sourceDir, entry, &svg)) {
            ok = false;
            continue;
        }
        const QString plain = QDir(outDir).filePath(QStringLiteral("plain/") + entry.path);
        const QString highDpi
            = QDir(outDir).filePath(QString::fromLatin1(highDpiFolder) + QLatin1Char('/') + entry.path);
        // Stays false for a kind without a case below, so a kind added without its own maker is
        // reported as not made.
        bool made = false;
        switch (entry.kind) {
        case ImageEntry::Png:
            made = makePng(svg, entry, plain, highDpi);
            break;
        case ImageEntry::Svg:
            made = makeSvg(svg, entry, plain, highDpi);
            break;
        case ImageEntry::Ico:
            made = makeIco(svg, entry, plain, highDpi);
            break;
        case ImageEntry::Gif:
            made = makeGif(svg, entry, convert, plain, highDpi);
            break;
        }
        if (!made) {
            fail(QStringLiteral("line %1: %2 was not made").arg(entry.line).arg(entry.path));
            ok = false;
        }
    }
    // The collection is written only when all images were made, so a failed run does not produce
    // one that names missing files. && binds tighter than the conditional operator: the result is
    // 0 when both parts succeed and 1 otherwise.
    return ok && writeQrc(entries, outDir, qrcFile) ? 0 : 1;
}

// The frames of a rendered file as they are shown: every image of an icon or an animation, and an SVG
// at its own size and at twice that.
QVector<QImage> framesOf(const ImageEntry &entry, const QString &fileName)
{
    QVector<QImage> frames;
    if (entry.kind == ImageEntry::Svg) {
        QSvgRenderer renderer(fileName);
        // An SVG may be listed with "-" as its size; the size stated by the file itself is used
        // then.
        const QSize shown = entry.size.isValid() ? entry.size : renderer.defaultSize();
        for (int scale : {1, 2}) {
            QImage image(shown * scale, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter painter(&image);
            renderer.render(&painter);
            frames.append(image);
        }
        return frames;
    }
    QImageReader reader(fileName);
    // The format is taken from the bytes, so a wrong file name ending does not matter.
    reader.setDecideFormatFromContent(true);
    // The bound ends the loop even if the reader keeps offering images. A file that cannot be read
    // gives an empty list, and its row on the sheet then shows only the label.
    for (int i = 0; i < 64; ++i) {
        const QImage image = reader.read();
        if (image.isNull())
            break;
        frames.append(image);
        if (!reader.jumpToNextImage())
            break;
    }
    return frames;
}

// One image composed onto a backdrop and blown up without smoothing, so that every pixel shows.
QImage tile(const QImage &image, const QColor &backdrop, int zoom)
{
    QImage composed(image.size(), QImage::Format_ARGB32_Premultiplied);
    composed.fill(backdrop);
    QPainter painter(&composed);
    painter.drawImage(0, 0, image);
    painter.end();
    return composed.scaled(image.size() * zoom, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

int zoomFor(const QImage &image)
{
    const int side = qMax(image.width(), image.height());
    // The smaller the image, the stronger the enlargement: 16 becomes 64, 24 becomes 72, 64
    // becomes 128, and anything larger stays as it is.
    return side <= 16 ? 4 : side <= 32 ? 3 : side <= 64 ? 2 : 1;
}

int contactSheet(const QVector<ImageEntry> &entries, const QString &outDir, const QString &sheetFile)
{
    // The same colour as gifMatte, so the blended edges of an animation are seen on the backdrop
    // they were made for.
    const QColor window(0x2b, 0x2f, 0x36);
    const int width = 1200;
    const int labelWidth = 190;
    const int maxTile = 140;
    QVector<QImage> rows;
    for (const ImageEntry &entry : entries) {
        // Plain and high-dpi frames, each at its size and enlarged, on the window colour and on white.
        QVector<QImage> tiles;
        for (const char *folder : {"plain", highDpiFolder}) {
            // Vector and icon files are the same in both folders.
            if (folder != QLatin1String("plain") && (entry.kind == ImageEntry::Svg || entry.kind == ImageEntry::Ico))
                continue;
            const QVector<QImage> frames
                = framesOf(entry, QDir(outDir).filePath(QString::fromLatin1(folder) + QLatin1Char('/') + entry.path));
            for (const QImage &frame : frames) {
                // Only the height decides. A 256x256 frame is fitted into 140x140, while one 140
                // high or less keeps its size.
                const QImage small = frame.height() > maxTile
                    ? frame.scaled(QSize(maxTile, maxTile), Qt::KeepAspectRatio, Qt::SmoothTransformation)
                    : frame;
                tiles.append(tile(small, window, 1));
                // Whether to enlarge depends on the frame's real size, not on the reduced copy.
                // Icon frames wider than 48 get no enlarged tile, so the 64 and 256 sizes appear
                // once.
                if (frame.height() <= 64 && (entry.kind != ImageEntry::Ico || frame.width() <= 48))
                    tiles.append(tile(small, window, zoomFor(small)));
                // The edges of an animation are already blended onto the dark matte and would show
                // a dark fringe on white.
                if (entry.kind == ImageEntry::Gif)
                    continue;
                if (folder == QLatin1String("plain") && frame.width() <= 48)
                    tiles.append(tile(small, Qt::white, zoomFor(small)));
            }
        }
        // The row is as high as its tallest tile but at least 20, which leaves room for a label
        // without tiles; the 12 added below are margins of 6 above and below.
        int height = 20;
        for (const QImage &t : qAsConst(tiles))
            height = qMax(height, t.height());
        QImage row(width, height + 12, QImage::Format_ARGB32_Premultiplied);
        row.fill(QColor(0x1e, 0x21, 0x26));
        QPainter painter(&row);
        painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 8));
        painter.setPen(QColor(255, 255, 255, 190));
        painter.drawText(QRect(6, 0, labelWidth - 10, row.height()), Qt::AlignVCenter | Qt::TextWrapAnywhere,
                         entry.path);
        int x = labelWidth;
        for (const QImage &t : qAsConst(tiles)) {
            // The first tile that would cross the right edge ends the row, and those after it are
            // left out: at x = 1100 a tile 140 wide would reach 1240.
            if (x + t.width() > width)
                break;
            painter.drawImage(x, 6 + (height - t.height()) / 2, t);
            x += t.width() + 8;
        }
        painter.end();
        rows.append(row);
    }
    // Counts the same 2 pixels per row as the drawing loop below; the two have to agree, or the
    // last rows are cut off. The black fill shows in these gaps as a line between rows. The list
    // has at least one entry, so the height is not 0.
    int total = 0;
    for (const QImage &row : qAsConst(rows))
        total += row.height() + 2;
    QImage sheet(width, total, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(Qt::black);
    QPainter painter(&sheet);
    int y = 0;
    for (const QImage &row : qAsConst(rows)) {
        painter.drawImage(0, y, row);
        y += row.height() + 2;
    }
    painter.end();
    return sheet.save(sheetFile, "PNG") ? 0 : 1;
}

} // namespace

int main(int argc, char *argv[])
{
    // Fonts for the sheet's labels need a GUI application; offscreen is enough.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The platform plug-in is chosen in this constructor, so the variable has to be set before it.
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption listOption(QStringLiteral("list"), QStringLiteral("Image list."), QStringLiteral("file"));
    const QCommandLineOption sourceOption(QStringLiteral("sources"), QStringLiteral("Folder of the SVG sources."),
                                          QStringLiteral("dir"));
    const QCommandLineOption outOption(QStringLiteral("out"), QStringLiteral("Output folder."), QStringLiteral("dir"));
    const QCommandLineOption qrcOption(QStringLiteral("qrc"), QStringLiteral("Resource collection to write."),
                                       QStringLiteral("file"));
    const QCommandLineOption convertOption(QStringLiteral("convert"), QStringLiteral("ImageMagick's convert."),
                                           QStringLiteral("program"), QStringLiteral("convert"));
    const QCommandLineOption sheetOption(QStringLiteral("sheet"),
                                         QStringLiteral("Draw the rendered images into this PNG instead."),
                                         QStringLiteral("file"));
    parser.addOptions({listOption, sourceOption, outOption, qrcOption, convertOption, sheetOption});
    // Ends the program itself on --help or an unknown option, so the code below sees only options
    // that were declared above.
    parser.process(app);

    QVector<ImageEntry> entries;
    QString error;
    // A list that cannot be read gives exit code 1, like a failed build; a missing option gives 2.
    if (!readImageList(parser.value(listOption), &entries, &error)) {
        fail(error);
        return 1;
    }
    if (!parser.isSet(outOption)) {
        fail(QStringLiteral("--out is required"));
        return 2;
    }
    // Draws the files an earlier build has left in the output folder and renders nothing from the
    // sources, which is why --sources and --qrc are asked for only after this.
    if (parser.isSet(sheetOption))
        return contactSheet(entries, parser.value(outOption), parser.value(sheetOption));
    if (!parser.isSet(sourceOption) || !parser.isSet(qrcOption)) {
        fail(QStringLiteral("--sources and --qrc are required"));
        return 2;
    }
    return build(entries, parser.value(sourceOption), parser.value(outOption), parser.value(qrcOption),
                 parser.value(convertOption));
}
