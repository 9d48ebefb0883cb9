// The shell's open: the desktop's opener runs on its own, and when it is missing or fails the user
// is told with the path (on standard error here, where no screen is there to show a box on).

#include "tavos/shell.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

class TestShellOpen : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void watcherReportsFailures_data();
    void watcherReportsFailures();
    void openDoesNotWaitForTheOpener();
    void missingOpenerIsReported();

private:
    // Writes the body below a sh line into an executable file in scratch and returns its path, or
    // an empty string when the file cannot be opened.
    QString script(const QString &name, const QByteArray &body);

    QTemporaryDir scratch;
    QString watcher;
};

void TestShellOpen::initTestCase()
{
    QVERIFY(scratch.isValid());
    watcher = QCoreApplication::applicationDirPath() + QStringLiteral("/tavshellopen");
    QVERIFY(QFileInfo(watcher).isExecutable());
}

QString TestShellOpen::script(const QString &name, const QByteArray &body)
{
    const QString path = scratch.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write("#!/bin/sh\n" + body + '\n');
    file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
    return path;
}

void TestShellOpen::watcherReportsFailures_data()
{
    QTest::addColumn<QByteArray>("opener");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");
    // The watcher folds the opener's codes: 3 and 4 both come back as 1, while 0 stays 0 with
    // nothing said.
    QTest::newRow("opened") << QByteArray("exit 0") << 0 << QString();
    QTest::newRow("no tool for the type (3)") << QByteArray("exit 3") << 1 << "could not open it";
    QTest::newRow("action failed (4)") << QByteArray("exit 4") << 1 << "could not open it";
    // An empty body marks the row for which no script is written and the program path leads
    // nowhere.
    QTest::newRow("opener missing") << QByteArray() << 1 << "No program is available to open";
}

void TestShellOpen::watcherReportsFailures()
{
    QFETCH(QByteArray, opener);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    // The row's name becomes the script's file name, so "action failed (4)" also tries a program
    // path with spaces and brackets.
    const QString program = opener.isEmpty() ? scratch.filePath(QStringLiteral("nothing-here"))
                                             : script(QString::fromLatin1(QTest::currentDataTag()), opener);
    // A shell would split or expand the quotes, the semicolon and $HOME; the check on the message
    // expects them back unchanged.
    const QString path = QStringLiteral("/data/a \"quoted\" name; $HOME.txt");
    QProcess run;
    run.start(watcher, {program, path});
    QVERIFY(run.waitForFinished(10000));
    QCOMPARE(run.exitStatus(), QProcess::NormalExit);
    QCOMPARE(run.exitCode(), exitCode);
    const QString said = QString::fromLocal8Bit(run.readAllStandardError());
    if (message.isEmpty()) {
        QVERIFY2(said.isEmpty(), qPrintable(said));
    } else {
        QVERIFY2(said.contains(message), qPrintable(said));
        QVERIFY2(said.contains(QLatin1Char('"') + path + QLatin1Char('"')), qPrintable(said));
    }
}

void TestShellOpen::openDoesNotWaitForTheOpener()
{
    // The opener records its argument and its parent, then waits until the test lets it go.
    const QString record = scratch.filePath(QStringLiteral("argument"));
    const QString go = scratch.filePath(QStringLiteral("go"));
    const QString done = scratch.filePath(QStringLiteral("done"));
    // The shell's printf repeats its format for each argument, so the record gets two lines: the
    // path and the name of the parent process. The loop gives up after 100 sleeps of 0.1 s, about
    // ten seconds, so a failed test leaves no opener waiting for good.
    const QString opener
        = script(QStringLiteral("slow-opener"),
                 QStringLiteral("printf '%s\\n' \"$1\" \"$(cat /proc/$PPID/comm)\" > '%1'\n"
                                "i=0; while [ ! -e '%2' ] && [ $i -lt 100 ]; do sleep 0.1; i=$((i+1)); done; : > '%3'")
                     .arg(record, go, done)
                     .toUtf8());
    qputenv("TAV_SHELL_OPEN", QFile::encodeName(opener));
    const QString path = scratch.filePath(QStringLiteral("a file"));
    QVERIFY(tavos::shellOpen(path));
    qunsetenv("TAV_SHELL_OPEN");
    // The redirection creates the record before printf fills it, so the size is polled and not the
    // mere existence.
    QTRY_VERIFY(QFileInfo(record).size() > 0);
    // With no go file yet the opener is still in its loop, which shows that shellOpen() returned
    // without waiting for it.
    QVERIFY(!QFileInfo::exists(go));
    QFile file(record);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Run by the watcher, which reports a failure to the user.
    QCOMPARE(QString::fromUtf8(file.readAll()), path + QStringLiteral("\ntavshellopen\n"));
    // Opening for writing creates the empty file that ends the loop; the wait for done keeps
    // scratch in place until the script has finished.
    QFile release(go);
    QVERIFY(release.open(QIODevice::WriteOnly));
    QTRY_VERIFY(QFileInfo::exists(done));
}

void TestShellOpen::missingOpenerIsReported()
{
    qputenv("TAV_SHELL_OPEN", QFile::encodeName(scratch.filePath(QStringLiteral("no-opener"))));
    QVERIFY(!tavos::shellOpen(QStringLiteral("/tmp")));
    // A bare name is tried after the full path above; in both cases shellOpen() itself has to
    // return false.
    qputenv("TAV_SHELL_OPEN", "no-such-opener-on-the-path");
    QVERIFY(!tavos::shellOpen(QStringLiteral("/tmp")));
    qunsetenv("TAV_SHELL_OPEN");
    QVERIFY(!tavos::shellOpen(QString()));
}

QTEST_GUILESS_MAIN(TestShellOpen)
#include "tst_shellopen.moc"
