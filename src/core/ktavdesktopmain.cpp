#include "core/ktavdesktopmain.h"
#include "core/kmoduleinfo.h"
#include "core/ktavdesktopapplication.h"
#include "core/ktavdesktopipc.h"

#include "corvane/kpluginssettings.h"
#include "corvane/orx.h"
#include "tavos/commandline.h"
#include "tavos/namedmutex.h"
#include "tavos/preload.h"
#include "tavos/process.h"

#include <QDir>
#include <QElapsedTimer>

namespace {

const QString instanceMutexName = QStringLiteral("__#_TAVDESKTOP_APP_INSTANCE_KEY_#__");

bool holds(const QString &commandLine, const char *token)
{
    return commandLine.contains(QLatin1String(token), Qt::CaseInsensitive);
}

// Waits while an older instance still holds the mutex: at most ten one-second waits.
void waitForOlderInstance()
{
    for (int attempt = 0; attempt < 10; ++attempt) {
        if (!tavos::NamedMutex::exists(instanceMutexName))
            return;
        tavos::sleepMs(1000);
    }
}

// A start that lost the race for the mutex may find the winner not listening yet: it tries again
// for a while. A send that fails only after its time-out met a target that does not answer, and
// that is not tried again.
void handOver(const QString &moduleLine)
{
    constexpr int retryForMs = 2000;
    constexpr unsigned pauseMs = 50;
    QElapsedTimer clock;
    clock.start();
    for (int attempt = 1;; ++attempt) {
        if (KTavDesktopIpc::instance()->sendTransmission(QStringLiteral("tavdesktop_active_window"), moduleLine,
                                                         QString()))
            return;
        if (attempt * int(pauseMs) >= retryForMs || clock.elapsed() + pauseMs >= retryForMs)
            return;
        tavos::sleepMs(pauseMs);
    }
}

} // namespace

int tavDesktopMain(const char16_t *commandLine)
{
    orx::init(QStringLiteral("Harlwick"), QStringLiteral("Reduzi"), QStringLiteral("6.0"),
              QStringLiteral("tavdesktop"));
    const QString processLine = tavos::processCommandLine();
    const QString version = moduleFileVersion();
    const QString moduleLine = commandLine ? QString::fromUtf16(commandLine) : QString();

    if (!holds(processLine, "createStartupTaskForServer") && !holds(processLine, "removeStartupTaskForServer")) {
        if (holds(processLine, "/src=plugin_ini")) {
            KPluginsSettings settings(QSettings::UserScope);
            settings.beginGroup(QStringLiteral("tarvoseek"));
            settings.beginGroup(QStringLiteral("client"));
            settings.beginGroup(QStringLiteral("latestPlg"));
            settings.setValue(QStringLiteral("version"), version);
            settings.setValue(QStringLiteral("path"), modulePath());
            return 0;
        }
        if (holds(processLine, "/src=checkupdate"))
            waitForOlderInstance();
    }

    // Held for the life of the process: never closed.
    static auto *instanceMutex = new tavos::NamedMutex;
    if (instanceMutex->create(instanceMutexName) == tavos::NamedMutex::Result::AlreadyExists) {
        instanceMutex->close();
        handOver(moduleLine);
        return 0;
    }
    // This start builds the window: the session bus and the font configuration load meanwhile.
    // The bus comes first: it may name the session's bus in the environment, which the other
    // threads read.
    tavos::preloadSessionBus();
    tavos::preloadFontConfiguration();

    KTavDesktopIpc::instance()->listenTransmission();
    {
        static char fallbackName[] = "tavdesktop";
        static char *fallbackArgv[] = {fallbackName, nullptr};
        static int fallbackArgc = 1;
        const bool haveArguments = tavos::crtArgv() != nullptr && tavos::crtArgc() > 0;
        KTavDesktopApplication application(haveArguments ? tavos::crtArgc() : fallbackArgc,
                                           haveArguments ? tavos::crtArgv() : fallbackArgv);
        application.startApplication(commandLine);
        application.exec();
        orx::clear();
    }
    return 0;
}
