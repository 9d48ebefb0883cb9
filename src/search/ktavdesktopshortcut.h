#pragma once

#include <QString>

#include "tavos/shelllink.h"

// The desktop shortcut "TAV Search.desktop", a launcher of the desktop that starts the search through
// the compact launcher, and whether the daily offer to create it is due.

// Due when no shortcut file is on the Desktop, the page was opened at least twice today, the offer
// was not made today and the user has not declined for good.
bool shouldShowDesktopShortcutDlg();
// Writes the shortcut on the Desktop, replacing one of that name; failures are not reported.
void createDesktopSearchShortcut();
// Writes a shell link at file; the result of the last step (the save, or the failed query).
tavos::HResult createShellLink(const QString &target, const QString &arguments, const QString &workingFolder,
                               const QString &icon, const QString &description, const QString &file);
// The user's "No more prompts".
void setNeverCreateShortcut();
