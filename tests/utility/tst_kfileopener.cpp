/*
 * Runs openLocalFile and showInExplorer against a recording shell script in place of the programs
 * they start, then reads back the arguments the script received. initTestCase puts the script and
 * a private D-Bus daemon into the environment, init empties the records before each test or data
 * row, and recordedRun waits for a run and decodes it. The order of the tests matters:
 * shellOpensWithoutOfficeProgram stores the install root and then puts tav.exe under it, and the
 * later tests count on both.
 */
#include "kfileopener.h"
#include "ktavdesktopmessagebox.h"
#include "testapplication.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

// Stand-in programs record the arguments they receive, one file per run, so that the tests see
// exactly what reached the office program, the desktop's opener and the file manager.
class FakeFileManager : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    // Gathers the URIs of all calls, so a size of 1 means one URI in total.
    QStringList shown;
public slots:
    // D-Bus callers find this slot by its name and parameter types, so changing either makes the
    // call fail.
    void ShowItems(const QStringList &uris, const QString &startupId)
    {
        Q_UNUSED(startupId);
        shown << uris;
    }
};

class TestFileOpener : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void missingFileStartsNothing();
    void shellOpensWithoutInstallRoot();
    void shellOpensWithoutOfficeProgram();
    void officeProgramGetsPathAsOneArgument_data();
    void officeProgramGetsPathAsOneArgument();
    void shellGetsPathUnchanged_data();
    void shellGetsPathUnchanged();
    void fileManagerShowsFileSelected();
    void folderOpensWithoutFileManager();

private:
    QString writeFile(const QString &name);
    // The arguments of the one run of the program that was recorded; waits for it.
    QStringList recordedRun(const QString &program);
    void installStandIn(const QString &path);

    QTemporaryDir scratch;
    // Folder the script writes to, one file per run.
    QString records;
    // Stored as the install root; no program lies under it until shellOpensWithoutOfficeProgram
    // has made its checks.
    QString suiteRoot;
    QProcess bus;
};

namespace {

// A record is named after the program and its process number, such as opener.4711, so runs don't
// overwrite each other. A NUL ends each argument because a path can't contain one, which keeps
// blanks, quotes and line breaks intact.
const char recorder[]
    = "#!/bin/sh\n"
      "name=$(basename \"$0\").$$\n"
      // Written under a hidden name first, so a reader never sees a half-written record.
      "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"$TAV_RECORD_DIR/.$name\" &&\n"
      "mv \"$TAV_RECORD_DIR/.$name\" \"$TAV_RECORD_DIR/$name\"\n";

} // namespace

void TestFileOpener::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(scratch.isValid());
    records = scratch.filePath(QStringLiteral("records"));
    QVERIFY(QDir().mkpath(records));
    // Passed through the environment because the script runs in a child process, which inherits
    // it.
    qputenv("TAV_RECORD_DIR", QFile::encodeName(records));
    installStandIn(scratch.filePath(QStringLiteral("bin/opener")));
    qputenv("TAV_SHELL_OPEN", QFile::encodeName(scratch.filePath(QStringLiteral("bin/opener"))));
    suiteRoot = scratch.filePath(QStringLiteral("suite"));

    // A private session bus, so that the tests own the file manager's name.
    bus.start(QStringLiteral("dbus-daemon"),
              {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
               QStringLiteral("--print-address")});
    // The daemon prints its address once it listens. The variable has to be set before the first
    // use of QDBusConnection::sessionBus(), which keeps the connection it makes; trimmed() cuts
    // the line break.
    if (bus.waitForStarted() && bus.waitForReadyRead())
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus.readLine().trimmed());
}

void TestFileOpener::cleanupTestCase()
{
    bus.terminate();
    // Waits for the exit, so that the QProcess isn't destroyed with its process still running.
    bus.waitForFinished();
}

void TestFileOpener::init()
{
    QDir dir(records);
    // A record left by an earlier test would make recordedRun count two runs.
    for (const QString &name : dir.entryList(QDir::Files))
        dir.remove(name);
}

// Creates an empty file, with any folders named in it, and returns its full path, or an empty
// string if the file can't be created.
QString TestFileOpener::writeFile(const QString &name)
{
    const QString path = scratch.filePath(QStringLiteral("files/") + name);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    return path;
}

