#pragma once

#include "corvane/kcoreapplication.h"

#include <QAbstractNativeEventFilter>
#include <QString>
#include <QWidget>

#include <future>

class KTavDesktopCloudSvr;
class KTavDesktopCollectInfoMgr;
class KTavDesktopRecentFile;
class KTavDesktopSearch;
class KWorkingSetSizeHelper;
class QTranslator;
class REveroduzDlgMgr;

// The module's application object: owns its services and the search window, applies the
// process-wide look, handles the host channel's messages and swallows Alt+F4.
class KTavDesktopApplication : public KCoreApplication, public QAbstractNativeEventFilter
{
    Q_OBJECT
public:
    KTavDesktopApplication(int &argc, char **argv);
    ~KTavDesktopApplication() override;

    KCloudSvrProxy *cloudServiceProxy() override;
    KTarvoseekHelper *tarvoseekHelper(QObject *owner, int argument) override;
    VUdererUzezProxy *recentFileProxy() override;

    bool nativeEventFilter(const QByteArray &eventType, void *message, long *result) override;

    void startApplication(const char16_t *commandLine);
    void cmdNotify(const QString &commandLine);
    // The icon the identity names is copied in the background (a first start writes it and flushes
    // it to disk, some milliseconds); awaitIconCopy waits for the copy begun last.
    void setTaskbarRelaunchInfo(WId window);
    void awaitIconCopy();
    // Written in the background: the settings' lock and flush to disk take milliseconds that the
    // window need not wait for. A later write, and the destructor, wait for the one before.
    void setTarvoseekClientRecord(bool running);

    KTavDesktopCollectInfoMgr *collectInfoMgr() const;
    // The module's own feedback manager (the base class's feedbackDlgMgr is another thing).
    REveroduzDlgMgr *feedbackDialogMgr() const { return feedbackMgr; }
    KTavDesktopSearch *searchWindow() const { return search; }

    QString relaunchCommand;
    QString relaunchDisplayName;
    QString relaunchIconPath;

    static QString systemDirectoryPath();
    static QString pluginsIconDir();
    static QString searchShortcutIconPath();

public slots:
    void onIpcTransmission(const QString &node, const QString &msg);

private:
    void setProcessAppUserModelId();
    void installStyle();
    static QFont windowFont();
    static bool preloadFontDatabase();

    // First of the members: the font database is filled on a thread while the others are built.
    const bool fontDatabasePreloaded = preloadFontDatabase();
    bool started = false;
    QTranslator *translator;
    KTavDesktopSearch *search = nullptr;
    KTavDesktopCloudSvr *cloudSvr;
    KTavDesktopRecentFile *recentFile;
    KTavDesktopCollectInfoMgr *collectInfo;
    REveroduzDlgMgr *feedbackMgr;
    KWorkingSetSizeHelper *workingSetHelper = nullptr;
    std::shared_future<void> clientRecordWrite;
    std::shared_future<void> iconCopyWrite;
};

// The taskbar and shortcut identity of the module's windows.
extern const QString tavDesktopAppUserModelId;
