// The real client library against the real service process.

#include "ktarvoseekhelper.h"
#include "protocol.h"

#include <QDir>
#include <QFile>
#include <QLibrary>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/types.h>

// The order of the slots matters: the first needs a machine without a running service, the next
// one starts it, and the last kills and restarts it.
class TestTarvoseekClient : public QObject
{
    Q_OBJECT

private:
    KTarvoseekHelper *makeClient()
    {
        // Clients are kept until cleanupTestCase, so those of earlier tests are still there while
        // later ones run.
        auto *client = factory(this, 0);
        if (client)
            clients.append(client);
        return client;
    }

    // The service names its process in its lock file.
    pid_t servicePid() const
    {
        QFile lock(tarvoseek::lockPath());
        // No lock file gives 0, as does text that is not a number. Callers test for a positive
        // number before they signal the process.
        if (!lock.open(QIODevice::ReadOnly))
            return 0;
        return pid_t(lock.readAll().trimmed().toLongLong());
    }

    void stopService()
    {
        const pid_t pid = servicePid();
        if (pid > 0 && ::kill(pid, SIGTERM) == 0)
            QTRY_VERIFY_WITH_TIMEOUT(::kill(pid, 0) != 0, 5000);
    }

    bool initialize(KTarvoseekHelper *client, bool force)
    {
        // The spy is set up before init() so that the answer cannot be missed. Only success is
        // watched: a failed attempt uses up the ten seconds and then gives false.
        QSignalSpy ready(client, SIGNAL(initialized()));
        client->init(force);
        return ready.wait(10000) && client->isConnected();
    }

    QTemporaryDir tree;
    // Has to stay loaded as long as the factory pointer and the clients are in use, as their code
    // lies in it.
    QLibrary library;
    CreateKTarvoseekHelperFunction factory = nullptr;
    QList<KTarvoseekHelper *> clients;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(tree.isValid());
        // Three names hold "alpha", one of them in "sub", and those three are documents; the
        // counts 3, 1 and 0 further down rest on this.
        for (const char *name : {"alpha one.txt", "alpha two.docx", "beta.png", "sub/alpha three.pdf"}) {
            QDir().mkpath(QFileInfo(tree.filePath(QLatin1String(name))).absolutePath());
            QFile file(tree.filePath(QLatin1String(name)));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        // Set before a client can start the service, which takes its environment from this
        // process.
        qputenv("TARVOSEEK_ROOTS", QFile::encodeName(tree.path()));
        library.setFileName(QStringLiteral(TARVOSEEK_BIN_DIR "/tarvoseekclient.dll"));
        QVERIFY2(library.load(), qPrintable(library.errorString()));
        // Looked up by its plain name, so the export needs C linkage. The cast checks nothing: the
        // function type in the header has to match the library.
        factory = reinterpret_cast<CreateKTarvoseekHelperFunction>(library.resolve("CreateKTarvoseekHelper"));
        QVERIFY(factory);
    }

    void cleanupTestCase()
    {
        // Clients go before the service is stopped, so none is left to react to its end.
        qDeleteAll(clients);
        stopService();
    }

    void withoutServiceInitFails()
    {
        KTarvoseekHelper *client = makeClient();
        QVERIFY(client);
        QSignalSpy failed(client, SIGNAL(initializedError()));
        QSignalSpy ready(client, SIGNAL(initialized()));
        // Without force a missing service is reported as an error and not started.
        client->init(false);
        // Answers come from the event loop, never inside the call.
        QCOMPARE(failed.count(), 0);
        QVERIFY(failed.wait(5000));
        QCOMPARE(ready.count(), 0);
        QVERIFY(!client->isConnected());
        // Requests without a link are dropped, not answered.
        QSignalSpy changed(client, SIGNAL(searchDataChanged()));
        client->search(QStringLiteral("alpha"));
        // Time for an answer to turn up, so that the count of 0 means something.
        QTest::qWait(100);
        QCOMPARE(changed.count(), 0);
    }

