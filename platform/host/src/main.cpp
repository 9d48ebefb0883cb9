// The suite's host executable and compact launcher: "tavhost /tavcloudlaunch /run_app /app_id=ID ..."
// loads the module of that app id from its own folder and enters it with the rest of the line.
// As the suite's launcher, "tavhost /calvareth URL" shows a web page in the desktop's browser.

#include "tavhost/hostchannel.h"

#include "tavos/commandline.h"
#include "tavos/debugoutput.h"
#include "tavos/module.h"
#include "tavos/shell.h"
#include "tavos/window.h"

#include <QByteArray>
#include <QFileInfo>
#include <QUrl>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <future>

using EntryPointFunction = int (*)(std::uintptr_t, std::uintptr_t, const char16_t *, std::uintptr_t);

extern "C" __attribute__((visibility("default"))) void GetHostInterface(IKHostInterface **hostInterface)
{
    if (hostInterface)
        *hostInterface = &HostChannel::instance();
}

namespace {

// The name under which each module's running instance is reached on the channel.
QString targetNameFor(const QString &appId)
{
    if (appId == QLatin1String("ktavdesktop"))
        return QStringLiteral("tavdesktop");
    return appId;
}

int usage()
{
    std::fprintf(stderr,
                 "usage: tavhost /tavcloudlaunch /run_app /app_id=ID [module arguments]\n"
                 "       tavhost /calvareth URL\n");
    return 2;
}

// The page of "/calvareth": a web address, given as it is or as "plugin://pageBrowser?" and the
// Base64 of its UTF-8 text. Only web pages are shown: anything else would have the desktop open a
// local file or program named on the command line.
QUrl pageAddress(const QString &argument)
{
    static const QString pageBrowser = QStringLiteral("plugin://pageBrowser?");
    QString address = argument;
    if (argument.startsWith(pageBrowser, Qt::CaseInsensitive)) {
        const auto decoded = QByteArray::fromBase64Encoding(argument.mid(pageBrowser.size()).toLatin1(),
                                                            QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            return {};
        address = QString::fromUtf8(*decoded);
    }
    const QUrl url(address);
    if (!url.isValid() || url.host().isEmpty()
        || (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http")))
        return {};
    return url;
}

int showPage(const QStringList &arguments)
{
    int at = 0;
    while (at < arguments.size() && arguments.at(at).compare(QLatin1String("/calvareth"), Qt::CaseInsensitive) != 0)
        ++at;
    if (at + 1 >= arguments.size())
        return usage();
    const QUrl url = pageAddress(arguments.at(at + 1));
    if (url.isEmpty()) {
        std::fprintf(stderr, "tavhost: not a web page address\n");
        return 2;
    }
    return tavos::shellOpen(url.toString(QUrl::FullyEncoded)) ? 0 : 1;
}

// The modules build their windows at once; without a display the toolkit would abort inside itself.
bool checkDisplay()
{
    const char *variable = "DISPLAY";
    if (tavos::canOpenDisplay(&variable))
        return true;
    const char *value = std::getenv(variable);
    if (value && *value)
        std::fprintf(stderr, "tavhost: no display could be opened (%s=%s)\n", variable, value);
    else
        std::fprintf(stderr, "tavhost: no display could be opened (%s is not set)\n", variable);
    return false;
}

} // namespace

int main(int, char **)
{
    const QString commandLine = tavos::processCommandLine();
    const QStringList arguments = tavos::splitCommandLine(commandLine);
    if (arguments.contains(QLatin1String("/calvareth"), Qt::CaseInsensitive))
        return showPage(arguments);
    QString appId;
    for (const QString &argument : arguments) {
        if (argument.startsWith(QLatin1String("/app_id="), Qt::CaseInsensitive)) {
            appId = argument.mid(8);
            break;
        }
    }
    if (appId.isEmpty() || !arguments.contains(QLatin1String("/run_app"), Qt::CaseInsensitive))
        return usage();
    // App ids name a module file beside the host; nothing else may be loaded through them.
    for (const QChar c : appId) {
        if (!c.isLetterOrNumber() && c != QLatin1Char('_'))
            return usage();
    }
    // The display is checked while the module loads: the one waits for the display's answer, the
    // other for the disk and the loader. A module loaded without a display is never entered.
    std::future<bool> display = std::async(std::launch::async, checkDisplay);

    // The module's command line is what follows the app id in the host's own line.
    const int at = commandLine.indexOf(QLatin1String("/app_id=") + appId, 0, Qt::CaseInsensitive);
    const QString moduleLine = commandLine.mid(at + 8 + appId.size()).trimmed();

    static int anchor;
    const QString folder = QFileInfo(tavos::modulePathByAddress(&anchor)).absolutePath();
    void *module = tavos::loadLibrary(folder + QLatin1Char('/') + appId + QStringLiteral(".so"));
    if (!display.get())
        return 1;
    // What the toolkit reports goes where a windowed program's reports go: to the debugger output.
    tavos::routeToolkitMessagesToDebugOutput();
    auto entry = reinterpret_cast<EntryPointFunction>(tavos::resolveSymbol(module, "EntryPoint"));
    if (!entry) {
        std::fprintf(stderr, "tavhost: cannot load the module %s\n", qPrintable(appId));
        return 1;
    }
    // The suite's modules paint with the raster engine; without this the X11 platform maps a whole
    // software GL driver into every module process.
    if (!qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION"))
        qputenv("QT_XCB_GL_INTEGRATION", "none");
    HostChannel::instance().setTargetName(targetNameFor(appId));
    const int result = entry(0, 0, reinterpret_cast<const char16_t *>(moduleLine.utf16()), 0);
    HostChannel::instance().shutdown();
    return result;
}
