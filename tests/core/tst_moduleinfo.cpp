#include "core/kdebuglog.h"
#include "core/kmoduleinfo.h"

#include "tavos/debugoutput.h"

#include <QTemporaryDir>
#include <QtTest>

class TestModuleInfo : public QObject
{
    Q_OBJECT
private slots:
    void readsVersionOfModuleFile();
    void filesWithoutRecordGiveZeros_data();
    void filesWithoutRecordGiveZeros();
    void ownPathAndVersion();
    void formatsDebugMessages_data();
    void formatsDebugMessages();
    void debugLineHasPrefixAndLineFeed();
    void longDebugLinesAreCutToTheBuffer_data();
    void longDebugLinesAreCutToTheBuffer();
    void debugLineReachesTheSink();
    void standardErrorOnlyWhenNamed_data();
    void standardErrorOnlyWhenNamed();
};

void TestModuleInfo::readsVersionOfModuleFile()
{
    QCOMPARE(fileVersionText(QStringLiteral(KTAV_MODULE_FILE)), QStringLiteral("6.0.1.1024"));
}

void TestModuleInfo::filesWithoutRecordGiveZeros_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("empty file") << QByteArray();
    // The length is given because the content holds zero bytes, at which the one-argument
    // constructor would stop: 15 characters of name, a zero and four more bytes make 20.
    QTest::newRow("text file") << QByteArray("TAV_FILEVERSION\0\x06\0\0\0", 20);
    // The literal is split after \x7f because E is a hex digit and would be taken into the escape.
    QTest::newRow("truncated ELF header") << QByteArray("\x7f"
                                                        "ELF\x02\x01\x01",
                                                        7);
    // 64 bytes is the size of a 64-bit ELF header. The numbers below are set through their low
    // byte alone, read as little-endian.
    QByteArray badSections(64, '\0');
    badSections.replace(0, 5,
                        "\x7f"
                        "ELF\x02");
    badSections[0x3a] = 64; // section header size
    badSections[0x3c] = char(0xff); // many sections
    badSections[0x3e] = 1;
    // Offset 240 in a file of 64 bytes, with 255 headers of 64 bytes claimed: the table would end
    // at 240 + 255 * 64 = 16560.
    badSections[0x28] = char(0xf0); // section table far past the end
    QTest::newRow("section table past the end") << badSections;
    // Two sections, the second the name table, which claims more than the whole file holds.
    QByteArray hugeNames(64 + 2 * 64, '\0');
    hugeNames.replace(0, 5,
                      "\x7f"
                      "ELF\x02");
    hugeNames[0x28] = 64; // section table right after the header
    hugeNames[0x3a] = 64;
    hugeNames[0x3c] = 2;
    hugeNames[0x3e] = 1; // name table index
    // The second section header starts at 64 + 64 = 128; within it the offset field lies at 0x18
    // and the size field at 0x20.
    hugeNames[64 + 64 + 0x18] = 64; // name table offset
    // Byte 4 of the size counts in units of 4 GiB, so 0x7f means 127 * 4 = 508 GiB. A reader that
    // reserved the claimed size before comparing it with the file would fail here.
    hugeNames[64 + 64 + 0x20 + 4] = char(0x7f); // name table size, some 500 GiB
    QTest::newRow("name table larger than the file") << hugeNames;
}

void TestModuleInfo::filesWithoutRecordGiveZeros()
{
    QFETCH(QByteArray, content);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("file"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    // Closing flushes the buffered bytes; the reader opens the file by path and would not see them
    // before that.
    file.close();
    QCOMPARE(fileVersionText(path), QStringLiteral("0.0.0.0"));
    QCOMPARE(fileVersionText(dir.filePath(QStringLiteral("missing"))), QStringLiteral("0.0.0.0"));
    QCOMPARE(fileVersionText(QCoreApplication::applicationDirPath() + QStringLiteral("/libtavos.so")),
             QStringLiteral("0.0.0.0"));
}

void TestModuleInfo::ownPathAndVersion()
{
    // The code of this test is linked into its own executable, which carries the record too.
    QCOMPARE(modulePath(), QCoreApplication::applicationFilePath());
    QCOMPARE(moduleFileVersion(), QStringLiteral("6.0.1.1024"));
    QVERIFY(tarvoseekServerPath().endsWith(QStringLiteral("/tarvoseek/tarvoseekserver.dll")));
}

void TestModuleInfo::formatsDebugMessages_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("expected");
    // Formatting happens while the rows are built, so the test function just compares two finished
    // strings.
    QTest::newRow("typed arguments") << formatDebugMessage(u"%s found %d of %u, %x%%",
                                                           {QStringLiteral("key"), 5, 7u, 255})
                                     << "key found 5 of 7, ff%";
    // Percent signs that arrive inside an argument are copied, not scanned again for conversions.
    QTest::newRow("outside text is never a format")
        << formatDebugMessage(u"text: %s", {QStringLiteral("%s %d %n %p")}) << "text: %s %d %n %p";
    QTest::newRow("missing argument printed as written")
        << formatDebugMessage(u"%s and %ld", {QStringLiteral("a")}) << "a and %ld";
    QTest::newRow("unknown conversion kept") << formatDebugMessage(u"100%q", {}) << "100%q";
    QTest::newRow("wide and narrow texts") << formatDebugMessage(u"%ls|%s", {u"wide", "narrow"}) << "wide|narrow";
}

void TestModuleInfo::formatsDebugMessages()
{
    QFETCH(QString, message);
    QFETCH(QString, expected);
    QCOMPARE(message, expected);
}

