/*
 * Tests the delay-load hook that supplies the recent-record library, and the KTavDesktopRecentFile
 * proxy that works on top of it. The hook tests call mirelogDelayLoadHook directly with a made-up
 * load request and find out from a symbol's address which file the returned handle belongs to.
 * They free what they load, because a copy left in the process would be picked up by the next
 * lookup. The proxy test then runs a record through its life, watching signals and query results,
 * and ends with a second proxy that reads what the first one kept.
 */
#include "../utility/testapplication.h"

#include "core/ktavdesktoprecentfile.h"

#include "tavos/delayload.h"
#include "tavos/module.h"

#include <QTemporaryDir>
#include <QtTest>

#include <dlfcn.h>

namespace {

// Calls the hook as the delay loader would, with only the library name filled in. A null result
// means the hook leaves the request to the normal loading; any other handle has to be freed by the
// caller.
void *hookFor(const char *dllName, unsigned notification = tavos::DelayLoadPreLoadLibrary)
{
    tavos::DelayLoadInfo info {dllName, nullptr, nullptr};
    return mirelogDelayLoadHook(notification, &info);
}

// A handle does not tell which file it came from, so the symbol is resolved and its address traced
// back to the containing module.
QString libraryOf(void *handle, const char *symbol)
{
    return tavos::modulePathByAddress(tavos::resolveSymbol(handle, symbol));
}

QVariantMap record(const QString &path)
{
    return {{QStringLiteral("path"), path}, {QStringLiteral("type"), int(RecordTypeLocal)}};
}

} // namespace

class TestRecentFile : public QObject
{
    Q_OBJECT
private slots:
    // Runs first, while the process has no recent-record library of its own yet.
    void libraryAlreadyInTheProcessIsUsed()
    {
        QTemporaryDir elsewhere;
        // The odd letter case is deliberate: the hook is asked for mirelog.dll below and must
        // still recognise this copy.
        const QString copy = elsewhere.filePath(QStringLiteral("MireLog.DLL"));
        QVERIFY(QFile::copy(QStringLiteral(MIRELOG_PLUGIN), copy));
        void *preloaded = tavos::loadLibrary(copy);
        QVERIFY(preloaded);
        void *handle = hookFor("mirelog.dll");
        QCOMPARE(handle, preloaded);
        QCOMPARE(libraryOf(handle, "InitRecentFile"), QFileInfo(copy).canonicalFilePath());
        // The hook's handle holds a reference of its own, so two calls are needed to unload the
        // copy. The check after them proves it is gone before the next test looks for the library.
        tavos::freeLibrary(handle);
        tavos::freeLibrary(preloaded);
        QVERIFY(!tavos::loadedModuleHandle(QStringLiteral("mirelog.dll")));
    }

