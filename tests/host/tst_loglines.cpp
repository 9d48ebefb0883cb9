/*
 * Writes log lines from several threads, and from child processes that end in different ways, then
 * reads the log file back and compares it with the expected lines. For the second part the
 * executable starts itself with "--end-by" and the name of an ending, and main() then writes the
 * child's lines and ends that way. Parent and child must resolve the same log path, and each test
 * removes the old file first so that only its own lines are counted.
 */
#include <corvane/kxloggerlite.h>
#include <corvane/orx.h>
#include <tavos/process.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QtTest>

#include <chrono>
#include <cstdlib>
#include <sys/stat.h>
#include <thread>
#include <vector>

// The log's lines reach the file whole and in order, whoever writes them, and none is lost when the
// process ends right after writing, however it ends.
class TestLogLines : public QObject
{
    Q_OBJECT
private slots:
    void linesOfSeveralThreadsArriveWholeAndInOrder();
    void endingTheProcessKeepsEveryLine_data();
    void endingTheProcessKeepsEveryLine();
};

namespace {

constexpr int linesPerWriter = 300;
// A child writes fewer, each held back on its way to the file: a process ending at once would leave
// most of them queued.
constexpr int linesOfChild = 40;

QString logPath()
{
    return orx::dirs::harlwickHome() + QStringLiteral("/log.txt");
}

// The log's lines as "tag text", without their times.
QStringList logLines()
{
    // A missing log reads as no lines, so the comparisons fail on the count or the content.
    QFile log(logPath());
    if (!log.open(QIODevice::ReadOnly))
        return {};
    QStringList lines;
    // Each line starts with its time and a tab, so taking everything from field 1 on turns "time,
    // child, 7" into "child, 7", still parted by a tab. Skipping empty parts drops the piece after
    // the final newline.
    for (const QString &line : QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        lines << line.section(QLatin1Char('\t'), 1);
    return lines;
}

// Builds what writeLines() with the same arguments should leave in the log: the numbers 0 to count
// - 1 in order, each after the tag and a tab.
QStringList writtenLines(const QString &tag, int count = linesPerWriter)
{
    QStringList lines;
    for (int n = 0; n < count; ++n)
        lines << tag + QLatin1Char('\t') + QString::number(n);
    return lines;
}

void writeLines(const QString &tag, int count = linesPerWriter)
{
    for (int n = 0; n < count; ++n)
        KxLoggerLite::writeInfo(tag, QString::number(n));
}

// Built before the test's first line: destroyed as the process ends, after the log's own handler.
struct LogsAsTheProcessEnds
{
    // Stays false in the parent and for the other endings, so only the "destructor" child writes
    // the extra line.
    bool armed = false;
    ~LogsAsTheProcessEnds()
    {
        if (armed)
            KxLoggerLite::writeInfo(QStringLiteral("destructor"), QStringLiteral("last"));
    }
} logsAsTheProcessEnds;

} // namespace

void TestLogLines::linesOfSeveralThreadsArriveWholeAndInOrder()
{
    QFile::remove(logPath());
    std::vector<std::thread> writers;
    for (int w = 0; w < 4; ++w)
        writers.emplace_back([w] { writeLines(QStringLiteral("writer%1").arg(w)); });
    writeLines(QStringLiteral("main"));
    for (std::thread &writer : writers)
        writer.join();
    // Joining only ends the writers; lines may still be queued until this flush.
    orx::flushLines();

    const QStringList lines = logLines();
    // Four threads and the main thread write 300 lines each, 1500 in all; one lost or split line
    // changes the count.
    QCOMPARE(lines.size(), 5 * linesPerWriter);
    for (const QString &tag : {QStringLiteral("main"), QStringLiteral("writer0"), QStringLiteral("writer3")}) {
        QStringList own;
        for (const QString &line : lines) {
            // Order is checked within one writer only, as lines of different writers may mix
            // freely.
            if (line.startsWith(tag + QLatin1Char('\t')))
                own << line;
        }
        QCOMPARE(own, writtenLines(tag));
    }
    struct stat st
    {
    };
    QCOMPARE(::stat(QFile::encodeName(logPath()).constData(), &st), 0);
    // The log must be readable and writable by its owner alone.
    QCOMPARE(st.st_mode & 0777, mode_t(0600));
}

void TestLogLines::endingTheProcessKeepsEveryLine_data()
{
    QTest::addColumn<QString>("ending");
    QTest::addColumn<QStringList>("expected");
    const QStringList lines = writtenLines(QStringLiteral("child"), linesOfChild);
    QTest::newRow("return from main") << QStringLiteral("return") << lines;
    QTest::newRow("exit()") << QStringLiteral("exit") << lines;
    QTest::newRow("terminated, no exit handler") << QStringLiteral("terminate") << lines;
    // This row expects 41 lines: the child's 40, then the one written during static destruction.
    QTest::newRow("a destructor as the process ends")
        << QStringLiteral("destructor") << lines + QStringList {QStringLiteral("destructor\tlast")};
}

void TestLogLines::endingTheProcessKeepsEveryLine()
{
    QFETCH(QString, ending);
    QFETCH(QStringList, expected);
    QFile::remove(logPath());
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--end-by"), ending});
    QVERIFY(child.waitForFinished(10000));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
    // No flush is needed here, and none would help: the child has ended, so whatever it left
    // queued is lost.
    QCOMPARE(logLines(), expected);
}

int main(int argc, char **argv)
{
    // Three arguments are the program, the switch and the ending; otherwise the tests run.
    if (argc == 3 && qstrcmp(argv[1], "--end-by") == 0) {
        const QByteArray ending = argv[2];
        QCoreApplication app(argc, argv);
        logsAsTheProcessEnds.armed = ending == "destructor";
        // Set before the first line, so the 1 ms delay applies while the child's lines are being
        // written.
        orx::setLineWriteSeam([] { std::this_thread::sleep_for(std::chrono::milliseconds(1)); });
        writeLines(QStringLiteral("child"), linesOfChild);
        if (ending == "exit")
            std::exit(0);
        if (ending == "terminate")
            tavos::terminateCurrentProcess(0);
        // Both "return" and "destructor" end here; they differ only in the armed flag.
        return 0;
    }
    QCoreApplication app(argc, argv);
    TestLogLines test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_loglines.moc"
