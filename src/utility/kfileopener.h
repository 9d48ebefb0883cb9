#pragma once

#include <QString>

// The two file actions of the result list.

// Opens the file with the suite's program for its suffix, else with the desktop's default
// application. A missing file is reported to the user and gives false; true means an opening was
// started, not that it succeeded.
bool openLocalFile(const QString &filePath);
// Shows the file selected in the file manager; returns at once.
void showInExplorer(const QString &nativeFilePath);
