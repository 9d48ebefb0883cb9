/*
 * Compares the results of helper functions for paths, file times, dates, UTF-8 strings and widget
 * looks with values the tests work out themselves. Inputs that would otherwise come from the
 * machine are put in place first: the install root through QSettings, the interface language
 * through a seam, translation candidates as empty files in a temporary folder. The code under test
 * keeps the install root and the translation path once it has found them, so in those two tests
 * the lookups that must miss come before the one that hits.
 */
#include "kconvertutil.h"
#include "kpathutil.h"
#include "kwidgetutil.h"
#include "testapplication.h"

#include <corvane/i18n.h>

#include <QLabel>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

// The module's paths, the install root read from the user's registry, and the conversions.
class TestPathUtil : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    // Runs after each test function and each data row, so a language set by one doesn't carry over
    // into the next.
    void cleanup() { orx::i18n::setLanguageSeam(QString()); }
    void placesFilesBesideModule();
    void cachesOnlyFoundInstallRoot();
    void listsTranslationCandidates_data();
    void listsTranslationCandidates();
    void findsChineseTranslationOnly();
    void convertsFileTime_data();
    void convertsFileTime();
    void writesDateInInterfaceLanguage_data();
    void writesDateInInterfaceLanguage();
    void keepsEveryUtf8Byte();
    void setsFontAndPaletteOfWidget();
};

namespace {

// The local QSettings object writes its pending change to the store when it is destroyed, so the
// value is there for the next lookup as soon as this returns.
void writeInstallRoot(const QVariant &value)
{
    QSettings registry(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Harlwick"),
                       QStringLiteral("Reduzi"));
    registry.setValue(QStringLiteral("6.0/Common/InstallRoot"), value);
}

// Creates an empty file. A failed QVERIFY leaves just this helper: the failure is recorded, but
// the calling test carries on.
void touch(const QString &path)
{
    // Opening a file for writing doesn't create its parent folders, so they are made first.
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
}

} // namespace

void TestPathUtil::placesFilesBesideModule()
{
    // The utilities are linked into this program, so the module file is the program itself.
    const QString folder = QFileInfo(QCoreApplication::applicationFilePath()).absolutePath();
    QCOMPARE(moduleDirPath(), folder);
    QCOMPARE(moduleFilePath(QStringLiteral("tarvoseekclient.dll")), folder + QStringLiteral("/tarvoseekclient.dll"));
    QCOMPARE(muiDataPath(), folder + QStringLiteral("/mui/default/ktavdesktop.data"));
}

void TestPathUtil::cachesOnlyFoundInstallRoot()
{
    QCOMPARE(installRootPath(), QString());
    writeInstallRoot(QString());
    QCOMPARE(installRootPath(), QString());
    // Without a root the result is the separator, the name and the suffix, not an empty string.
    QCOMPARE(exePathInInstallRoot(QStringLiteral("tav")), QStringLiteral("\\tav.exe"));

    // A value written after an empty one is found; it is cleaned and the suite's folder added.
    QTemporaryDir suite;
    // Cleaning drops "." and the trailing slashes and lets "bin/.." cancel out, which leaves
    // "/office"; "/reduzi6" is then appended to that.
    writeInstallRoot(QString(suite.path() + QStringLiteral("/office/./bin/..//")));
    const QString expected = suite.path() + QStringLiteral("/office/reduzi6");
    QCOMPARE(installRootPath(), expected);
    QCOMPARE(exePathInInstallRoot(QStringLiteral("tav")), expected + QStringLiteral("\\tav.exe"));

    // Once found it is kept for the life of the process.
    writeInstallRoot(QStringLiteral("/elsewhere"));
    QCOMPARE(installRootPath(), expected);
}

void TestPathUtil::listsTranslationCandidates_data()
{
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("language then default")
        << QStringList {"zh_CN", "default"} << "zh_CN" << QStringList {"zh_CN", "default"};
    QTest::newRow("default only") << QStringList {"default"} << "zh_CN" << QStringList {"default"};
    // Neither the folder of the language nor "default" exists here, so the list is empty.
    QTest::newRow("other language ignored") << QStringList {"zh_CN"} << "en_US" << QStringList {};
    QTest::newRow("no folder leaves") << QStringList {"default"} << "../mui/zh_CN" << QStringList {"default"};
}