void TestFileOpener::installStandIn(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(recorder);
    // Closing writes out the buffered script; Linux can also refuse to run a file that is still
    // open for writing.
    file.close();
    QVERIFY(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
}

QStringList TestFileOpener::recordedRun(const QString &program)
{
    const QDir dir(records);
    const QString pattern = program + QStringLiteral(".*");
    QElapsedTimer waited;
    waited.start();
    // The program runs on its own, so its record may come after the opening call has returned:
    // look every 20 ms, for up to 10 seconds. Half-written records have a leading dot, which
    // QDir::Files leaves out.
    while (dir.entryList({pattern}, QDir::Files).isEmpty() && waited.elapsed() < 10000)
        QTest::qWait(20);
    const QStringList runs = dir.entryList({pattern}, QDir::Files);
    // A text such as "<0 runs>" can't equal an expected path, and it shows the count in the
    // failure message.
    if (runs.size() != 1)
        return {QStringLiteral("<%1 runs>").arg(runs.size())};
    QFile file(dir.filePath(runs.first()));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList arguments;
    const QList<QByteArray> parts = file.readAll().split('\0');
    // The NUL after the last argument leaves an empty piece at the end, which the loop skips:
    // "a\0b\0" splits into three parts and gives two arguments. An empty argument in between is
    // kept.
    for (int i = 0; i + 1 < parts.size(); ++i)
        arguments << QFile::decodeName(parts.at(i));
    return arguments;
}

void TestFileOpener::missingFileStartsNothing()
{
    const QString path = scratch.filePath(QStringLiteral("files/gone.docx"));
    // The box is modal: each one that comes up is recorded as it looks and closed.
    QList<QImage> boxes;
    // openLocalFile doesn't return while its box is open, so the box has to be closed from inside
    // its own event loop. Without this timer the test would hang.
    QTimer closer;
    connect(&closer, &QTimer::timeout, [&boxes] {
        if (auto *box = qobject_cast<KTavDesktopMessageBox *>(QApplication::activeModalWidget())) {
            boxes << box->grab().toImage();
            box->reject();
        }
    });
    closer.start(20);
    QVERIFY(!openLocalFile(path));
    closer.stop();
    // Leaves a program started by mistake time to write its record before the folder is checked.
    QTest::qWait(300);
    QCOMPARE(QDir(records).entryList(QDir::Files), QStringList());

    // Exactly one box, naming the file's native path.
    QCOMPARE(boxes.size(), 1);
    KTavDesktopMessageBox expected(nullptr, KTavDesktopMessageBox::CantOpenFile);
    expected.setContentText(QCoreApplication::translate(
                                "QObject", "Unable to open \"%1\",This file may have been renamed, deleted or moved.")
                                .arg(QDir::toNativeSeparators(path)));
    QCOMPARE(boxes.first(), expected.grab().toImage());
    // Proves that the picture comparison notices a different text; otherwise the match above would
    // say nothing about the wording.
    KTavDesktopMessageBox other(nullptr, KTavDesktopMessageBox::CantOpenFile);
    other.setContentText(QStringLiteral("another text"));
    QVERIFY(boxes.first() != other.grab().toImage());
}

// Has to run before the next test, which stores an install root.
void TestFileOpener::shellOpensWithoutInstallRoot()
{
    const QString path = writeFile(QStringLiteral("report.docx"));
    QVERIFY(openLocalFile(path));
    QCOMPARE(recordedRun(QStringLiteral("opener")), QStringList {path});
}

// The install root is set but holds no tav.exe yet, so the file must still go to the opener.
void TestFileOpener::shellOpensWithoutOfficeProgram()
{
    QSettings registry(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Harlwick"),
                       QStringLiteral("Reduzi"));
    registry.setValue(QStringLiteral("6.0/Common/InstallRoot"), suiteRoot);
    // Writes the value out now rather than at some later time, so it is stored before
    // openLocalFile runs.
    registry.sync();
    const QString path = writeFile(QStringLiteral("sheet.xlsx"));
    QVERIFY(openLocalFile(path));
    QCOMPARE(recordedRun(QStringLiteral("opener")), QStringList {path});
    // From here on the suite's office program is installed.
    installStandIn(suiteRoot + QStringLiteral("/reduzi6/tav.exe"));
}

void TestFileOpener::officeProgramGetsPathAsOneArgument_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("plain") << "report.docx";
    QTest::newRow("upper-case suffix") << "REPORT.DOCX";
    QTest::newRow("blanks and commas") << "annual report, final  copy.docx";
    QTest::newRow("quotes") << "say \"hi\" 'there'.pptx";
    // If a shell ever read this name, it would run the command in it and create a file called
    // pwned.
    QTest::newRow("shell characters") << "$(touch pwned); `id` & | ; * ?.pdf";
    // On disk this is odd\\"name\.doc: backslashes right before a quote are where quoting and
    // unquoting a command line easily goes wrong.
    QTest::newRow("backslashes before quote") << "odd\\\\\"name\\.doc";
    QTest::newRow("non-ASCII") << "年度报告 résumé.xlsx";
    QTest::newRow("leading dash") << "-rf.docx";
}

