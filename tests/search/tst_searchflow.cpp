// The whole road of a local search: the real controller and proxy, the client library loaded as
// the module loads it, and the search service over a small tree of files.

#include "core/ktavdesktopapplication.h"
#include "protocol.h"
#include "search/ksearchproxy.h"
#include "search/ksearchstatemanager.h"
#include "search/ktavdesktopsearchctrl.h"
#include "search/ktavdesktopsearchlistmodel.h"

#include <corvane/orx.h>

#include <QDateTime>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/types.h>

namespace {

// Writes seven bytes, the size behind the "7 B" check further down. The folder is made first
// because QFile creates no missing parents.
void makeFile(const QString &path, const QDateTime &modified)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write("content");
    file.flush(); // before the time is set, so that closing writes nothing
    file.setFileTime(modified, QFileDevice::FileModificationTime);
}

// A missing lock file gives 0, and so does text that is not a number, so 0 means that no process
// is known.
pid_t servicePid()
{
    QFile lock(tarvoseek::lockPath());
    if (!lock.open(QIODevice::ReadOnly))
        return 0;
    return pid_t(lock.readAll().trimmed().toLongLong());
}

// Reads the rows loaded so far, not the whole result: after the first page of a search with 123
// hits the list has 50 names.
QStringList names(const KTavDesktopSearchListModel *model)
{
    QStringList list;
    for (int row = 0; row < model->rowCount(); ++row)
        list << model->index(row, 0).data(KTavDesktopSearchListModel::FileNameRole).toString();
    return list;
}

} // namespace

