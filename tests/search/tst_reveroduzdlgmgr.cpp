/*
 * Follows a feedback request along its two routes: the dialog of a loadable module and, when the
 * module is not found, the suite's launcher with the address of a help page. The seams in
 * orx::dirs steer the choice by pointing the module folder or the launcher elsewhere, and init()
 * sets both again before each test. Programs that would be started are replaced by a script that
 * records its arguments, which recorded() then waits for and reads. Some tests also run the real
 * launcher and put the script in the place of the opener that it calls.
 */
#include "../utility/testapplication.h"

#include "search/reveroduzdlgmgr.h"

#include <QLibrary>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QWidget>
#include <QtTest>

#include <algorithm>
#include <sys/stat.h>

namespace {

// Created at first use and shared by all tests; the folder is removed when the program ends.
QTemporaryDir &scratch()
{
    static QTemporaryDir dir;
    return dir;
}

QString recordFile()
{
    return scratch().filePath(QStringLiteral("arguments"));
}

// A program that records its arguments, NUL-separated, written whole in one rename.
QString recorder()
{
    const QString path = scratch().filePath(QStringLiteral("record me"));
    // Written once and then used again by later tests.
    if (!QFileInfo::exists(path)) {
        QFile script(path);
        script.open(QIODevice::WriteOnly);
        script.write("#!/bin/sh\nprintf '%s\\0' \"$@\" > \"$RECORD_FILE.part\" && mv \"$RECORD_FILE.part\" "
                     "\"$RECORD_FILE\"\n");
        script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
    }
    return path;
}

// The arguments of the last recorded start; null when nothing was started within the wait.
QStringList recorded(int waitMs = 10000)
{
    QElapsedTimer timer;
    timer.start();
    // The script renames a finished file into place, so the file's existence is enough to know
    // that it is complete.
    while (!QFileInfo::exists(recordFile()) && timer.elapsed() < waitMs)
        QTest::qWait(20);
    QFile file(recordFile());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList arguments;
    const QList<QByteArray> parts = file.readAll().split('\0');
    // Each argument ends in a NUL, so the split leaves an empty last piece: "a", NUL, "b", NUL
    // gives three pieces, of which two are arguments.
    for (int i = 0; i + 1 < parts.size(); ++i)
        arguments << QString::fromUtf8(parts.at(i));
    // Removed so that the next call waits for a new start and does not read this one again.
    file.remove();
    return arguments;
}

QString tavhost()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/tavhost");
}

QString feedbackModule()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/addons/quorvel/quorveldlg.dll");
}

} // namespace