    void forcedInitStartsServiceAndSearches()
    {
        KTarvoseekHelper *client = makeClient();
        QSignalSpy linked(client, SIGNAL(connected()));
        QVERIFY(initialize(client, true));
        QCOMPARE(linked.count(), 1);
        QVERIFY(servicePid() > 0);

        QSignalSpy changed(client, SIGNAL(searchDataChanged()));
        QSignalSpy counted(client, SIGNAL(sigFilesCount(int)));
        QSignalSpy paged(client, SIGNAL(sigFileResults(QVector<KSearchResult>)));
        client->setFileType(QStringLiteral("ALL FILE"), 0);
        client->search(QStringLiteral("ALPHA"));
        client->getSearchFileCount();
        client->getSearchFileResult(0, 50);
        // The requests went out together and are answered in order. Once the page, asked for last,
        // is here, the change and the count must have arrived too.
        QTRY_COMPARE(paged.count(), 1);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(counted.takeFirst().at(0).toInt(), 3);
        const auto hits = paged.takeFirst().at(0).value<QVector<KSearchResult>>();
        QCOMPARE(hits.size(), 3);
        QStringList names;
        for (const KSearchResult &hit : hits) {
            names << hit.fileName;
            QVERIFY(QFile::exists(QDir(hit.folderPath).absoluteFilePath(hit.fileName)));
            // Times are in units of 100 nanoseconds since 1601, and this number is the start of
            // 1970 on that scale.
            QVERIFY(hit.lastWriteTime > 116444736000000000LL);
        }
        // The files were made within moments of each other, so the order by age is not worth
        // relying on.
        names.sort();
        QCOMPARE(names, (QStringList {"alpha one.txt", "alpha three.pdf", "alpha two.docx"}));

        QSignalSpy sorted(client, SIGNAL(sigSortByFileDateFinished(bool)));
        client->sortByFileDate();
        QVERIFY(sorted.wait(5000));
        QCOMPARE(sorted.first().at(0).toBool(), true);

        QSignalSpy filtered(client, SIGNAL(sigSetFilterByPathFinished(bool)));
        // Narrows the current result without a new search: of three hits only the one in "sub"
        // stays.
        client->setFilterPath(tree.filePath(QStringLiteral("sub")));
        client->getSearchFileCount();
        QVERIFY(filtered.wait(5000));
        QCOMPARE(filtered.first().at(0).toBool(), true);
        QTRY_COMPARE(counted.count(), 1);
        QCOMPARE(counted.first().at(0).toInt(), 1);

        // The file type applies to the searches that follow.
        client->setFileType(QStringLiteral("DOCUMENT FILE"), 0);
        client->search(QStringLiteral("alpha"));
        client->getSearchFileCount();
        QTRY_COMPARE(counted.count(), 2);
        // Three again, so a new search also drops the folder filter set before.
        QCOMPARE(counted.last().at(0).toInt(), 3);
        client->setFileType(QStringLiteral("PICTURE FILE"), 0);
        client->search(QStringLiteral("alpha"));
        client->getSearchFileCount();
        QTRY_COMPARE(counted.count(), 3);
        QCOMPARE(counted.last().at(0).toInt(), 0);

        // A second client of a running service connects without starting another.
        const pid_t first = servicePid();
        KTarvoseekHelper *other = makeClient();
        QVERIFY(initialize(other, false));
        QCOMPARE(servicePid(), first);
    }

    void serviceKilledDuringSearchIsNoticedAndRestarted()
    {
        KTarvoseekHelper *client = makeClient();
        QVERIFY(initialize(client, true));
        const pid_t pid = servicePid();
        QVERIFY(pid > 0);
        QSignalSpy lost(client, SIGNAL(disconnected()));
        // The answers are not awaited, so the kill may fall in the middle of the work.
        client->search(QStringLiteral("alpha"));
        client->getSearchFileCount();
        QCOMPARE(::kill(pid, SIGKILL), 0);
        QVERIFY(lost.wait(5000));
        QCOMPARE(lost.count(), 1);
        QVERIFY(!client->isConnected());

        QSignalSpy linked(client, SIGNAL(connected()));
        // The same client object must be able to link up again after a loss, without being made
        // anew.
        QVERIFY(initialize(client, true));
        QCOMPARE(linked.count(), 1);
        QVERIFY(servicePid() != pid);
        QSignalSpy counted(client, SIGNAL(sigFilesCount(int)));
        client->search(QStringLiteral("beta"));
        client->getSearchFileCount();
        QVERIFY(counted.wait(5000));
        QCOMPARE(counted.first().at(0).toInt(), 1);
    }
};

// A core application is enough: it gives the event loop that the answers need, and no display.
QTEST_GUILESS_MAIN(TestTarvoseekClient)
#include "tst_tarvoseekclient.moc"