// The slots run in the order they are declared and share one controller, model and service, so
// what one leaves behind matters to the next. The sort test works on the keyword "alpha" of the
// test before it, and the file type goes back to "ALL FILE" where the next search needs it wide.
class TestSearchFlow : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir tree;
    QString desktop;
    // Borrowed from the controller's shared instance in initTestCase; the test deletes neither of
    // the two.
    KTavdesktopSearchCtrl *ctrl = nullptr;
    KTavDesktopSearchListModel *model = nullptr;

    int state() const { return KSearchStateManager::instance()->state(); }

    // Waits for the search that the call starts to show its first page.
    bool searched(const std::function<void()> &start)
    {
        // The state is looked at before any waiting, so start() itself has to move it away from
        // SearchActive. If it stayed there from the search before, this would return at once with
        // the old rows.
        start();
        return QTest::qWaitFor([&] { return state() == KSearchStateManager::SearchActive; }, 10000);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(tree.isValid());
        // The docx is five days younger than the bulk files and the pdf one day, which fixes the
        // first two rows of the sort by date.
        const QDateTime base = QDateTime::currentDateTime().addDays(-10);
        // With the three other names that hold "alpha" these make 123 hits: two full pages of 50
        // and a last one of 23.
        for (int i = 0; i < 120; ++i)
            makeFile(tree.filePath(QStringLiteral("bulk/alpha %1.txt").arg(i, 3, 10, QLatin1Char('0'))), base);
        makeFile(tree.filePath(QStringLiteral("alpha newest.docx")), base.addDays(5));
        makeFile(tree.filePath(QStringLiteral("sub/alpha three.pdf")), base.addDays(1));
        makeFile(tree.filePath(QStringLiteral("beta.png")), base);
        desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
        makeFile(desktop + QStringLiteral("/alpha on desktop.txt"), base);
        // Roots are separated by a colon. The variable is set before the controller exists, so
        // that a service started from this process can inherit it.
        qputenv("TARVOSEEK_ROOTS", QFile::encodeName(tree.path() + QLatin1Char(':') + desktop));

        ctrl = KTavdesktopSearchCtrl::instance();
        model = ctrl->localModel();
        // No service runs yet: the first initialisation fails, the link starts the service.
        QTRY_VERIFY_WITH_TIMEOUT(!ctrl->isLocalInitPending(), 10000);
        QVERIFY(!ctrl->isLocalServiceConnected());
        // The forced attempt is answered later, from the event loop, so it must still be pending
        // right after the call.
        ctrl->onTryInitTarvoseek(true);
        QVERIFY(ctrl->isLocalInitPending());
        QTRY_VERIFY_WITH_TIMEOUT(ctrl->isLocalServiceConnected(), 15000);
        QTRY_VERIFY(!ctrl->isLocalInitPending());
        QVERIFY(servicePid() > 0);
    }

    void cleanupTestCase()
    {
        const pid_t pid = servicePid();
        // The test for a positive number matters because kill() with 0 would signal the whole
        // process group, this test included. Signal 0 in the wait sends nothing and only asks
        // whether the process still exists.
        if (pid > 0 && ::kill(pid, SIGTERM) == 0)
            QTRY_VERIFY_WITH_TIMEOUT(::kill(pid, 0) != 0, 5000);
    }

    void keywordFillsPagesOfRows()
    {
        QSignalSpy number(ctrl, SIGNAL(setFileNumber(int)));
        QVERIFY(searched([this] { ctrl->onStartSearch(QStringLiteral("alpha"), true); }));
        QCOMPARE(number.count(), 1);
        // 120 bulk files, the docx, the pdf and the file on the desktop; "beta.png" does not
        // match.
        QCOMPARE(number.at(0).at(0).toInt(), 123);
        // The row count is what has been loaded, the total is what the service found, and
        // canFetchMore lives on the difference.
        QCOMPARE(model->rowCount(), 50);
        QCOMPARE(model->totalCount(), 123);
        const QModelIndex first = model->index(0, 0);
        QVERIFY(QFile::exists(QDir(first.data(KTavDesktopSearchListModel::FolderRole).toString())
                                  .absoluteFilePath(first.data(KTavDesktopSearchListModel::FileNameRole).toString())));
        QVERIFY(!first.data(KTavDesktopSearchListModel::DateRole).toString().isEmpty());
        QCOMPARE(first.data(KTavDesktopSearchListModel::SizeRole).toString(), QStringLiteral("7 B"));
        // The service's folders end with a separator, so the tool tip is the file's path.
        QVERIFY(QFile::exists(first.data(Qt::ToolTipRole).toString()));
        QVERIFY(!first.data(KTavDesktopSearchListModel::FileIconRole).value<QIcon>().isNull());

        // Scrolling to the end asks for the rest, a page at a time.
        QVERIFY(model->canFetchMore(QModelIndex()));
        model->fetchMore(QModelIndex());
        QTRY_COMPARE(model->rowCount(), 100);
        model->fetchMore(QModelIndex());
        QTRY_COMPARE(model->rowCount(), 123);
        QVERIFY(!model->canFetchMore(QModelIndex()));
        QStringList all = names(model);
        // The 123 names differ from each other in the tree, so a name lost here would mean that
        // two pages overlapped.
        all.removeDuplicates();
        QCOMPARE(all.size(), 123);
    }

    void sortByDateShowsTheNewestFirst()
    {
        QVERIFY(searched([this] { ctrl->onStartReSearchAndSortByDate(); }));
        // The new search starts over with one page, although the test before had loaded all 123
        // rows.
        QCOMPARE(model->rowCount(), 50);
        QCOMPARE(names(model).at(0), QStringLiteral("alpha newest.docx"));
        QCOMPARE(names(model).at(1), QStringLiteral("alpha three.pdf"));
    }

    void desktopFilterKeepsTheDesktop()
    {
        // The keyword is still "alpha". Only the filter is undone at the end; the next test sets a
        // file type of its own.
        ctrl->setDesktopFilter(true);
        ctrl->onChangeFileType(QStringLiteral("DESKTOP"));
        QVERIFY(searched([this] { ctrl->onStartReSearch(); }));
        QCOMPARE(names(model), QStringList {"alpha on desktop.txt"});
        ctrl->setDesktopFilter(false);
    }

    void documentFilterLeavesPicturesOut()
    {
        ctrl->onChangeFileType(QStringLiteral("PICTURE FILE"));
        QVERIFY(searched([this] { ctrl->onStartSearch(QStringLiteral("beta"), false); }));
        QCOMPARE(names(model), QStringList {"beta.png"});
        ctrl->onChangeFileType(QStringLiteral("DOCUMENT FILE"));
        QVERIFY(searched([this] { ctrl->onStartReSearch(); }));
        // A search without hits must reach SearchActive too, or searched() would run into its time
        // limit.
        QCOMPARE(model->rowCount(), 0);
        ctrl->onChangeFileType(QStringLiteral("ALL FILE"));
    }

    void deletedFilesAreLeftOut()
    {
        QVERIFY(QFile::remove(tree.filePath(QStringLiteral("sub/alpha three.pdf"))));
        // Nothing waits between the removal and the search, so the row must be missing whether or
        // not the index has handled the change yet.
        QVERIFY(searched([this] { ctrl->onStartSearch(QStringLiteral("three"), false); }));
        QCOMPARE(model->rowCount(), 0);
    }

    void serviceGoneEndsTheSearchAndComesBack()
    {
        QVERIFY(searched([this] { ctrl->onStartSearch(QStringLiteral("alpha 00"), false); }));
        // Taken before the kill, because losing the service empties the model; the restored search
        // has to bring back the same number.
        const int rows = model->rowCount();
        QVERIFY(rows > 0);
        const pid_t pid = servicePid();
        // SIGKILL cannot be caught, so the service says no goodbye and the client has to notice
        // the broken link by itself.
        QCOMPARE(::kill(pid, SIGKILL), 0);
        QTRY_VERIFY_WITH_TIMEOUT(!ctrl->isLocalServiceConnected(), 5000);
        QCOMPARE(model->rowCount(), 0);
        // Rows go but the state stays, which marks the search as one to run again once the service
        // is back.
        QCOMPARE(state(), int(KSearchStateManager::SearchActive));
        // The link starts it again and the active search runs again.
        ctrl->onTryInitTarvoseek(true);
        QTRY_VERIFY_WITH_TIMEOUT(ctrl->isLocalServiceConnected(), 15000);
        QTRY_COMPARE_WITH_TIMEOUT(model->rowCount(), rows, 10000);
    }

    // The service started again has forgotten the filter; the page still shows it, and so do the hits.
    void chosenFilterOutlivesServiceRestart()
    {
        ctrl->onChangeFileType(QStringLiteral("PICTURE FILE"));
        // "a" is in the alpha names as well as in "beta.png", so the picture type alone keeps the
        // result at one row. A restored search without it would fill a page.
        QVERIFY(searched([this] { ctrl->onStartSearch(QStringLiteral("a"), false); }));
        QCOMPARE(names(model), QStringList {"beta.png"});
        QCOMPARE(::kill(servicePid(), SIGKILL), 0);
        QTRY_VERIFY_WITH_TIMEOUT(!ctrl->isLocalServiceConnected(), 5000);
        QCOMPARE(model->rowCount(), 0);
        ctrl->onTryInitTarvoseek(true);
        QTRY_VERIFY_WITH_TIMEOUT(ctrl->isLocalServiceConnected(), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(model->rowCount() > 0 && state() == KSearchStateManager::SearchActive, 10000);
        // Leaves time for a late, unfiltered page to arrive and spoil the rows before they are
        // compared.
        QTest::qWait(300);
        QCOMPARE(names(model), QStringList {"beta.png"});
        ctrl->onChangeFileType(QStringLiteral("ALL FILE"));
    }

    void oldKeywordsPageIsNotMixedIn()
    {
        // The new keyword goes out right after the old one's first page was asked for, so that
        // page comes back while the new search runs.
        QMetaObject::Connection hook;
        hook = connect(ctrl->searchProxy(), &KSearchProxy::getSearchFileCountFinished, this, [&] {
            // Disconnected first, since the search started here reports a count as well and would
            // otherwise start yet another one.
            disconnect(hook);
            ctrl->onStartSearch(QStringLiteral("newest"), false);
        });
        QVERIFY(searched([this] { ctrl->onStartSearch(QStringLiteral("alpha 1"), false); }));
        QCOMPARE(names(model), QStringList {"alpha newest.docx"});
        // The total has to come from the new search too; a count left from "alpha 1" would make
        // the model offer more rows.
        QCOMPARE(model->totalCount(), 1);
        QVERIFY(!model->canFetchMore(QModelIndex()));
    }
};

int main(int argc, char **argv)
{
    orx::init(QStringLiteral("Harlwick"), QStringLiteral("Reduzi"), QStringLiteral("6.0"),
              QStringLiteral("tavdesktop"));
    // Set before the application is built, so that standard paths looked up while it starts are
    // already the test ones.
    QStandardPaths::setTestModeEnabled(true);
    KTavDesktopApplication application(argc, argv);
    TestSearchFlow test;
    const int result = QTest::qExec(&test, argc, argv);
    orx::clear();
    return result;
}

#include "tst_searchflow.moc"