void TestModuleInfo::debugLineHasPrefixAndLineFeed()
{
    QCOMPARE(composeDebugLine(QStringLiteral("KSearchProxy::search"), 42, QStringLiteral("text")),
             QStringLiteral("[KTAVDESKTOP]KSearchProxy::search(42),text\n"));
    // The input has the shape of a compiler's full function signature; everything up to the last
    // blank before the name goes, and so does the parameter list.
    QCOMPARE(qualifiedFunctionName("void KSearchProxy::search(const QString&)"),
             QStringLiteral("KSearchProxy::search"));
    QCOMPARE(qualifiedFunctionName("static KTavDesktopIpc* KTavDesktopIpc::instance()"),
             QStringLiteral("KTavDesktopIpc::instance"));
}

void TestModuleInfo::longDebugLinesAreCutToTheBuffer_data()
{
    QTest::addColumn<int>("messageLength");
    QTest::addColumn<int>("lineLength");
    QTest::addColumn<bool>("lineFeed");
    // An empty message leaves prefix and line feed, so taking 1 off gives the 18 characters of
    // "[KTAVDESKTOP]f(1),". A message of 5100 then fills 18 + 5100 + 1 = 5119 exactly; with 5101
    // the text alone reaches 5119 and the line feed is lost.
    const int prefix = composeDebugLine(QStringLiteral("f"), 1, QString()).size() - 1;
    QTest::newRow("fits with line feed") << 5118 - prefix << 5119 << true;
    QTest::newRow("one more: no room for the line feed") << 5119 - prefix << 5119 << false;
    QTest::newRow("far too long") << 100000 << 5119 << false;
}

void TestModuleInfo::longDebugLinesAreCutToTheBuffer()
{
    QFETCH(int, messageLength);
    QFETCH(int, lineLength);
    QFETCH(bool, lineFeed);
    const QString line = composeDebugLine(QStringLiteral("f"), 1, QString(messageLength, QLatin1Char('m')));
    QCOMPARE(line.size(), lineLength);
    QCOMPARE(line.endsWith(QLatin1Char('\n')), lineFeed);
}

void TestModuleInfo::debugLineReachesTheSink()
{
    // The sink is read once per process, so this runs in a child with TAV_DEBUG_OUTPUT set.
    if (qEnvironmentVariableIsSet("KTAV_DEBUG_CHILD")) {
        KTAV_DEBUG_LOG(u"value %d of %s", 3, QStringLiteral("x"));
        // Far beyond the limit, so this line ends up 5119 characters long and without a line feed.
        debugLog(QStringLiteral("f"), 1, u"%s", QString(20000, QLatin1Char('z')));
        return;
    }
    QTemporaryDir dir;
    const QString sink = dir.filePath(QStringLiteral("debug.txt"));
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("KTAV_DEBUG_CHILD"), QStringLiteral("1"));
    environment.insert(QStringLiteral("TAV_DEBUG_OUTPUT"), sink);
    child.setProcessEnvironment(environment);
    // Naming the function keeps the child from running the other tests, whose debug lines would
    // land in the same file and upset the size check below.
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("debugLineReachesTheSink")});
    QVERIFY(child.waitForFinished(30000));
    QFile file(sink);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    QVERIFY2(text.startsWith(QStringLiteral("[KTAVDESKTOP]TestModuleInfo::debugLineReachesTheSink(")),
             qPrintable(text.left(80)));
    QVERIFY(text.contains(QStringLiteral("),value 3 of x\n")));
    // The first line with its line feed plus exactly one cut line: this also proves that nothing
    // else was written.
    QCOMPARE(text.size(), text.indexOf(QLatin1Char('\n')) + 1 + 5119);
}

void TestModuleInfo::standardErrorOnlyWhenNamed_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("printed");
    // A null target stands for a variable that is not set at all.
    QTest::newRow("unset") << QString() << false;
    QTest::newRow("stderr") << QStringLiteral("stderr") << true;
    QTest::newRow("-") << QStringLiteral("-") << true;
}

void TestModuleInfo::standardErrorOnlyWhenNamed()
{
    // The sink is read once per process, so each case runs in a child.
    if (qEnvironmentVariableIsSet("KTAV_DEBUG_CHILD")) {
        // Must come before qWarning, or that message would go to the handler QtTest has installed.
        tavos::routeToolkitMessagesToDebugOutput();
        KTAV_DEBUG_LOG(u"from the module");
        qWarning("from the toolkit");
        return;
    }
    QFETCH(QString, target);
    QFETCH(bool, printed);
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("KTAV_DEBUG_CHILD"), QStringLiteral("1"));
    // The environment is inherited, so a value set by whoever runs the tests has to go first.
    environment.remove(QStringLiteral("TAV_DEBUG_OUTPUT"));
    if (!target.isNull())
        environment.insert(QStringLiteral("TAV_DEBUG_OUTPUT"), target);
    child.setProcessEnvironment(environment);
    // One row is named so that the messages are written once. Which row makes no difference, since
    // the child returns before fetching it and its target comes from the environment.
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("standardErrorOnlyWhenNamed:unset")});
    QVERIFY(child.waitForFinished(30000));
    const QString text = QString::fromUtf8(child.readAllStandardError());
    QCOMPARE(text.contains(QStringLiteral("),from the module\n")), printed);
    QCOMPARE(text.contains(QStringLiteral("from the toolkit\n")), printed);
}

// Gives the tests a QCoreApplication, which applicationFilePath needs, without requiring a
// display.
QTEST_GUILESS_MAIN(TestModuleInfo)
#include "tst_moduleinfo.moc"
