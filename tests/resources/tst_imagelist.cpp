// The image list that drives the resource build: a line it misreads would silently drop or alter an image.

#include "imagelist.h"

#include <QTemporaryFile>
#include <QtTest>

class tst_ImageList : public QObject
{
    Q_OBJECT

private slots:
    void readsEntries();
    void rejectsMalformedLines_data();
    void rejectsMalformedLines();

private:
    // Runs the parser on text by way of a temporary file, since readImageList() takes a file name.
    // It returns false both when the file cannot be written and when the list is rejected.
    static bool readText(const QByteArray &text, QVector<ImageEntry> *entries, QString *error);
};

bool tst_ImageList::readText(const QByteArray &text, QVector<ImageEntry> *entries, QString *error)
{
    QTemporaryFile file;
    if (!file.open() || file.write(text) != text.size())
        return false;
    // Closing flushes the text to disk but keeps the file, which is removed when the object goes
    // out of scope, after the parser has read it.
    file.close();
    return readImageList(file.fileName(), entries, error);
}

void tst_ImageList::readsEntries()
{
    QVector<ImageEntry> entries;
    QString error;
    QVERIFY2(readText("# heading\n"
                      "\n"
                      "a.png   png  16     svg/a.svg   color=#1a2B3c opacity=0.5   # a colour is no comment\n"
                      "svg/b   svg  16     svg/b.svg\n"
                      "ico/c.ico ico -     svg/c.svg\n"
                      "d.gif   gif  40x44  svg/d.svg   frames=24 delay=4 orbit=3\n",
                      &entries, &error),
             qPrintable(error));
    QCOMPARE(entries.size(), 4);
    QCOMPARE(entries.at(0).path, QStringLiteral("a.png"));
    QCOMPARE(entries.at(0).kind, ImageEntry::Png);
    // A single number means a square, so "16" becomes 16x16, while "40x44" below gives width and
    // height.
    QCOMPARE(entries.at(0).size, QSize(16, 16));
    // The '#' inside an option belongs to its value, and the letter case of the colour is kept.
    QCOMPARE(entries.at(0).color, QStringLiteral("#1a2B3c"));
    QCOMPARE(entries.at(0).opacity, 0.5);
    QCOMPARE(entries.at(0).line, 3);
    QCOMPARE(entries.at(1).kind, ImageEntry::Svg);
    QCOMPARE(entries.at(1).source, QStringLiteral("svg/b.svg"));
    QCOMPARE(entries.at(2).kind, ImageEntry::Ico);
    // An icon may have "-" for its size, which yields an invalid QSize; a png with "-" is rejected
    // below.
    QVERIFY(!entries.at(2).size.isValid());
    QCOMPARE(entries.at(3).size, QSize(40, 44));
    QCOMPARE(entries.at(3).frames, 24);
    QCOMPARE(entries.at(3).delay, 4);
    QCOMPARE(entries.at(3).orbit, 3.0);
}

void tst_ImageList::rejectsMalformedLines_data()
{
    QTest::addColumn<QByteArray>("text");
    // The line, counted from 1, that the error message must name.
    QTest::addColumn<int>("line");

    QTest::newRow("too few columns") << QByteArray("a.png png 16\n") << 1;
    QTest::newRow("unknown kind") << QByteArray("a.bmp bmp 16 a.svg\n") << 1;
    QTest::newRow("raster without size") << QByteArray("a.png png - a.svg\n") << 1;
    QTest::newRow("bad size") << QByteArray("a.png png 16y a.svg\n") << 1;
    QTest::newRow("unknown option") << QByteArray("a.png png 16 a.svg glow=1\n") << 1;
    QTest::newRow("opacity out of range") << QByteArray("a.png png 16 a.svg opacity=1.5\n") << 1;
    QTest::newRow("short colour") << QByteArray("a.png png 16 a.svg color=#fff\n") << 1;
    // Without a frames option this gif has too few frames to be accepted.
    QTest::newRow("animation of one frame") << QByteArray("a.gif gif 40 a.svg\n") << 1;
    QTest::newRow("path leaving the folder") << QByteArray("../a.png png 16 a.svg\n") << 1;
    // The third line repeats the first path with another size, so the path alone makes a
    // duplicate.
    QTest::newRow("listed twice") << QByteArray("a.png png 16 a.svg\nb.png png 16 b.svg\na.png png 24 a.svg\n") << 3;
}

void tst_ImageList::rejectsMalformedLines()
{
    QFETCH(QByteArray, text);
    QFETCH(int, line);

    QVector<ImageEntry> entries;
    QString error;
    QVERIFY(!readText(text, &entries, &error));
    QVERIFY2(error.contains(QStringLiteral(":%1:").arg(line)), qPrintable(error));
}

QTEST_GUILESS_MAIN(tst_ImageList)
#include "tst_imagelist.moc"
