#include "core/ktavdesktopapplication.h"
#include "core/kcommandlineparser.h"
#include "core/kmoduleinfo.h"
#include "core/ktarvoseekloader.h"
#include "core/ktavdesktopcloudsvr.h"
#include "core/ktavdesktopcollectinfomgr.h"
#include "core/ktavdesktopipc.h"
#include "core/ktavdesktoprecentfile.h"
#include "core/kterminationwatcher.h"
#include "search/ktavdesktopsearch.h"
#include "search/reveroduzdlgmgr.h"
#include "utility/kaeromanager.h"
#include "utility/kdpiutil.h"
#include "utility/kimagepreload.h"
#include "utility/kpathutil.h"
#include "utility/kworkingsetsizehelper.h"
#include "widgets/ktavdesktopstyle.h"

#include "corvane/kpluginssettings.h"
#include "corvane/kxloggerlite.h"
#include "corvane/orx.h"
#include "tavos/keyboard.h"
#include "tavos/module.h"
#include "tavos/preload.h"
#include "tavos/process.h"
#include "tavos/shellproperties.h"
#include "tavos/systemlibrary.h"
#include "tavos/window.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QResource>
#include <QSaveFile>
#include <QTranslator>
#include <QtDebug>

const QString tavDesktopAppUserModelId = QStringLiteral("Harlwick.Reduzi.DesktopSearch");

namespace {

const QString activeWindowNode = QStringLiteral("tavdesktop_active_window");
const QString exitNode = QStringLiteral("tavdesktop_exit");

// A function of the shell's library, which is loaded at its first use and kept for the process:
// the process's identity and the window's relaunch properties are set through it, and each new
// loading held the start. Null without the library or the function.
void *shellFunction(const char *symbol)
{
    static void *const library = [] {
        const QString dir = KTavDesktopApplication::systemDirectoryPath();
        return dir.isEmpty() ? nullptr : tavos::loadLibrary(dir + QStringLiteral("\\Shell32.dll"));
    }();
    return tavos::resolveSymbol(library, symbol);
}

const char16_t *wide(const QString &text)
{
    return reinterpret_cast<const char16_t *>(text.utf16());
}

// Writes the copy afresh whenever it differs from the source (a newer module's icon, or a damaged
// copy); an equal copy is left alone. Written aside and renamed, so no reader sees half a file.
void updateIconCopy(const QString &source, const QString &copy)
{
    QFile in(source);
    if (copy.isEmpty() || !in.open(QIODevice::ReadOnly))
        return;
    const QByteArray icon = in.readAll();
    QFile current(copy);
    if (current.open(QIODevice::ReadOnly) && current.size() == icon.size() && current.readAll() == icon)
        return;
    current.close();
    if (!QDir().mkpath(QFileInfo(copy).absolutePath()))
        return;
    QSaveFile out(copy);
    if (out.open(QIODevice::WriteOnly) && out.write(icon) == icon.size())
        out.commit();
}

} // namespace

KTavDesktopApplication::KTavDesktopApplication(int &argc, char **argv)
    : KCoreApplication(argc, argv, QStringLiteral("tavdesktop"), QString(), QString(), false)
    , translator(new QTranslator(this))
    , cloudSvr(new KTavDesktopCloudSvr(this))
    , recentFile(new KTavDesktopRecentFile(this))
    , collectInfo(new KTavDesktopCollectInfoMgr(this))
    , feedbackMgr(new REveroduzDlgMgr(this))
{
    QResource::registerResource(muiDataPath());
    // Decoded meanwhile: the rest of this object and the window are built before they are shown.
    // Begun first, as the first image decoded of each kind loads the toolkit's reader for it.
    KImagePreload::begin(KTavDesktopSearch::firstShownImages());
    // Also when the toolkit ends the process through exit() (a lost display), where no destructor
    // runs: nothing reads the resources once the loop has ended.
    connect(this, &QCoreApplication::aboutToQuit, this, [] { QResource::unregisterResource(muiDataPath()); });
    setProcessAppUserModelId();
    connect(KTavDesktopIpc::instance(), &KTavDesktopIpc::ipcTransmission, this,
            &KTavDesktopApplication::onIpcTransmission, Qt::AutoConnection);
    setProductName(QStringLiteral("Reduzi"));
    setProductVersion(QStringLiteral("6.0"));
    installStyle();
    workingSetHelper = new KWorkingSetSizeHelper(this);
    QApplication::setFont(windowFont());
    translator->load(translationFilePath(), QString(), QString(), QString());
    installTranslator(translator);
    installNativeEventFilter(this);
    setTarvoseekClientRecord(true);
    // Loaded meanwhile: the window makes a search client and looks up the composition state, which
    // wait for these where they are still loading. Begun last, the loading's file mappings do not
    // hold up those of the resources and the decoding above.
    KTarvoseekLoader::instance().preload();
    KAeroManager::preload();
    // A session that ends the process (logout, shutdown, a lost display) gets the same orderly
    // quit as the toolkit's own, so the quit-time saves run.
    new KTerminationWatcher(this);
}