    void hookActsOnlyBeforeLoadingTheRecordLibrary_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<uint>("notification");
        QTest::addColumn<bool>("handled");
        QTest::newRow("import name") << QByteArray("mirelog.dll") << uint(tavos::DelayLoadPreLoadLibrary) << true;
        QTest::newRow("other letter case") << QByteArray("MIRELOG.Dll") << uint(tavos::DelayLoadPreLoadLibrary) << true;
        QTest::newRow("system library") << QByteArray("Shell32.dll") << uint(tavos::DelayLoadPreLoadLibrary) << false;
        // The whole name has to match; a mere beginning is not enough.
        QTest::newRow("similar name") << QByteArray("mirelog.dll.bak") << uint(tavos::DelayLoadPreLoadLibrary) << false;
        QTest::newRow("resolving a function")
            << QByteArray("mirelog.dll") << uint(tavos::DelayLoadPreGetProcAddress) << false;
        QTest::newRow("failed load") << QByteArray("mirelog.dll") << uint(tavos::DelayLoadFailLoadLibrary) << false;
    }
    void hookActsOnlyBeforeLoadingTheRecordLibrary()
    {
        QFETCH(QByteArray, name);
        QFETCH(uint, notification);
        QFETCH(bool, handled);
        void *handle = hookFor(name.constData(), notification);
        QCOMPARE(handle != nullptr, handled);
        if (handle) {
            // From the base library's plug-in folder.
            QCOMPARE(libraryOf(handle, "InitRecentFile"),
                     QFileInfo(QStringLiteral(MIRELOG_PLUGIN)).canonicalFilePath());
            // Drops the reference taken for this row.
            tavos::freeLibrary(handle);
        }
    }

    void proxyForwardsCallsAndNotices()
    {
        QTemporaryDir files;
        const QString kept = files.filePath(QStringLiteral("kept.docx"));
        const QString gone = files.filePath(QStringLiteral("gone.docx"));
        // Creates an empty file, closed again when the temporary QFile dies at the end of the
        // statement. The other path is never created, which makes its record invalid later on.
        QFile(kept).open(QIODevice::WriteOnly);
        {
            KTavDesktopRecentFile proxy(qApp);
            QSignalSpy initFinished(&proxy, &VUdererUzezProxy::sigInitFinished);
            QSignalSpy added(&proxy, &VUdererUzezProxy::sigRecentRecordsAdded);
            QSignalSpy removed(&proxy, &VUdererUzezProxy::sigRecentRecordsRemoved);
            QSignalSpy changed(&proxy, &VUdererUzezProxy::sigRecentRecordsInfoChanged);
            QSignalSpy listChanged(&proxy, &VUdererUzezProxy::sigRecentFileListChanged);
            QSignalSpy local(&proxy, &VUdererUzezProxy::sigLocalRecords);
            // Initialisation ends asynchronously. The spies are connected beforehand so that no
            // signal is missed, and wait() runs the event loop until the notice comes or the
            // timeout makes it return false.
            QVERIFY(initFinished.wait());

            proxy.addRecentRecord(record(gone));
            proxy.addRecentRecord(record(kept));
            QCOMPARE(added.count(), 2);
            QCOMPARE(listChanged.count(), 2);
            const RecordInfoList records = proxy.recentRecordsOfType(RecordTypeLocal, 10);
            QCOMPARE(records.size(), 2);
            // The newest record comes first: kept was added last, so gone is at the end of the
            // list.
            QCOMPARE(records.first().path, kept);
            const QString goneId = records.last().id;
            QVERIFY(proxy.containsRecord(goneId));

            proxy.setRecordFixed(goneId, true);
            QVERIFY(proxy.recordFixedStatus(goneId));
            QCOMPARE(changed.count(), 1);
            // A fixed record moves ahead of newer ones: with a limit of 1 the older gone is now
            // returned instead of kept.
            QCOMPARE(proxy.recentRecordsOfType(RecordTypeLocal, 1).first().id, goneId);

            QVariantMap rename {{QStringLiteral("id"), goneId}, {QStringLiteral("name"), QStringLiteral("Report")}};
            QVERIFY(proxy.updateRecentRecord(rename));
            // An id that is not in the list is refused, not added as a new record.
            QVERIFY(!proxy.updateRecentRecord({{QStringLiteral("id"), QStringLiteral("unknown")}}));

            proxy.loadRecentRecords(RecordTypeLocal);
            QVERIFY(proxy.isRecordLoaded(RecordTypeLocal));
            QCOMPARE(local.count(), 1);
            // Loading does not check the files, so the record of the missing one is still among
            // the two.
            QCOMPARE(local.first().at(1).value<RecordInfoList>().size(), 2);

            // Removes just the records whose file does not exist; the signal carries gone alone,
            // and being fixed does not protect it.
            proxy.clearInvalidRecords(RecordTypeLocal);
            QCOMPARE(removed.count(), 1);
            QCOMPARE(removed.first().first().value<RecordInfoList>().first().path, gone);
            QVERIFY(!proxy.containsRecord(goneId));
        }
        // Shut down with the proxy; a new one finds what was kept.
        KTavDesktopRecentFile proxy(qApp);
        // A limit of 0 means no limit here, not an empty result.
        const RecordInfoList records = proxy.recentRecordsOfType(RecordTypeAll, 0);
        QCOMPARE(records.size(), 1);
        QCOMPARE(records.first().path, kept);
        proxy.removeRecentRecord(records.first().id);
        QVERIFY(proxy.recentRecordsOfType(RecordTypeAll, 0).isEmpty());
    }
};

TAV_TEST_MAIN(TestRecentFile)

#include "tst_ktavdesktoprecentfile.moc"
