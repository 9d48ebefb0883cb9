/*
 * Loads a module on demand, asks it for an entry object and triggers the dialog on that object by
 * method name. If either step fails, the caller's flag decides between the web page and a plain
 * false.
 */
#include "search/reveroduzdlgmgr.h"

#include "corvane/orx.h"
#include "tavos/shell.h"

#include <QWidget>

REveroduzDlgMgr::REveroduzDlgMgr(QObject *parent)
    : QObject(parent)
{
}

REveroduzDlgMgr::~REveroduzDlgMgr()
{
    if (library.isLoaded())
        library.unload();
    entryFunction = nullptr;
    entryObject = nullptr;
}

bool REveroduzDlgMgr::showFeedback(QWidget *parent, const QString &appName, bool webFallback)
{
    // Anything still lacking is tried again on the next call; a loaded library is not loaded
    // twice.
    if (!library.isLoaded() || !entryObject) {
        if (!library.isLoaded()) {
            library.setFileName(orx::dirs::frameworks() + QStringLiteral("/addons/quorvel/quorveldlg.dll"));
            library.load();
        }
        if (library.isLoaded()) {
            entryFunction = reinterpret_cast<EntryFunction>(library.resolve("GetAppEntryObject"));
            if (entryFunction)
                entryObject = entryFunction();
        }
    }
    if (library.isLoaded() && entryObject) {
        // The direct call runs the module's code before showFeedback returns; passing this gives
        // the module the object to call back.
        QMetaObject::invokeMethod(entryObject, "trigger", Qt::DirectConnection, Q_ARG(QWidget *, parent),
                                  Q_ARG(QString, appName), Q_ARG(QString, QString()), Q_ARG(QObject *, this));
        return true;
    }
    if (webFallback) {
        const QByteArray page = orx::product::serverUrl(QStringLiteral("FeedBackHelpURL")).toUtf8().toBase64();
        tavos::startDetachedProcess(
            orx::dirs::launchExePath(),
            {QStringLiteral("/calvareth"), QStringLiteral("plugin://pageBrowser?") + QString::fromLatin1(page)});
        return true;
    }
    return false;
}

void REveroduzDlgMgr::sendCollectInfo(COLLECT_INFO_TYPE infoMap)
{
    Q_UNUSED(infoMap);
}