void TestPathUtil::listsTranslationCandidates()
{
    QFETCH(QStringList, present);
    QFETCH(QString, language);
    QFETCH(QStringList, expected);
    // Each row gets its own folder, removed at the end of the row, so files of an earlier row
    // can't turn up as candidates.
    QTemporaryDir dir;
    for (const QString &folder : qAsConst(present))
        touch(dir.filePath(QStringLiteral("mui/") + folder + QStringLiteral("/ktavdesktop.qm")));
    QStringList paths;
    for (const QString &folder : qAsConst(expected))
        paths << dir.filePath(QStringLiteral("mui/") + folder + QStringLiteral("/ktavdesktop.qm"));
    // The comparison includes the order: the file of the language has to come before the default
    // one.
    QCOMPARE(orx::i18n::getFilePaths(dir.filePath(QStringLiteral("mui")), QStringLiteral("ktavdesktop.qm"), language),
             paths);
}

void TestPathUtil::findsChineseTranslationOnly()
{
    // The build puts the translation in mui/zh_CN beside the module; English needs none.
    orx::i18n::setLanguageSeam(QStringLiteral("en_US"));
    QCOMPARE(translationFilePath(), QString());
    orx::i18n::setLanguageSeam(QStringLiteral("zh_CN"));
    const QString chinese = QDir::toNativeSeparators(moduleDirPath() + QStringLiteral("/mui/zh_CN/ktavdesktop.qm"));
    QCOMPARE(translationFilePath(), chinese);
    QTranslator translator;
    // Loading shows that the path leads to a usable translation, not just to a file of that name.
    QVERIFY(translator.load(chinese));
    // Found once, kept.
    orx::i18n::setLanguageSeam(QStringLiteral("en_US"));
    QCOMPARE(translationFilePath(), chinese);
}

// File times count steps of 100 ns, ten million to the second. The second row lies 9999999 steps,
// just under one second, after the epoch and still has to give the epoch itself.
void TestPathUtil::convertsFileTime_data()
{
    QTest::addColumn<qint64>("fileTime");
    QTest::addColumn<QDateTime>("utc");
    const QDateTime epoch(QDate(1970, 1, 1), QTime(0, 0), Qt::UTC);
    QTest::newRow("epoch") << Q_INT64_C(116444736000000000) << epoch;
    QTest::newRow("fraction truncated") << Q_INT64_C(116444736009999999) << epoch;
    QTest::newRow("2025") << Q_INT64_C(134111808000000000) << QDateTime(QDate(2025, 12, 26), QTime(0, 0), Qt::UTC);
}

void TestPathUtil::convertsFileTime()
{
    QFETCH(qint64, fileTime);
    QFETCH(QDateTime, utc);
    const QDateTime converted = fileTimeToDateTime(fileTime);
    // The result has to be in local time; comparing it as UTC afterwards keeps the expected values
    // independent of the machine's time zone.
    QCOMPARE(converted.timeSpec(), Qt::LocalTime);
    QCOMPARE(converted.toUTC(), utc);
}

void TestPathUtil::writesDateInInterfaceLanguage_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("text");
    QTest::newRow("Chinese") << "zh_CN"
                             << "2025/12/6 08:05";
    QTest::newRow("English, four-digit year") << "en_US"
                                              << "12/6/2025 08:05";
}

void TestPathUtil::writesDateInInterfaceLanguage()
{
    QFETCH(QString, language);
    orx::i18n::setLanguageSeam(language);
    QTEST(orx::i18n::getDateTimeString(QDateTime(QDate(2025, 12, 6), QTime(8, 5)), 0), "text");
}

void TestPathUtil::keepsEveryUtf8Byte()
{
    // The length is given because the literal holds a zero byte, where the constructor without a
    // length would stop. Two characters of three bytes, the zero and "id" make 9.
    const std::string bytes("\xe6\x96\x87\xe4\xbb\xb6\0id", 9);
    const QString text = utf8ToQString(bytes);
    QCOMPARE(text, QString(QStringLiteral("文件") + QChar(0) + QStringLiteral("id")));
    QCOMPARE(toUtf8StdString(text), bytes);
}

void TestPathUtil::setsFontAndPaletteOfWidget()
{
    // A null widget has to be accepted by all three setters; reaching the next statement is the
    // whole check.
    setFontPixelSize(nullptr, 12);
    setFontUnderline(nullptr, true);
    setPaletteColor(nullptr, QPalette::WindowText, Qt::red);

    QLabel label;
    setFontPixelSize(&label, 17);
    setFontUnderline(&label, true);
    QCOMPARE(label.font().pixelSize(), 17);
    QVERIFY(label.font().underline());
    setPaletteColor(&label, QPalette::WindowText, QColor(1, 2, 3));
    // The colour has to arrive in all three groups, or the label would change its look when its
    // window loses focus or it is disabled.
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        QCOMPARE(label.palette().color(group, QPalette::WindowText), QColor(1, 2, 3));
}

TAV_TEST_MAIN(TestPathUtil)
#include "tst_kpathutil.moc"