void TestFileOpener::officeProgramGetsPathAsOneArgument()
{
    QFETCH(QString, name);
    const QString path = writeFile(name);
    QVERIFY(!path.isEmpty());
    QVERIFY(openLocalFile(path));
    // The one-element list checks the count as well as the text: a path split at its blanks would
    // give several entries.
    QCOMPARE(recordedRun(QStringLiteral("tav.exe")), QStringList {path});
    QVERIFY(QDir(records).entryList({QStringLiteral("opener.*")}, QDir::Files).isEmpty());
    // The relative name means the current folder, which a started program inherits, so a stray
    // touch would leave its file there.
    QVERIFY(!QFile::exists(QStringLiteral("pwned")));
}

// tav.exe is installed by now, yet these suffixes, or none at all, must still lead to the opener.
void TestFileOpener::shellGetsPathUnchanged_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("no suite program") << "notes.txt";
    QTest::newRow("no suffix") << "Makefile";
    QTest::newRow("odd characters") << "a \"b\", c; $(d) 图片.png";
}

void TestFileOpener::shellGetsPathUnchanged()
{
    QFETCH(QString, name);
    const QString path = writeFile(name);
    QVERIFY(openLocalFile(path));
    QCOMPARE(recordedRun(QStringLiteral("opener")), QStringList {path});
}

void TestFileOpener::fileManagerShowsFileSelected()
{
    QDBusConnection session = QDBusConnection::sessionBus();
    if (!session.isConnected())
        QSKIP("no session bus could be started");
    // A second, named connection lets the fake file manager act as a separate bus client from the
    // session connection.
    QDBusConnection owner = QDBusConnection::connectToBus(QString::fromLocal8Bit(qgetenv("DBUS_SESSION_BUS_ADDRESS")),
                                                          QStringLiteral("filemanager"));
    FakeFileManager fileManager;
    QVERIFY(owner.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &fileManager,
                                 QDBusConnection::ExportAllSlots));
    // The name is claimed after the object is registered, so a caller that sees the name also
    // finds the object.
    QVERIFY(owner.registerService(QStringLiteral("org.freedesktop.FileManager1")));

    const QString path = writeFile(QStringLiteral("a #1, 50% \"x\" 文件.docx"));
    showInExplorer(path);
    // The slot runs in this thread, so the call gets through only while events are processed,
    // which this macro does as it waits.
    QTRY_COMPARE(fileManager.shown.size(), 1);
    // The path survives only if the URI was percent-encoded: a bare # would start a fragment and
    // cut the path off after "a ", whereas %23 turns back into #.
    QCOMPARE(QUrl(fileManager.shown.first()).toLocalFile(), path);
    QTest::qWait(200);
    QVERIFY(QDir(records).entryList(QDir::Files).isEmpty());

    // Gives the name up, so that the next test finds no file manager on the bus.
    owner.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
    owner.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
    QDBusConnection::disconnectFromBus(QStringLiteral("filemanager"));
}

void TestFileOpener::folderOpensWithoutFileManager()
{
    const QString path = writeFile(QStringLiteral("folder, with \"quotes\"/inside.txt"));
    showInExplorer(path);
    // The opener gets the enclosing folder, not the file, as a single argument despite the comma
    // and quotes.
    QCOMPARE(recordedRun(QStringLiteral("opener")), QStringList {QFileInfo(path).absolutePath()});
}

TAV_TEST_MAIN(TestFileOpener)
#include "tst_kfileopener.moc"
