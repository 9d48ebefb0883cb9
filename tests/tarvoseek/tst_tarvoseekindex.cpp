/*
 * Runs the file name index and its search sessions inside the test process, over temporary
 * folders, and compares what they find with expected names or with a walk of the disk. A test
 * makes files, starts a service over their folder, waits until it is ready and then searches,
 * filters, sorts or pages through a session. The tests of plain search rules share one service and
 * one tree, while those that disturb the disk heavily make their own. A change on disk reaches the
 * index some time after it is made, so checks that follow one mostly poll with a time limit; where
 * a plain comparison follows, the value must already be right at that moment.
 */
#include "indexservice.h"
#include "searchsession.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <set>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <linux/capability.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace tarvoseek;

namespace {

// The fixture's files with their ages in hours; the newest has the smallest age.
const QList<QPair<QString, int>> fixtureFiles {
    {QStringLiteral("Report 2021.docx"), 5},
    {QStringLiteral("report-final.PDF"), 2},
    {QStringLiteral("report-scan.jpg"), 9},
    {QStringLiteral("annual_report.xlsx"), 3},
    {QStringLiteral("会议纪要.docx"), 4},
    {QStringLiteral("Café Menu.txt"), 6},
    {QStringLiteral("holiday.PNG"), 7},
    {QStringLiteral("notes.md"), 8},
    {QStringLiteral("reports/q1 report.txt"), 1},
    {QStringLiteral("deep/a/b/report-deep.txt"), 10},
    {QStringLiteral("Desktop/desk REPORT.doc"), 11},
};

// The age counts back from now, so a larger number means an older file and a later place among the
// hits. False covers a failed open, a short write and a time that could not be set.
bool makeFile(const QString &path, int ageHours, const QByteArray &content = QByteArray())
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        return false;
    const QDateTime when = QDateTime::currentDateTimeUtc().addSecs(-3600LL * ageHours);
    return file.setFileTime(when, QFileDevice::FileModificationTime);
}

// The superuser reads every folder; without its override capabilities it is bound by permissions
// like any user. Threads started afterwards inherit the state.
bool setPermissionOverride(bool on)
{
    // Version 3 passes two 32-bit halves, hence the array of two. Both capabilities used here have
    // numbers below 32, so the first half is the only one changed. The 0 means the calling thread.
    __user_cap_header_struct header {_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] {};
    if (::syscall(SYS_capget, &header, data) != 0)
        return false;
    const unsigned mask = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);
    // Only the effective set changes. The permitted set keeps the rights, which is what allows
    // them to be switched on again; a right that was not permitted is not asked for.
    data[0].effective = on ? (data[0].effective | (data[0].permitted & mask)) : (data[0].effective & ~mask);
    return ::syscall(SYS_capset, &header, data) == 0;
}

std::string bytes(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    return std::string(utf8.constData(), std::size_t(utf8.size()));
}

// The default range covers the small fixtures completely; a larger result would be cut at 1000
// names.
QStringList names(SearchSession &session, int index = 0, int range = 1000)
{
    QStringList out;
    for (const SearchSession::Hit &hit : session.results(index, range))
        out << QString::fromStdString(hit.name);
    return out;
}

// Every path the index holds, folders with a trailing "/".
std::set<std::string> indexedPaths(IndexService &service)
{
    std::set<std::string> paths;
    // Held until the function returns, so that ids and paths cannot change in the middle of the
    // loop.
    auto read = service.readLock();
    const NameIndex &index = service.index();
    for (std::uint32_t id = 0; id < index.size(); ++id) {
        // An id below size() may belong to an entry that was removed, so its path is asked for
        // only after this check.
        if (index.isLive(id))
            paths.insert(index.path(id) + (index.isDirectory(id) ? "/" : ""));
    }
    return paths;
}

// What a fresh walk of the roots finds by the service's rules: a root may be a link to a folder,
// links below it are files; names that start with "." are skipped unless hidden ones are wanted.
void walk(const std::string &path, bool hidden, std::set<std::string> *paths)
{
    // Entered before the folder is opened: an unreadable folder is still expected in the index,
    // just without contents.
    paths->insert(path + "/");
    DIR *dir = ::opendir(path.c_str());
    if (!dir)
        return;
    while (const dirent *entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == ".." || (!hidden && name[0] == '.'))
            continue;
        const std::string child = path + "/" + name;
        struct stat st
        {
        };
        // The type comes from the entry itself, not from what a link points to, so a link to a
        // folder is not entered and cannot lead in circles. An entry that vanished since it was
        // listed is passed over.
        if (::lstat(child.c_str(), &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode))
            walk(child, hidden, paths);
        else if (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode))
            paths->insert(child);
    }
    ::closedir(dir);
}

std::set<std::string> freshWalk(const QStringList &roots, bool hidden = false)
{
    std::set<std::string> paths;
    for (const QString &root : roots) {
        struct stat st
        {
        };
        // Unlike below the root, links are followed here. A root that is missing or no folder adds
        // nothing, so the walk of a lost root is an empty set.
        if (::stat(QFile::encodeName(root).constData(), &st) == 0 && S_ISDIR(st.st_mode))
            walk(bytes(root), hidden, &paths);
    }
    return paths;
}

