/*
 * Decides from the desktop folder and the stored settings whether to offer a shortcut, and writes
 * the shortcut through the shell link interfaces. The decline flag written by
 * setNeverCreateShortcut is the one shouldShowDesktopShortcutDlg reads last.
 */
#include "search/ktavdesktopshortcut.h"

#include "core/ktavdesktopapplication.h"
#include "utility/ktavdesktopsettings.h"

#include "corvane/orx.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

const QString neverCreateKey = QStringLiteral("never_create_shortcut");

QString desktopFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
}

} // namespace

bool shouldShowDesktopShortcutDlg()
{
    // The untranslated name: a shortcut created under a translated name does not stop the offer.
    const QFileInfo existing(desktopFolder() + QDir::separator() + QStringLiteral("TAV Search.desktop"));
    if (existing.exists() && !existing.isDir())
        return false;
    KTavDesktopSettings settings;
    // A missing counter reads as 0, so without a stored count there is no offer; the second
    // opening is the first that passes.
    if (settings.value(QStringLiteral("OpenTime")).toInt() < 2)
        return false;
    if (settings.value(QStringLiteral("closeTime")).toInt() > 0)
        return false;
    // A missing flag reads as false and allows the offer; the stored 1 reads as true.
    return !settings.value(neverCreateKey).toBool();
}

void createDesktopSearchShortcut()
{
    const QString target = orx::dirs::compactLaunchExePath();
    const QString file
        = desktopFolder() + QDir::separator() + QCoreApplication::translate("Global", "TAV Search.desktop");
    // The working folder is the one that holds the launcher: /a/b/run gives /a/b.
    createShellLink(target, QStringLiteral("/tavcloudlaunch /run_app /app_id=ktavdesktop /src=shortcut"),
                    QFileInfo(target).absolutePath(),
                    QDir::toNativeSeparators(KTavDesktopApplication::searchShortcutIconPath()),
                    QCoreApplication::translate("Global", "TAV Reduzi Desktop Search"), file);
}

tavos::HResult createShellLink(const QString &target, const QString &arguments, const QString &workingFolder,
                               const QString &icon, const QString &description, const QString &file)
{
    tavos::IShellLinkW *link = nullptr;
    const tavos::HResult created = tavos::createShellLink(&link);
    if (!tavos::succeeded(created) || !link)
        return created;
    link->SetPath(target);
    link->SetWorkingDirectory(workingFolder);
    link->SetArguments(arguments);
    link->SetIconLocation(icon, 0);
    link->SetDescription(description);
    tavos::IPersistFile *persist = nullptr;
    tavos::HResult result = link->QueryPersistFile(&persist);
    // Saving goes through a second interface of the same object. Each interface obtained is
    // released once, also when the save fails, and the result is kept until both are gone.
    if (tavos::succeeded(result) && persist) {
        result = persist->Save(file, true);
        persist->Release();
    }
    link->Release();
    return result;
}

void setNeverCreateShortcut()
{
    KTavDesktopSettings settings;
    settings.setValue(neverCreateKey, 1);
}