QFont KTavDesktopApplication::windowFont()
{
    QFont font = QApplication::font();
    font.setFamily(QStringLiteral("Microsoft YaHei UI"));
    font.setPixelSize(int(dpiScaled(12)));
    return font;
}

bool KTavDesktopApplication::preloadFontDatabase()
{
    // The window's first text waits for the database where it is not filled yet.
    tavos::preloadFontDatabase(windowFont());
    return true;
}

KTavDesktopApplication::~KTavDesktopApplication()
{
    // Nothing of the start may still run once the application object goes.
    tavos::awaitPreloads();
    KImagePreload::end();
    setTarvoseekClientRecord(false);
    clientRecordWrite.wait();
    awaitIconCopy();
    removeNativeEventFilter(this);
    stopAsyncScheduler();
    removeTranslator(translator);
    QResource::unregisterResource(muiDataPath());
    delete search;
    search = nullptr;
    delete feedbackMgr;
    feedbackMgr = nullptr;
}

void KTavDesktopApplication::installStyle()
{
    // A proxy installed before ours would only add a layer: ours wraps the platform's own style.
    QStyle *base = QApplication::style();
    if (auto *proxy = qobject_cast<QProxyStyle *>(base))
        base = proxy->baseStyle();
    auto *style = new KTavDesktopStyle;
    style->setParent(this);
    style->setBaseStyle(base);
    QApplication::setStyle(style);
}

KCloudSvrProxy *KTavDesktopApplication::cloudServiceProxy()
{
    return cloudSvr;
}

KTarvoseekHelper *KTavDesktopApplication::tarvoseekHelper(QObject *owner, int argument)
{
    return KTarvoseekLoader::instance().create(owner, argument);
}

VUdererUzezProxy *KTavDesktopApplication::recentFileProxy()
{
    return recentFile;
}

QString KTavDesktopApplication::systemDirectoryPath()
{
    QString path;
    unsigned error = 0;
    if (tavos::systemWow64Directory(&path, &error))
        return path;
    if (error == tavos::ErrorCallNotImplemented && tavos::systemDirectory(&path, &error))
        return path;
    return {};
}

QString KTavDesktopApplication::pluginsIconDir()
{
    // In the user's own data folder: it outlasts a restart, and nobody else can put a file there.
    const QString home = orx::dirs::harlwickHome();
    if (home.isEmpty())
        return {};
    return home + QDir::separator() + QStringLiteral("tav") + QDir::separator() + QStringLiteral("pluginsicon");
}

QString KTavDesktopApplication::searchShortcutIconPath()
{
    const QString dir = pluginsIconDir();
    return dir.isEmpty() ? QString() : dir + QDir::separator() + QStringLiteral("desktopsearch_shortcut.png");
}

void KTavDesktopApplication::setProcessAppUserModelId()
{
    if (auto setAppId = reinterpret_cast<tavos::SetCurrentProcessExplicitAppUserModelIDFunction>(
            shellFunction("SetCurrentProcessExplicitAppUserModelID")))
        setAppId(wide(tavDesktopAppUserModelId));
}

void KTavDesktopApplication::startApplication(const char16_t *commandLine)
{
    if (started)
        return;
    started = true;
    cmdNotify(commandLine ? QString::fromUtf16(commandLine) : QString());
    if (!search)
        search = new KTavDesktopSearch(nullptr);
    setTaskbarRelaunchInfo(search->winId());
    search->showSearchWindow();
    KImagePreload::end();
}

