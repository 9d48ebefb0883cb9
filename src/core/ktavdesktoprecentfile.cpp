/*
 * Forwards the operations of the recent-record proxy to functions of mirelog.dll that are looked
 * up by name. callMirelog resolves them through one shared library object, whose hook finds the
 * file in the plug-in folder when the process has not loaded it yet. The constructor initialises
 * the library and relays its signals as the proxy's own; the destructor uninitialises it.
 */
#include "core/ktavdesktoprecentfile.h"

#include "corvane/kcoreapplication.h"
#include "corvane/kpluginmanager.h"
#include "tavos/delayload.h"
#include "tavos/module.h"

#include <QDir>
#include <QFileInfo>

namespace {

const QString mirelogName = QStringLiteral("mirelog.dll");

tavos::DelayLoadedLibrary &mirelog()
{
    // Built at the first use and shared by all delayed imports, so they go through one library
    // object and one hook.
    static tavos::DelayLoadedLibrary library("mirelog.dll", mirelogDelayLoadHook);
    return library;
}

// A delayed import: resolved at its first call. Without the library every call does nothing and
// gives the result type's default.
template<typename Function, typename... Arguments>
auto callMirelog(const char *name, Arguments &&...arguments)
    -> decltype(std::declval<Function>()(std::forward<Arguments>(arguments)...))
{
    using Result = decltype(std::declval<Function>()(std::forward<Arguments>(arguments)...));
    // The cast is unchecked: only the name is looked up, so Function has to match the real
    // signature of the export.
    auto function = reinterpret_cast<Function>(mirelog().resolve(name));
    // Result() is false for bool, null for a pointer and nothing at all for void, so one template
    // serves all signatures.
    if (!function)
        return Result();
    return function(std::forward<Arguments>(arguments)...);
}

} // namespace

void *mirelogDelayLoadHook(unsigned notification, tavos::DelayLoadInfo *info)
{
    // Only the step before loading is handled, and only for this library, compared without regard
    // to case.
    if (notification != tavos::DelayLoadPreLoadLibrary || !info || !info->dllName
        || QString::fromLatin1(info->dllName).compare(mirelogName, Qt::CaseInsensitive) != 0)
        return nullptr;
    // A copy already in the process wins, whatever folder it came from, so the plug-in folder's
    // file is not loaded next to it.
    if (void *loaded = tavos::loadedModuleHandle(mirelogName))
        return loaded;
    // The plug-in folder is known only to the application object. Before that exists, or with an
    // application of another class, the default loading takes over.
    auto *app = qobject_cast<KCoreApplication *>(QCoreApplication::instance());
    if (!app)
        return nullptr;
    const QString path
        = app->getPluginMgr()->getPluginPath(QStringLiteral("mirelog"), false) + QDir::separator() + mirelogName;
    if (!QFileInfo::exists(path))
        return nullptr;
    return tavos::loadLibrary(path);
}

KTavDesktopRecentFile::KTavDesktopRecentFile(QObject *parent)
    : VUdererUzezProxy(parent)
{
    callMirelog<InitRecentFileFunction>("InitRecentFile", WorkModeNormal);
    // The library's signals are reached by name: its event object's class is the library's own.
    const char *const signalNames[] = {
        SIGNAL(sigRecentRecordsAdded(RecordInfoList)),
        SIGNAL(sigRecentRecordsRemoved(RecordInfoList)),
        SIGNAL(sigRecentRecordsInfoChanged(RecordInfoList)),
        SIGNAL(sigRecentFileListChanged()),
        SIGNAL(sigInitFinished()),
        SIGNAL(sigLocalRecords(QString, RecordInfoList)),
    };
    // The same string names the source and the target signal, so the proxy must have a signal of
    // the same signature. A mismatch shows up only at run time, as a failed connect.
    for (const char *signal : signalNames) {
        // Without the library the object is null and nothing is connected, so the proxy stays
        // silent.
        if (QObject *events = callMirelog<RecentFileEventObjectFunction>("RecentFileEventObject"))
            connect(events, signal, this, signal, Qt::AutoConnection);
    }
}

KTavDesktopRecentFile::~KTavDesktopRecentFile()
{
    // Pairs with InitRecentFile in the constructor. The connections need no undoing, since Qt
    // drops them with either end.
    callMirelog<UninitRecentFileFunction>("UninitRecentFile");
}

void KTavDesktopRecentFile::loadRecentRecords(RecordType type)
{
    callMirelog<LoadRecentRecordsFunction>("LoadRecentRecords", type);
}

bool KTavDesktopRecentFile::isRecordLoaded(RecordType type)
{
    // Also false when the library is missing; a caller cannot tell that from records that are not
    // loaded yet.
    return callMirelog<IsRecordLoadedFunction>("IsRecordLoaded", type);
}

void KTavDesktopRecentFile::addRecentRecord(const QVariantMap &fields)
{
    callMirelog<AddRecentRecordFunction>("AddRecentRecord", fields);
}

void KTavDesktopRecentFile::removeRecentRecord(const QString &id)
{
    callMirelog<RemoveRecentRecordFunction>("RemoveRecentRecord", id, true);
}

bool KTavDesktopRecentFile::updateRecentRecord(const QVariantMap &fields)
{
    return callMirelog<UpdateRecentRecordFunction>("UpdateRecentRecord", fields);
}

void KTavDesktopRecentFile::checkLocalRecordExist(RecordType type)
{
    callMirelog<CheckLocalRecordExistFunction>("CheckLocalRecordExist", type);
}

void KTavDesktopRecentFile::clearInvalidRecords(RecordType type)
{
    callMirelog<ClearInvalidRecordsFunction>("ClearInvalidRecords", type);
}

void KTavDesktopRecentFile::setRecordFixed(const QString &id, bool fixed)
{
    // The last argument is fixed here and not offered to the proxy's callers.
    callMirelog<SetRecordFixedFunction>("SetRecordFixed", id, fixed, true);
}

bool KTavDesktopRecentFile::recordFixedStatus(const QString &id)
{
    return callMirelog<RecordFixedStatusFunction>("RecordFixedStatus", id);
}

bool KTavDesktopRecentFile::containsRecord(const QString &id)
{
    return callMirelog<ContainsRecordFunction>("ContainsRecord", id);
}

void KTavDesktopRecentFile::updateRoamingRecords(bool force, const QString &text)
{
    callMirelog<UpdateRecentRoamingFilesFunction>("UpdateRecentRoamingFiles", force, text);
}

RecordInfoList KTavDesktopRecentFile::recentRecordsOfType(RecordType type, int count)
{
    return callMirelog<RecentRecordsFunction>("RecentRecords", type, count);
}
