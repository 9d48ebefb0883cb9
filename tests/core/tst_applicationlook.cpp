/*
 * Checks the look a KTavDesktopApplication gives the process, by reading it back from Qt and
 * fontconfig. main fixes the language and the scale before it builds the application, and the
 * slots then inspect that state without changing it. The font checks compare what is really drawn
 * with the look-alike families expected, and the families on offer with those of the system's own
 * font configuration.
 */
#include "fakehost.h"

#include "core/ktavdesktopapplication.h"
#include "utility/kworkingsetsizehelper.h"
#include "widgets/ktavdesktopstyle.h"

#include "corvane/i18n.h"
#include "corvane/klitestyle.h"
#include "corvane/orx.h"

#include <QFontInfo>
#include <QGlyphRun>
#include <QRawFont>
#include <QTextLayout>
#include <QtTest>

#include <fontconfig/fontconfig.h>

// The process-wide look the application object applies while it is built: style, trimmer, font,
// translation and resources. Built at 150 % for a Chinese interface.
class TestApplicationLook : public QObject
{
    Q_OBJECT
private slots:
    void installsStyleOverPlatformStyle();
    void createsTrimmer();
    void setsInterfaceFont();
    void resolvesSuiteFontsToLookAlikes_data();
    void resolvesSuiteFontsToLookAlikes();
    void offersSystemFamiliesWithoutType1();
    void loadsChineseTranslation();
    void registersResourceFile();
};

void TestApplicationLook::installsStyleOverPlatformStyle()
{
    auto *style = qobject_cast<KTavDesktopStyle *>(QApplication::style());
    QVERIFY(style);
    QCOMPARE(style->parent(), QCoreApplication::instance());
    // The base must exist and must not be a proxy itself, so the application's style sits directly
    // on a real style and not on another wrapper.
    QVERIFY(style->baseStyle());
    QVERIFY(!qobject_cast<QProxyStyle *>(style->baseStyle()));
    QCOMPARE(style->pixelMetric(QStyle::PM_MenuPanelWidth), 12);
}

void TestApplicationLook::createsTrimmer()
{
    const auto trimmers = QCoreApplication::instance()->findChildren<KWorkingSetSizeHelper *>();
    // The search covers all descendants, so a second trimmer further down the object tree would
    // fail this too.
    QCOMPARE(trimmers.size(), 1);
    // 1800 * 1000 is 1,800,000, half an hour in milliseconds.
    QCOMPARE(trimmers.first()->interval(), 1800 * 1000);
}

void TestApplicationLook::setsInterfaceFont()
{
    QCOMPARE(QApplication::font().family(), QStringLiteral("Microsoft YaHei UI"));
    // 18 is 12 times the factor 1.5 that main sets, so the number has to move with that factor.
    QCOMPARE(QApplication::font().pixelSize(), 18);
}

namespace {

// The families the glyphs of a text are drawn from, sorted: the layout gives its runs in no order.
QStringList familiesDrawing(const QString &family, const QString &text)
{
    // Glyph runs exist only after a line has been laid out, hence the begin, create and end calls
    // although no position matters.
    QTextLayout layout(text, QFont(family));
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    QStringList families;
    for (const QGlyphRun &run : layout.glyphRuns())
        families.append(run.rawFont().familyName());
    // Sorted but not reduced: two runs in the same family give two entries, so callers also check
    // the number of runs.
    families.sort();
    return families;
}

} // namespace

// Each row names a requested family, the family its Latin text should get and the one for Chinese
// text.
void TestApplicationLook::resolvesSuiteFontsToLookAlikes_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<QString>("latin");
    QTest::addColumn<QString>("chinese");
    QTest::newRow("interface") << "Microsoft YaHei UI"
                               << "Liberation Sans"
                               << "Noto Sans CJK SC";
    QTest::newRow("message text") << "Microsoft YaHei"
                                  << "Liberation Sans"
                                  << "Noto Sans CJK SC";
    QTest::newRow("warning mark") << "Times New Roman"
                                  << "Liberation Serif"
                                  << "Noto Serif CJK SC";
}