void KTavDesktopApplication::cmdNotify(const QString &commandLine)
{
    KCommandLineParser parser;
    if (!parser.parse(commandLine))
        return;
    const QString src = parser.value(QStringLiteral("src"));
    collectInfo->setFrom(src);
    collectInfo->setVersion(moduleFileVersion());
    KxLoggerLite::writeInfo(QStringLiteral("KTavDesktopApplication"),
                            QStringLiteral("KTavDesktopApplication::cmdNotify: StartFrom: %1").arg(src));
}

void KTavDesktopApplication::setTaskbarRelaunchInfo(WId window)
{
    const QString iconPath = searchShortcutIconPath();
    const QString moduleIcon
        = QFileInfo(modulePath()).absolutePath() + QStringLiteral("/mui/default/icon/png/desktopsearch_shortcut.png");
    awaitIconCopy();
    iconCopyWrite = tavos::runInBackground([moduleIcon, iconPath] { updateIconCopy(moduleIcon, iconPath); });
    relaunchIconPath = QDir::toNativeSeparators(iconPath);
    relaunchDisplayName = QStringLiteral("TAV Search");
    relaunchCommand = QStringLiteral("%1 /tavcloudlaunch /run_app /app_id=ktavdesktop /src=taskbar_shortcut")
                          .arg(QLatin1Char('"') + orx::dirs::compactLaunchExePath() + QLatin1Char('"'));

    auto getStore
        = reinterpret_cast<tavos::SHGetPropertyStoreForWindowFunction>(shellFunction("SHGetPropertyStoreForWindow"));
    tavos::IPropertyStore *store = nullptr;
    if (!getStore || getStore(std::uintptr_t(window), &store) != 0 || !store)
        return;
    store->SetValue(tavos::appUserModelIdKey, wide(tavDesktopAppUserModelId));
    store->SetValue(tavos::relaunchCommandKey, wide(relaunchCommand));
    store->SetValue(tavos::relaunchDisplayNameKey, wide(relaunchDisplayName));
    store->SetValue(tavos::relaunchIconKey, wide(relaunchIconPath));
    store->Release();
}

void KTavDesktopApplication::awaitIconCopy()
{
    if (iconCopyWrite.valid())
        iconCopyWrite.wait();
}

void KTavDesktopApplication::setTarvoseekClientRecord(bool running)
{
    if (clientRecordWrite.valid())
        clientRecordWrite.wait();
    const QString version = moduleFileVersion();
    const QString serverPath = QDir::toNativeSeparators(tarvoseekServerPath());
    clientRecordWrite = tavos::runInBackground([running, version, serverPath] {
        KPluginsSettings settings(QSettings::UserScope);
        settings.beginGroup(QStringLiteral("tarvoseek"));
        settings.beginGroup(QStringLiteral("client"));
        settings.setValue(QStringLiteral("running"), running);
        settings.setValue(QStringLiteral("version"), version);
        settings.setValue(QStringLiteral("serverPath"), serverPath);
    });
}

KTavDesktopCollectInfoMgr *KTavDesktopApplication::collectInfoMgr() const
{
    return collectInfo;
}

void KTavDesktopApplication::onIpcTransmission(const QString &node, const QString &msg)
{
    if (node == activeWindowNode) {
        cmdNotify(msg);
        if (search)
            search->showSearchWindow();
    } else if (node == exitNode) {
        if (msg.compare(moduleFileVersion(), Qt::CaseInsensitive) != 0)
            return;
        if (search)
            search->hide();
        tavos::terminateCurrentProcess(0);
    }
}

bool KTavDesktopApplication::nativeEventFilter(const QByteArray &eventType, void *message, long *result)
{
    Q_UNUSED(result);
    bool altF4 = false;
    tavos::KeyMessage key;
    if (tavos::decodeKeyMessage(eventType, message, &key)) {
        altF4 = (key.message == tavos::KeyDownMessage || key.message == tavos::SysKeyDownMessage)
            && key.virtualKey == tavos::VirtualKeyF4 && (key.menuKeyState & 0xF000) != 0;
    } else if (tavos::isCloseRequest(eventType, message)) {
        // Under a window manager Alt+F4 is its key, and what arrives is its request to close the
        // window while Alt is still down.
        altF4 = (tavos::menuKeyState() & 0xF000) != 0;
    }
    if (altF4)
        qDebug("alt + f4");
    return altF4;
}