QString describe(const std::set<std::string> &paths)
{
    QStringList out;
    for (const std::string &path : paths)
        out << QString::fromStdString(path);
    return out.join(QLatin1Char('\n'));
}

} // namespace

class TestTarvoseekIndex : public QObject
{
    Q_OBJECT

private:
    // The default of 30 seconds between rescans is longer than the waits in the tests. A change
    // found in time under that default therefore came through a notice; tests about rescanning
    // pass 200 ms instead.
    std::unique_ptr<IndexService> startService(const QStringList &roots, int rescanMs = 30000, int watchLimit = 0,
                                               bool indexHidden = false)
    {
        IndexService::Options options;
        options.watchLimit = watchLimit;
        options.indexHidden = indexHidden;
        for (const QString &root : roots)
            options.roots.push_back(bytes(root));
        options.rescanIntervalMs = rescanMs;
        options.scanThreads = 3;
        auto service = std::make_unique<IndexService>(options);
        service->start();
        // Gives a null pointer if the first scan is not done within ten seconds, which callers
        // check before they use the service.
        if (!service->waitReady(10000))
            return nullptr;
        return service;
    }

    QStringList search(IndexService &service, const QString &text, const QString &type = QStringLiteral("ALL FILE"))
    {
        // A new session for each call, so no filter or order from an earlier search can show in
        // the result.
        SearchSession session(service);
        session.search(bytes(text), bytes(type));
        return names(session);
    }