void TestApplicationLook::resolvesSuiteFontsToLookAlikes()
{
    QFETCH(QString, family);
    QFETCH(QString, latin);
    QFETCH(QString, chinese);
    // QFontInfo tells the family that was found, whereas QFont would just repeat the one asked
    // for.
    QCOMPARE(QFontInfo(QFont(family)).family(), latin);
    QCOMPARE(familiesDrawing(family, QStringLiteral("Search")), QStringList{latin});
    // Chinese text takes the CJK look-alike that the family lists after the Latin one.
    QStringList both{latin, chinese};
    // Brought into the order familiesDrawing returns. For the first row that is "Liberation Sans",
    // then "Noto Sans CJK SC".
    both.sort();
    // The mixed text must yield one run for each script, so Latin letters keep their own family
    // next to Chinese characters.
    QCOMPARE(familiesDrawing(family, QStringLiteral("Search \u641c\u7d22")), both);
}

namespace {

// The families and font formats a font configuration lists.
struct FontList
{
    QSet<QString> families;
    QSet<QString> formats;
};

// Lists the fonts of the given configuration; null means the one the process is using. The empty
// pattern matches every font, and the object set limits the answer to the two properties read
// here.
FontList listFonts(FcConfig *config)
{
    FontList list;
    FcPattern *all = FcPatternCreate();
    FcObjectSet *objects = FcObjectSetBuild(FC_FAMILY, FC_FONTFORMAT, nullptr);
    FcFontSet *fonts = FcFontList(config, all, objects);
    for (int i = 0; fonts && i < fonts->nfont; ++i) {
        FcChar8 *value = nullptr;
        // A font can carry several family names, for example in other languages, so the index runs
        // until there is no further match.
        for (int n = 0; FcPatternGetString(fonts->fonts[i], FC_FAMILY, n, &value) == FcResultMatch; ++n)
            list.families.insert(QString::fromUtf8(reinterpret_cast<const char *>(value)));
        if (FcPatternGetString(fonts->fonts[i], FC_FONTFORMAT, 0, &value) == FcResultMatch)
            list.formats.insert(QString::fromUtf8(reinterpret_cast<const char *>(value)));
    }
    FcFontSetDestroy(fonts);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(all);
    return list;
}

} // namespace

void TestApplicationLook::offersSystemFamiliesWithoutType1()
{
    // The process's configuration is the base library's (the look-alikes above come from it).
    const FontList offered = listFonts(nullptr);
    // A separate configuration, loaded from the system file alone, so the process's own stays as
    // it is for comparison.
    FcConfig *system = FcConfigCreate();
    QVERIFY(FcConfigParseAndLoad(system, reinterpret_cast<const FcChar8 *>("/etc/fonts/fonts.conf"), FcTrue));
    // Parsing reads just the rules; the fonts must be built before they can be listed.
    QVERIFY(FcConfigBuildFonts(system));
    const FontList installed = listFonts(system);
    FcConfigDestroy(system);
    QVERIFY(!offered.formats.contains(QStringLiteral("Type 1")));
    // Without this, an empty list would pass the check above for lack of any font.
    QVERIFY(!offered.formats.isEmpty());
    // The two differences together demand equal sets: nothing offered that is not installed, and
    // nothing installed left out.
    QCOMPARE(offered.families - installed.families, QSet<QString>());
    QCOMPARE(installed.families - offered.families, QSet<QString>());
}

void TestApplicationLook::loadsChineseTranslation()
{
    // The English text is the lookup key and must match the catalogue to the character, including
    // the missing blank after the comma. %1 stays in the result because no argument is filled in.
    QCOMPARE(QCoreApplication::translate("QObject",
                                         "Unable to open \"%1\",This file may have been renamed, deleted "
                                         "or moved."),
             QStringLiteral("无法打开“%1”，该文件可能已被重命名、删除或移动。"));
}

void TestApplicationLook::registersResourceFile()
{
    // Paths starting with ":/" lead into registered resources, so both the high-resolution and the
    // plain icon are found only if the resource file was registered.
    QVERIFY(QFile::exists(QStringLiteral(":/icon/highdpi/icon_search_light.png")));
    QVERIFY(QFile::exists(QStringLiteral(":/icon/icon_search_light.png")));
}

// The language and scale seams must be set before the application is built, because it takes both
// into account during construction; set later, the translation and the sizes checked above would
// not follow.
int main(int argc, char **argv)
{
    orx::init(QStringLiteral("Harlwick"), QStringLiteral("Reduzi"), QStringLiteral("6.0"),
              QStringLiteral("tavdesktop"));
    QStandardPaths::setTestModeEnabled(true);
    orx::i18n::setLanguageSeam(QStringLiteral("zh_CN"));
    KLiteStyle::setScaleFactorSeam(1.5);
    KTavDesktopApplication application(argc, argv);
    TestApplicationLook test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_applicationlook.moc"