class TestFeedback : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Started programs inherit the variable, which tells the script where to write.
        qputenv("RECORD_FILE", QFile::encodeName(recordFile()));
        QVERIFY(QFileInfo::exists(feedbackModule()));
    }

    // Undoes the seams of the previous test, makes the recorder the launcher and drops a record
    // that was left unread.
    void init()
    {
        orx::dirs::setFrameworksSeam(QString());
        orx::dirs::setLaunchExeSeam(recorder());
        QFile::remove(recordFile());
    }

    void moduleDialogIsAskedForOnTheSameEntry()
    {
        QWidget header;
        REveroduzDlgMgr manager;
        QVERIFY(manager.showFeedback(&header, QStringLiteral("ktavdesktop"), true));
        QLibrary module(feedbackModule());
        // Loading the same library again gives the instance the manager already uses, so the
        // counter read here is the one its calls have raised.
        auto entry = reinterpret_cast<QObject *(*)()>(module.resolve("GetAppEntryObject"));
        QVERIFY(entry);
        QCOMPARE(entry()->property("triggerCount").toInt(), 1);
        auto *dialog = header.findChild<QWidget *>(QStringLiteral("quorvelFeedbackDialog"));
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());

        QVERIFY(manager.showFeedback(&header, QStringLiteral("ktavdesktop"), true));
        QCOMPARE(entry()->property("triggerCount").toInt(), 2);
        // The second request raises the counter to 2 but reuses the open dialog instead of adding
        // another.
        QCOMPARE(header.findChildren<QWidget *>(QStringLiteral("quorvelFeedbackDialog")).size(), 1);
        // A shorter wait will do, since nothing is expected to arrive: the module's dialog must
        // not start the launcher as well.
        QVERIFY(recorded(300).isEmpty());
    }

    // What the user sends is appended to the suite's folder, readable by the user alone.
    void sentFeedbackIsPrivate()
    {
        const QString log = orx::dirs::harlwickHome() + QStringLiteral("/feedback.jsonl");
        QFile::remove(log);
        // With this mask a file created in the ordinary way gets 0666 without 022, which is 0644
        // and readable by others. Finding 0600 later shows that the module narrows the rights
        // itself.
        const mode_t mask = ::umask(022);
        // Each round has its own window and manager, so two lines at the end prove that the file
        // is appended to and not replaced.
        for (const QString &text : {QStringLiteral("first words"), QStringLiteral("second words")}) {
            QWidget header;
            REveroduzDlgMgr manager;
            QVERIFY(manager.showFeedback(&header, QStringLiteral("ktavdesktop"), true));
            auto *dialog = header.findChild<QWidget *>(QStringLiteral("quorvelFeedbackDialog"));
            QVERIFY(dialog);
            dialog->findChild<QPlainTextEdit *>()->setPlainText(text);
            const QList<QPushButton *> buttons = dialog->findChildren<QPushButton *>();
            const auto send = std::find_if(buttons.cbegin(), buttons.cend(), [](const QPushButton *button) {
                return button->text() == QLatin1String("Send");
            });
            QVERIFY(send != buttons.cend());
            (*send)->click();
        }
        ::umask(mask);
        struct stat st
        {
        };
        QCOMPARE(::stat(QFile::encodeName(log).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, mode_t(0600));
        QFile file(log);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = file.readAll().trimmed().split('\n');
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines.at(1).contains("second words"));
    }

    void withoutModuleAndFallbackNothingStarts()
    {
        QTemporaryDir empty;
        // An empty folder in place of the real one makes the module impossible to find.
        orx::dirs::setFrameworksSeam(empty.path());
        REveroduzDlgMgr manager;
        // The last argument allows the fallback to the launcher; with false the call has to fail
        // and start nothing.
        QVERIFY(!manager.showFeedback(nullptr, QStringLiteral("ktavdesktop"), false));
        QVERIFY(recorded(300).isEmpty());
    }

    void withoutModuleTheLauncherGetsTheHelpPage()
    {
        QTemporaryDir empty;
        orx::dirs::setFrameworksSeam(empty.path());
        REveroduzDlgMgr manager;
        QVERIFY(manager.showFeedback(nullptr, QStringLiteral("ktavdesktop"), true));
        const QStringList arguments = recorded();
        QCOMPARE(arguments.size(), 2);
        QCOMPARE(arguments.at(0), QStringLiteral("/calvareth"));
        const QString prefix = QStringLiteral("plugin://pageBrowser?");
        QVERIFY(arguments.at(1).startsWith(prefix));
        // With this option a character outside Base64 makes the decoding fail, where the default
        // would skip it and hide a malformed address.
        const auto page = QByteArray::fromBase64Encoding(arguments.at(1).mid(prefix.size()).toLatin1(),
                                                         QByteArray::AbortOnBase64DecodingErrors);
        QVERIFY(page);
        const QString url = orx::product::serverUrl(QStringLiteral("FeedBackHelpURL"));
        QVERIFY(!url.isEmpty());
        QCOMPARE(QString::fromUtf8(*page), url);

        // A module that appears later is loaded at the next call.
        orx::dirs::setFrameworksSeam(QString());
        QWidget header;
        // Uses the same manager as before, so an earlier failure to find the module must not be
        // remembered.
        QVERIFY(manager.showFeedback(&header, QStringLiteral("ktavdesktop"), true));
        QVERIFY(header.findChild<QWidget *>(QStringLiteral("quorvelFeedbackDialog")));
    }

    // The suite's launcher shows a page in the desktop's browser: the address reaches the opener
    // as one argument, and only web pages are opened.
    void launcherOpensOnlyWebPages_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("opened");
        auto wrapped = [](const char *url) -> QString {
            return QStringLiteral("plugin://pageBrowser?") + QString::fromLatin1(QByteArray(url).toBase64());
        };
        QTest::newRow("help page") << wrapped("https://help.harlwick.example/reduzi/feedback")
                                   << "https://help.harlwick.example/reduzi/feedback";
        // The blank becomes %20 and the double quotes become %22; the semicolon, the dollar sign,
        // the brackets and the single quotes arrive unchanged.
        QTest::newRow("blanks, quotes and separators stay one argument")
            << wrapped("https://h.example/a b?q=\"x\";$(id)&r='1'") << "https://h.example/a%20b?q=%22x%22;$(id)&r='1'";
        QTest::newRow("plain address") << "http://h.example/p"
                                       << "http://h.example/p";
        // An empty second column means that the launcher must refuse the page.
        QTest::newRow("local file") << wrapped("file:///etc/passwd") << QString();
        QTest::newRow("program by scheme") << wrapped("javascript:alert(1)") << QString();
        QTest::newRow("not Base64") << "plugin://pageBrowser?%%%" << QString();
        QTest::newRow("option for the opener") << "--help" << QString();
    }
    void launcherOpensOnlyWebPages()
    {
        QFETCH(QString, page);
        QFETCH(QString, opened);
        QProcess launcher;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Makes the recorder the opener, so the test sees the address without starting a browser.
        environment.insert(QStringLiteral("TAV_SHELL_OPEN"), recorder());
        launcher.setProcessEnvironment(environment);
        launcher.start(tavhost(), {QStringLiteral("/calvareth"), page});
        QVERIFY(launcher.waitForFinished(10000));
        // The launcher ends with 2 for a page it refuses and with 0 for one it opens.
        QCOMPARE(launcher.exitCode(), opened.isEmpty() ? 2 : 0);
        QCOMPARE(recorded(opened.isEmpty() ? 300 : 10000), opened.isEmpty() ? QStringList() : QStringList {opened});
    }

    void fallbackThroughTheLauncherOpensTheHelpPage()
    {
        QTemporaryDir empty;
        orx::dirs::setFrameworksSeam(empty.path());
        // Takes back the recorder that init() set as launcher; here it serves as the opener, one
        // step later.
        orx::dirs::setLaunchExeSeam(QString());
        qputenv("TAV_SHELL_OPEN", QFile::encodeName(recorder()));
        REveroduzDlgMgr manager;
        QVERIFY(manager.showFeedback(nullptr, QStringLiteral("ktavdesktop"), true));
        // The launcher got its copy of the environment when it was started, so the variable can go
        // before the record is read.
        qunsetenv("TAV_SHELL_OPEN");
        // The opener receives the bare address, so the launcher has already taken off the plugin
        // prefix and the Base64 wrapping.
        QCOMPARE(recorded(), QStringList {orx::product::serverUrl(QStringLiteral("FeedBackHelpURL"))});
    }
};

TAV_TEST_MAIN(TestFeedback)

#include "tst_reveroduzdlgmgr.moc"