    QTemporaryDir tree;
    // Shared by the tests that take their expected names from fixtureFiles.
    std::unique_ptr<IndexService> fixture;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(tree.isValid());
        for (const auto &[file, age] : fixtureFiles)
            QVERIFY(makeFile(tree.filePath(file), age));
        fixture = startService({tree.path()});
        QVERIFY(fixture);
    }

    // Stops the service while its folder still exists; the tree goes later, with the test object.
    void cleanupTestCase() { fixture.reset(); }

    void searchSemantics_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QStringList>("expected");
        const QString all = QStringLiteral("ALL FILE");
        // Names that start with the first word come first, each group newest first.
        QTest::newRow("prefix group first, newest first")
            << "report" << all
            << QStringList {"report-final.PDF", "Report 2021.docx",   "report-scan.jpg", "report-deep.txt",
                            "q1 report.txt",    "annual_report.xlsx", "desk REPORT.doc"};
        QTest::newRow("case ignored") << "REPORT 2021" << all << QStringList {"Report 2021.docx"};
        QTest::newRow("words in any order") << "2021 report" << all << QStringList {"Report 2021.docx"};
        QTest::newRow("blanks and tabs between words")
            << "  report\t 2021  " << all << QStringList {"Report 2021.docx"};
        QTest::newRow("every word must match") << "report holiday" << all << QStringList {};
        QTest::newRow("chinese name") << "纪要" << all << QStringList {"会议纪要.docx"};
        // The words stand in the name the other way round and without a blank, so matching cannot
        // depend on word borders.
        QTest::newRow("chinese words") << "纪要 会议" << all << QStringList {"会议纪要.docx"};
        QTest::newRow("accented, other case") << "CAFÉ" << all << QStringList {"Café Menu.txt"};
        // A folder "reports" exists and no file name holds that word, so a hit could only be the
        // folder.
        QTest::newRow("folders never hit") << "reports" << all << QStringList {};
        // The file lies under "deep" but is found through its own name; a match on folders would
        // have to be ruled out by names that lack the word.
        QTest::newRow("folder names are not part of the name") << "deep" << all << QStringList {"report-deep.txt"};
        QTest::newRow("documents") << "report"
                                   << "DOCUMENT FILE"
                                   << QStringList {"report-final.PDF", "Report 2021.docx",   "report-deep.txt",
                                                   "q1 report.txt",    "annual_report.xlsx", "desk REPORT.doc"};
        // The dot is in every fixture name and starts none of them, so the type alone chooses and
        // age alone orders: 1, 2, 3, 4, 5, 6, 10, 11 hours. "notes.md" is not taken as a document.
        QTest::newRow("document suffixes of the suite")
            << "."
            << "DOCUMENT FILE"
            << QStringList {"q1 report.txt",    "report-final.PDF", "annual_report.xlsx", "会议纪要.docx",
                            "Report 2021.docx", "Café Menu.txt",    "report-deep.txt",    "desk REPORT.doc"};
        QTest::newRow("pictures") << "."
                                  << "PICTURE FILE" << QStringList {"holiday.PNG", "report-scan.jpg"};
        // The file lies outside the "Desktop" folder and is still found: this type lifts the
        // suffix check, while narrowing to a folder is left to filterPath().
        QTest::newRow("desktop takes every file") << "notes"
                                                  << "DESKTOP" << QStringList {"notes.md"};
        QTest::newRow("no hit") << "zzz" << all << QStringList {};
        // Text without a word finds nothing, rather than everything.
        QTest::newRow("blank text") << "   " << all << QStringList {};
    }

    void searchSemantics()
    {
        QFETCH(QString, text);
        QFETCH(QString, type);
        QFETCH(QStringList, expected);
        QCOMPARE(search(*fixture, text, type), expected);
    }

    void pageWindows_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("range");
        QTest::addColumn<int>("expectedFirst");
        QTest::addColumn<int>("expectedCount");
        QTest::newRow("first page") << 0 << 3 << 0 << 3;
        QTest::newRow("middle") << 3 << 3 << 3 << 3;
        // The search has seven hits, at 0 to 6. From 6 on one is left, so the range of three is
        // cut to it.
        QTest::newRow("at the end") << 6 << 3 << 6 << 1;
        QTest::newRow("just past the end") << 7 << 3 << 0 << 0;
        QTest::newRow("far past the end") << 100 << 50 << 0 << 0;
        // A negative start gives an empty page; it is not moved up to 0.
        QTest::newRow("negative index") << -1 << 3 << 0 << 0;
        QTest::newRow("empty range") << 0 << 0 << 0 << 0;
    }

    void pageWindows()
    {
        QFETCH(int, index);
        QFETCH(int, range);
        QFETCH(int, expectedFirst);
        QFETCH(int, expectedCount);
        SearchSession whole(*fixture);
        whole.search("report", "ALL FILE");
        const QStringList all = names(whole);
        QCOMPARE(whole.count(), 7);
        // A second session with the same search must produce the same order, otherwise its pages
        // could not be compared with slices of the first.
        SearchSession paged(*fixture);
        paged.search("report", "ALL FILE");
        QCOMPARE(names(paged, index, range), all.mid(expectedFirst, expectedCount));
    }

    void sortByDateOrdersNewestFirst()
    {
        SearchSession session(*fixture);
        session.search("report", "ALL FILE");
        QVERIFY(session.sortByDate());
        // By age alone: 1, 2, 3, 5, 9, 10, 11 hours. The rule that puts names starting with the
        // word first no longer counts, so "q1 report.txt" moves from fifth to first.
        QCOMPARE(names(session),
                 (QStringList {"q1 report.txt", "report-final.PDF", "annual_report.xlsx", "Report 2021.docx",
                               "report-scan.jpg", "report-deep.txt", "desk REPORT.doc"}));
        // The next search has the default order again.
        session.search("report 2021", "ALL FILE");
        QCOMPARE(names(session), QStringList {"Report 2021.docx"});
    }

    void filterPathKeepsFolderAndBelow_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("found");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("desktop folder") << "Desktop" << true << QStringList {"desk REPORT.doc"};
        QTest::newRow("with trailing slash") << "Desktop/" << true << QStringList {"desk REPORT.doc"};
        QTest::newRow("folder and below") << "deep" << true << QStringList {"report-deep.txt"};
        // The folder arrives as the root's path with "/." behind it, and in the next row with
        // "/..", so the path has to be resolved before it is compared with indexed folders.
        QTest::newRow("the root itself") << "." << true
                                         << QStringList {"report-final.PDF", "Report 2021.docx", "report-scan.jpg",
                                                         "report-deep.txt",  "q1 report.txt",    "annual_report.xlsx",
                                                         "desk REPORT.doc"};
        // A folder above the root is not indexed itself but contains the root, so it counts as
        // found and keeps every hit.
        QTest::newRow("above the root") << ".." << true
                                        << QStringList {"report-final.PDF", "Report 2021.docx", "report-scan.jpg",
                                                        "report-deep.txt",  "q1 report.txt",    "annual_report.xlsx",
                                                        "desk REPORT.doc"};
        QTest::newRow("not indexed") << "missing" << false << QStringList {};
        QTest::newRow("a file is no folder") << "notes.md" << false << QStringList {};
        // "Desk" is the beginning of the text "Desktop" but not a folder around it; comparing bare
        // text would wrongly let the file through.
        QTest::newRow("similar prefix is not inside") << "Desk" << false << QStringList {};
    }

    void filterPathKeepsFolderAndBelow()
    {
        QFETCH(QString, folder);
        QFETCH(bool, found);
        QFETCH(QStringList, expected);
        SearchSession session(*fixture);
        session.search("report", "ALL FILE");
        // An unknown folder gives false and also empties the result, so the hits from before the
        // filter do not linger. The hits that stay keep their order.
        QCOMPARE(session.filterPath(bytes(tree.path() + QLatin1Char('/') + folder)), found);
        QCOMPARE(names(session), expected);
        QCOMPARE(session.count(), expected.size());
    }

    void relativeFilterPathKeepsNothing()
    {
        SearchSession session(*fixture);
        session.search("report", "ALL FILE");
        // A folder of that name exists below the root, but a relative path is not completed with
        // it.
        QVERIFY(!session.filterPath("Desktop"));
        QCOMPARE(session.count(), 0);
    }

    void hitCarriesFolderSizeAndTime()
    {
        const QString path = tree.filePath(QStringLiteral("sized/measured.bin"));
        // The file goes into the shared tree; its name holds none of the words that the other
        // tests look for there.
        QVERIFY(makeFile(path, 0, QByteArray(1234, 'x')));
        const QDateTime when = QDateTime::fromSecsSinceEpoch(1600000000, Qt::UTC);
        // The time is set through a second opening with nothing left to write, so closing the file
        // cannot move it to now again.
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(when, QFileDevice::FileModificationTime));
        file.close();
        SearchSession session(*fixture);
        // The name arrives with its creation; the size and time follow with the write and the
        // time change, so wait for the last of them.
        const auto settled = [&session] {
            // Searches again on each try, so that a name which was not indexed the first time can
            // still turn up.
            session.search("measured", "ALL FILE");
            const auto hits = session.results(0, 1);
            return hits.size() == 1 && hits[0].size == 1234;
        };
        QTRY_VERIFY_WITH_TIMEOUT(settled(), 5000);
        // The left side of the comma searches anew for each poll. Taking the first hit without a
        // check relies on settled() having seen it. The expected value shifts 1600000000 seconds
        // from 1970 to 1601 and counts in 100 nanosecond units: 13244473600 times 10000000.
        QTRY_COMPARE_WITH_TIMEOUT((session.search("measured", "ALL FILE"), session.results(0, 1)[0].fileTime),
                                  (1600000000LL + 11644473600LL) * 10000000LL, 5000);
        const auto hits = session.results(0, 1);
        QCOMPARE(hits.size(), std::size_t(1));
        // The folder comes without a separator at its end.
        QCOMPARE(QString::fromStdString(hits[0].folder), tree.filePath(QStringLiteral("sized")));
        QCOMPARE(hits[0].size, 1234);
        QCOMPARE(hits[0].fileTime, (1600000000LL + 11644473600LL) * 10000000LL);
    }

    void countIsTheWholeSet()
    {
        QTemporaryDir bulk;
        for (int i = 0; i < 6000; ++i)
            QVERIFY(makeFile(bulk.filePath(QStringLiteral("bulk_%1.dat").arg(i)), 0));
        auto service = startService({bulk.path()});
        QVERIFY(service);
        SearchSession session(*service);
        session.search("bulk", "ALL FILE");
        QCOMPARE(session.count(), 6000);
        // Ten hits remain from 5990 on, so the page is cut there although 50 were asked for.
        QCOMPARE(session.results(5990, 50).size(), std::size_t(10));
        // Every position appears once across the pages.
        QSet<QString> seen;
        // Nine pages: eight full ones up to 5600 and a last one of 400. A set of 6000 names shows
        // that none was skipped or repeated at a border between pages.
        for (int index = 0; index < 6000; index += 700) {
            for (const auto &hit : session.results(index, 700))
                seen.insert(QString::fromStdString(hit.name));
        }
        QCOMPARE(seen.size(), 6000);
    }

    void changesReachTheNextSearch()
    {
        QTemporaryDir live;
        QVERIFY(makeFile(live.filePath(QStringLiteral("keep.txt")), 1));
        auto service = startService({live.path()});
        QVERIFY(service);
        // Searches in a new session on each call, which makes it fit for polling.
        auto find = [&](const QString &text) {
            return search(*service, text);
        };

        QVERIFY(makeFile(live.filePath(QStringLiteral("created zebra.txt")), 0));
        QTRY_COMPARE_WITH_TIMEOUT(find("zebra"), QStringList {"created zebra.txt"}, 5000);

        QVERIFY(QFile::rename(live.filePath(QStringLiteral("created zebra.txt")),
                              live.filePath(QStringLiteral("renamed okapi.txt"))));
        QTRY_COMPARE_WITH_TIMEOUT(find("okapi"), QStringList {"renamed okapi.txt"}, 5000);
        // No waiting here: when the new name can be found, the old one must already be gone.
        QCOMPARE(find("zebra"), QStringList {});

        QVERIFY(QFile::remove(live.filePath(QStringLiteral("renamed okapi.txt"))));
        QTRY_COMPARE_WITH_TIMEOUT(find("okapi"), QStringList {}, 5000);

        // A folder made elsewhere and moved in brings its contents; moved out, it takes them along.
        QTemporaryDir outside;
        QVERIFY(makeFile(outside.filePath(QStringLiteral("moved/inner/lynx.txt")), 0));
        // The move brings one change for the folder and none for the files in it, so the service
        // has to read the contents itself.
        QVERIFY(QDir().rename(outside.filePath(QStringLiteral("moved")), live.filePath(QStringLiteral("moved"))));
        QTRY_COMPARE_WITH_TIMEOUT(find("lynx"), QStringList {"lynx.txt"}, 5000);
        // The folder and the file are made right after each other. The file may be there before
        // the new folder is watched, and it must be found all the same.
        QVERIFY(makeFile(live.filePath(QStringLiteral("moved/inner/deeper/puma.txt")), 0));
        QTRY_COMPARE_WITH_TIMEOUT(find("puma"), QStringList {"puma.txt"}, 5000);

        // A renamed folder: its files are found under the new folder path.
        QVERIFY(QDir().rename(live.filePath(QStringLiteral("moved")), live.filePath(QStringLiteral("renamed"))));
        SearchSession session(*service);
        // Gives an empty string while there is no hit, so polling goes on instead of reading past
        // the end.
        QTRY_COMPARE_WITH_TIMEOUT((session.search("lynx", "ALL FILE"),
                                   session.results(0, 1).empty() ? std::string() : session.results(0, 1)[0].folder),
                                  bytes(live.filePath(QStringLiteral("renamed/inner"))), 5000);
        // A change inside the renamed folder must be filed under its new path, though the folder
        // was first seen under the old one.
        QVERIFY(makeFile(live.filePath(QStringLiteral("renamed/inner/deeper/ocelot.txt")), 0));
        QTRY_COMPARE_WITH_TIMEOUT(find("ocelot"), QStringList {"ocelot.txt"}, 5000);

        QVERIFY(QDir().rename(live.filePath(QStringLiteral("renamed")), outside.filePath(QStringLiteral("gone"))));
        QTRY_COMPARE_WITH_TIMEOUT(find("lynx"), QStringList {}, 5000);
        // Compared at once: the folder leaves as a whole, so when one of its files is gone the
        // other must be too.
        QCOMPARE(find("puma"), QStringList {});
        QCOMPARE(find("keep"), QStringList {"keep.txt"});
    }

    void resultSetSurvivesCompaction()
    {
        QTemporaryDir churn;
        QVERIFY(makeFile(churn.filePath(QStringLiteral("stable.txt")), 0));
        // Many entries that die together leave an index that is nearly all gaps, which is what
        // brings on the compaction.
        for (int i = 0; i < 5000; ++i)
            QVERIFY(makeFile(churn.filePath(QStringLiteral("tmp/t%1.tmp").arg(i)), 0));
        auto service = startService({churn.path()}, 200);
        QVERIFY(service);
        SearchSession session(*service);
        session.search("stable", "ALL FILE");
        QCOMPARE(session.count(), 1);
        // A changed generation is how the test learns that the index was rebuilt; it is read
        // before the removal so that the change cannot be missed.
        const std::uint64_t before = service->generation();
        QVERIFY(QDir(churn.filePath(QStringLiteral("tmp"))).removeRecursively());
        QTRY_VERIFY_WITH_TIMEOUT(service->generation() != before, 5000);
        // The session has not searched again, so its result from before must still lead to the
        // right entry in the rebuilt index.
        QCOMPARE(names(session), QStringList {"stable.txt"});
        // The removals may reach the index in more than one batch.
        QTRY_COMPARE_WITH_TIMEOUT(search(*service, "t1"), QStringList {}, 5000);
        // The compacted index finds its entries by name and takes new ones.
        QVERIFY(makeFile(churn.filePath(QStringLiteral("after compaction.txt")), 0));
        QVERIFY(QFile::remove(churn.filePath(QStringLiteral("stable.txt"))));
        QTRY_COMPARE_WITH_TIMEOUT(search(*service, "compaction"), QStringList {"after compaction.txt"}, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(search(*service, "stable"), QStringList {}, 5000);
    }

    void foldersWithoutWatchAreRescanned()
    {
        QTemporaryDir limited;
        QVERIFY(makeFile(limited.filePath(QStringLiteral("a/old.txt")), 1));
        QVERIFY(makeFile(limited.filePath(QStringLiteral("b/c/stale.txt")), 1));
        // Only the root gets a watch: what changes below it is found by looking again.
        auto service = startService({limited.path()}, 200, 1);
        QVERIFY(service);
        QCOMPARE(search(*service, "old"), QStringList {"old.txt"});
        QVERIFY(makeFile(limited.filePath(QStringLiteral("a/fresh.txt")), 0));
        // The folder is new as well, and its parent is not watched, so the rescan has to go down
        // into folders it has not met before.
        QVERIFY(makeFile(limited.filePath(QStringLiteral("a/new/inner.txt")), 0));
        QVERIFY(QFile::remove(limited.filePath(QStringLiteral("b/c/stale.txt"))));
        // Made directly in the root, the one folder with a watch, so that both ways of finding
        // changes are at work together.
        QVERIFY(makeFile(limited.filePath(QStringLiteral("top.txt")), 0));
        QTRY_COMPARE_WITH_TIMEOUT(search(*service, "fresh"), QStringList {"fresh.txt"}, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(search(*service, "inner"), QStringList {"inner.txt"}, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(search(*service, "stale"), QStringList {}, 5000);
        QCOMPARE(search(*service, "top"), QStringList {"top.txt"});
        QCOMPARE(search(*service, "old"), QStringList {"old.txt"});
    }

    void missingRootsAreSkipped()
    {
        QTemporaryDir present;
        QVERIFY(makeFile(present.filePath(QStringLiteral("here.txt")), 0));
        // Lies beside the temporary folder, not in it, so the test removes it itself further down.
        const QString missing = present.path() + QStringLiteral("-missing");
        auto service = startService({missing, present.path()}, 200);
        // A missing root must not keep the service from becoming ready.
        QVERIFY(service);
        QCOMPARE(search(*service, "here"), QStringList {"here.txt"});
        // A root that appears later is read when it is next looked at.
        QVERIFY(makeFile(missing + QStringLiteral("/late.txt"), 0));
        QTRY_COMPARE_WITH_TIMEOUT(search(*service, "late"), QStringList {"late.txt"}, 5000);
        QVERIFY(QDir(missing).removeRecursively());
        QTRY_COMPARE_WITH_TIMEOUT(search(*service, "late"), QStringList {}, 5000);
        // Losing one root must leave the entries of the other alone.
        QCOMPARE(search(*service, "here"), QStringList {"here.txt"});
    }

    void rootThatVanishesIsDropped()
    {
        QTemporaryDir parent;
        const QString root = parent.filePath(QStringLiteral("root"));
        QVERIFY(makeFile(root + QStringLiteral("/leaving.txt"), 0));
        // Uses the 30 second default, so the end of the root has to be noticed from the change
        // itself and not at the next rescan.
        auto service = startService({root});
        QVERIFY(service);
        QCOMPARE(search(*service, "leaving"), QStringList {"leaving.txt"});
        QVERIFY(QDir(root).removeRecursively());
        QTRY_COMPARE_WITH_TIMEOUT(search(*service, "leaving"), QStringList {}, 5000);
    }

    void unreadableFolderIsSkipped()
    {
        QTemporaryDir locked;
        QVERIFY(makeFile(locked.filePath(QStringLiteral("open/visible.txt")), 0));
        QVERIFY(makeFile(locked.filePath(QStringLiteral("closed/hidden.txt")), 0));
        // An empty set of permissions takes every right away, the owner's included.
        QVERIFY(QFile::setPermissions(locked.filePath(QStringLiteral("closed")), QFileDevice::Permissions()));
        const bool superuser = ::geteuid() == 0;
        // Switched off just before the start, so that the service's threads inherit the bound
        // state. It comes back before the result is checked, as a failing check leaves the
        // function at once.
        if (superuser)
            QVERIFY(setPermissionOverride(false));
        auto service = startService({locked.path()});
        if (superuser)
            QVERIFY(setPermissionOverride(true));
        // The owner gets access back before any further check, so that the temporary folder can be
        // cleared away in all cases.
        QFile::setPermissions(locked.filePath(QStringLiteral("closed")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QVERIFY(service);
        QCOMPARE(search(*service, "visible"), QStringList {"visible.txt"});
        QCOMPARE(search(*service, "hidden"), QStringList {});
    }

    void searchWordsAreFoldedAndCapped_data()
    {
        QStringList many;
        for (int i = 0; i < 64; ++i)
            many << QStringLiteral("w%1").arg(i, 2, 10, QLatin1Char('0'));
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");
        // A name holds every word (names are at most 255 bytes long).
        const QStringList hit {many.join(QString()) + QStringLiteral(".txt")};
        QTest::newRow("64 words") << many.join(QLatin1Char(' ')) << hit;
        QTest::newRow("words past the 64th are ignored")
            << many.join(QLatin1Char(' ')) + QStringLiteral(" zz yy") << hit;
        // "zz" takes the first of the 64 places, and since the name lacks it nothing matches. Only
        // "w63", the last word, falls off the end.
        QTest::newRow("the first 64 count") << QStringLiteral("zz ") + many.join(QLatin1Char(' ')) << QStringList {};
        // All the repeats, whatever their case, take one place, so "zz" is the second word and
        // rules out both files. If they filled the 64 places, "zz" would be cut off and both names
        // would match.
        QTest::newRow("a repeated word counts once")
            << (QStringLiteral("W07 ").repeated(20000) + QStringLiteral("zz ") + many.join(QLatin1Char(' ')))
            << QStringList {};
        // Again one place for the repeats, which leaves room for the other 63 words. If they used
        // up the places, the file with "w07" alone would be a hit as well.
        QTest::newRow("repeats leave room for the rest")
            << (QStringLiteral("W07 ").repeated(20000) + many.join(QLatin1Char(' '))) << hit;
    }

    void searchWordsAreFoldedAndCapped()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        QStringList many;
        for (int i = 0; i < 64; ++i)
            many << QStringLiteral("w%1").arg(i, 2, 10, QLatin1Char('0'));
        QTemporaryDir words;
        QVERIFY(makeFile(words.filePath(many.join(QString()) + QStringLiteral(".txt")), 0));
        // The control for repeated words: it shows up in a result as soon as "w07" is the only
        // word that counts.
        QVERIFY(makeFile(words.filePath(QStringLiteral("w07 only.txt")), 0));
        auto service = startService({words.path()});
        QVERIFY(service);
        QCOMPARE(search(*service, text), expected);
    }

    void hiddenNamesFollowTheSetting_data()
    {
        QTest::addColumn<bool>("indexHidden");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("skipped by default") << false << QStringList {"seen thumb.txt"};
        // The dot belongs to the name, so ".late thumb.txt" does not start with the word. The
        // first two are 6 and 9 hours old, the rest 1, 7 and 8.
        QTest::newRow("indexed when asked")
            << true
            << QStringList {"thumb late.png", "thumb.png", ".late thumb.txt", "seen thumb.txt", ".hidden thumb.txt"};
    }

    void hiddenNamesFollowTheSetting()
    {
        QFETCH(bool, indexHidden);
        QFETCH(QStringList, expected);
        QTemporaryDir home;
        // The file's own name is not hidden; it is left out or taken along with the folder it lies
        // in.
        QVERIFY(makeFile(home.filePath(QStringLiteral(".cache/thumbnails/thumb.png")), 9));
        QVERIFY(makeFile(home.filePath(QStringLiteral(".hidden thumb.txt")), 8));
        QVERIFY(makeFile(home.filePath(QStringLiteral("visible/seen thumb.txt")), 7));
        auto service = startService({home.path()}, 30000, 0, indexHidden);
        QVERIFY(service);
        // Names that come later go the same way.
        QVERIFY(makeFile(home.filePath(QStringLiteral(".config/thumb late.png")), 6));
        QVERIFY(makeFile(home.filePath(QStringLiteral("visible/.late thumb.txt")), 1));
        // Made last and found first: without hidden names the "thumb" search is right from the
        // start, so waiting for this file gives the service time to take in the wrong ones.
        QVERIFY(makeFile(home.filePath(QStringLiteral("visible/marker.txt")), 0));
        QTRY_COMPARE_WITH_TIMEOUT(search(*service, "marker"), QStringList {"marker.txt"}, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(search(*service, "thumb"), expected, 5000);
        QCOMPARE(indexedPaths(*service), freshWalk({home.path()}, indexHidden));
    }

    void overflowRecoversEveryChange()
    {
        QTemporaryDir live;
        QVERIFY(makeFile(live.filePath(QStringLiteral("stays.txt")), 1));
        QVERIFY(makeFile(live.filePath(QStringLiteral("goes.txt")), 1));
        QVERIFY(makeFile(live.filePath(QStringLiteral("old folder/inner/kept.txt")), 1));
        QVERIFY(makeFile(live.filePath(QStringLiteral("doomed/a/b/deep.txt")), 1));
        auto service = startService({live.path()});
        QVERIFY(service);
        QCOMPARE(indexedPaths(*service), freshWalk({live.path()}));
        // Changes whose notices are lost, as when the kernel's queue overflows.
        service->holdNotices();
        QVERIFY(makeFile(live.filePath(QStringLiteral("new file.txt")), 0));
        QVERIFY(makeFile(live.filePath(QStringLiteral("new folder/x/y/nested.txt")), 0));
        QVERIFY(QFile::remove(live.filePath(QStringLiteral("goes.txt"))));
        QVERIFY(QDir(live.filePath(QStringLiteral("doomed"))).removeRecursively());
        QVERIFY(QDir().rename(live.filePath(QStringLiteral("old folder")), live.filePath(QStringLiteral("renamed"))));
        SearchSession session(*service);
        session.search("kept", "ALL FILE");
        // Still found, as the index knows the file at its old place.
        QCOMPARE(session.count(), 1);
        service->loseHeldNotices();
        // Read without waiting: the recovery must be finished when loseHeldNotices() returns. The
        // copy is kept so that a failure prints the very set that was compared.
        const auto after = indexedPaths(*service);
        QVERIFY2(after == freshWalk({live.path()}), qPrintable(describe(after)));
        // The same search as before the loss now reports the new folder, so the hit was carried
        // over the renaming.
        QCOMPARE(session.results(0, 1).at(0).folder, bytes(live.filePath(QStringLiteral("renamed/inner"))));
        // Notices flow again.
        QVERIFY(makeFile(live.filePath(QStringLiteral("renamed/inner/later.txt")), 0));
        QTRY_COMPARE_WITH_TIMEOUT(search(*service, "later"), QStringList {"later.txt"}, 5000);
    }

    void burstsOfNestedFoldersReachTheNextSearch()
    {
        QTemporaryDir live;
        QVERIFY(makeFile(live.filePath(QStringLiteral("before.txt")), 1));
        auto service = startService({live.path()});
        QVERIFY(service);
        int made = 0;
        for (int group = 0; group < 8; ++group) {
            for (int folder = 0; folder < 12; ++folder) {
                const QString base = live.filePath(QStringLiteral("burst/g%1/f%2/deeper").arg(group).arg(folder));
                // Four levels may be new at once, and files follow immediately. Many of them can
                // exist before their folder is watched, so reading the folder has to pick them up.
                QVERIFY(QDir().mkpath(base));
                for (int i = 0; i < 10; ++i, ++made) {
                    QFile file(base + QStringLiteral("/burstfile %1.txt").arg(made));
                    QVERIFY(file.open(QIODevice::WriteOnly));
                }
            }
        }
        SearchSession session(*service);
        // 8 groups of 12 folders with 10 files each make 960. The count must be exact, so a file
        // seen both by reading and by notice may not be entered twice.
        QTRY_COMPARE_WITH_TIMEOUT((session.search("burstfile", "ALL FILE"), session.count()), made, 10000);
        // No waiting is needed, as each new folder has a file somewhere below it, and the files
        // are in.
        QCOMPARE(indexedPaths(*service), freshWalk({live.path()}));
        // Half the groups removed, then the rest, each seen by the next search.
        for (int group = 0; group < 4; ++group)
            QVERIFY(QDir(live.filePath(QStringLiteral("burst/g%1").arg(group))).removeRecursively());
        QTRY_COMPARE_WITH_TIMEOUT((session.search("burstfile", "ALL FILE"), session.count()), made / 2, 10000);
        QVERIFY(QDir(live.filePath(QStringLiteral("burst"))).removeRecursively());
        QTRY_COMPARE_WITH_TIMEOUT((session.search("burstfile", "ALL FILE"), session.count()), 0, 10000);
        // The emptied folders may go in a later batch than their files.
        QTRY_COMPARE_WITH_TIMEOUT(indexedPaths(*service), freshWalk({live.path()}), 10000);
        QCOMPARE(search(*service, "before"), QStringList {"before.txt"});
    }

    void lostRootIsDroppedAndFoundAgain_data()
    {
        // The text also steers the test: "unmounted" at its end asks for a mount, and "bind" at
        // its start chooses the kind.
        QTest::addColumn<QString>("loss");
        QTest::newRow("parent renamed") << "parent renamed";
        QTest::newRow("link root removed") << "link removed";
        QTest::newRow("own file system unmounted") << "tmpfs unmounted";
        QTest::newRow("bind mount unmounted") << "bind unmounted";
    }

    void lostRootIsDroppedAndFoundAgain()
    {
        QFETCH(QString, loss);
        QTemporaryDir base;
        // A folder between the base and the root, so that the root's path can be broken without
        // touching the root itself.
        const QString parent = base.filePath(QStringLiteral("parent"));
        const QString root = parent + QStringLiteral("/root");
        const QString target = base.filePath(QStringLiteral("target"));
        const QByteArray rootBytes = QFile::encodeName(root);
        const bool mounted = loss.endsWith(QLatin1String("unmounted"));
        // A check that fails before the unmount leaves no mount behind.
        struct Unmount
        {
            // Empty until a mount succeeded, which tells the destructor that there is nothing to
            // undo. After the test's own unmount its call merely fails, and the result is ignored.
            QByteArray path;
            ~Unmount()
            {
                if (!path.isEmpty())
                    ::umount2(path.constData(), MNT_DETACH);
            }
        } unmount;
        // Declared after the base folder and before the service, the guard above runs once the
        // service has stopped and before the folders are deleted.
        if (loss == QLatin1String("link removed")) {
            QVERIFY(makeFile(target + QStringLiteral("/through link.txt"), 0));
            QVERIFY(QDir().mkpath(parent));
            QVERIFY(QFile::link(target, root));
        } else {
            // In the mounted cases this file is covered by the mount. It appears again after the
            // unmount, so the index must then swap the mounted file for this one.
            QVERIFY(makeFile(root + QStringLiteral("/beneath.txt"), 0));
        }
        if (mounted) {
            QVERIFY(makeFile(target + QStringLiteral("/mounted.txt"), 0));
            const bool bind = loss.startsWith(QLatin1String("bind"));
            const int done = bind
                ? ::mount(QFile::encodeName(target).constData(), rootBytes.constData(), nullptr, MS_BIND, nullptr)
                : ::mount("tmpfs", rootBytes.constData(), "tmpfs", 0, "size=1m");
            if (done != 0)
                QSKIP(qPrintable(QStringLiteral("mounting a file system is not permitted here: %1")
                                     .arg(QString::fromLocal8Bit(std::strerror(errno)))));
            // Set only now, so that a refused mount leaves the guard idle.
            unmount.path = rootBytes;
            // The tmpfs starts out empty and needs its own file; the bind mount shows the one in
            // the target.
            if (!bind)
                QVERIFY(makeFile(root + QStringLiteral("/mounted.txt"), 0));
        }
        auto service = startService({root}, 200);
        QVERIFY(service);
        // Makes sure that there is a file to lose, and not just the root's own entry.
        QVERIFY(indexedPaths(*service).size() > 1);
        QCOMPARE(indexedPaths(*service), freshWalk({root}));

        // Renaming the parent changes nothing in the root itself; only its path stops leading
        // there. The unmount is done without detaching, so it would fail as busy if the service
        // kept a folder open inside.
        if (loss == QLatin1String("parent renamed"))
            QVERIFY(QDir().rename(parent, base.filePath(QStringLiteral("moved"))));
        else if (loss == QLatin1String("link removed"))
            QVERIFY(QFile::remove(root));
        else
            QCOMPARE(::umount2(rootBytes.constData(), 0), 0);
        // For the renamed parent and the removed link the walk is empty, so even the root's own
        // entry has to go. After an unmount the root remains, with the file that was covered.
        QTRY_COMPARE_WITH_TIMEOUT(indexedPaths(*service), freshWalk({root}), 5000);

        // Made again at its path, the root is read on the next periodic look.
        if (loss == QLatin1String("link removed"))
            QVERIFY(QDir().rename(target, base.filePath(QStringLiteral("new target"))));
        // Making the file also makes the parent and the root where they are gone. In the link case
        // the root is now a real folder.
        QVERIFY(makeFile(root + QStringLiteral("/again.txt"), 0));
        QTRY_COMPARE_WITH_TIMEOUT(search(*service, "again"), QStringList {"again.txt"}, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(indexedPaths(*service), freshWalk({root}), 5000);
        // And it is watched again.
        QVERIFY(makeFile(root + QStringLiteral("/watched.txt"), 0));
        QTRY_COMPARE_WITH_TIMEOUT(search(*service, "watched"), QStringList {"watched.txt"}, 5000);
    }

    void nestedRootsAreReadOnce()
    {
        QTemporaryDir outer;
        QVERIFY(makeFile(outer.filePath(QStringLiteral("inner/once.txt")), 0));
        // The same file can be reached through three roots: the inner folder, the outer one, and
        // the outer one spelled with a slash at its end. Reading any of them separately would list
        // it more than once.
        auto service = startService({outer.filePath(QStringLiteral("inner")), outer.path(), outer.path() + "/"});
        QVERIFY(service);
        QCOMPARE(search(*service, "once"), QStringList {"once.txt"});
    }
};

QTEST_GUILESS_MAIN(TestTarvoseekIndex)
#include "tst_tarvoseekindex.moc"
