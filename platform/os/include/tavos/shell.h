#pragma once

#include <QString>
#include <QStringList>

namespace tavos {

// Windows paths may mix "/" and "\"; the system takes both as separators. These turn such a path
// into the form the file system here understands.
QString fromWindowsPath(const QString &path);
// Whether a file or folder exists at the path as written or with "\" read as a separator.
bool pathFileExists(const QString &path);

// Starts the program on its own with an argument vector, never through a shell, so that every
// argument reaches the program unchanged. The program path may use either separator; a bare name
// is looked up in PATH. False when the program could not be started.
bool startDetachedProcess(const QString &program, const QStringList &arguments);

// Opens the file or folder with the desktop's default application ("xdg-open", or the program
// that TAV_SHELL_OPEN names). False when that program could not be started. When it is missing or
// fails, the user is shown a message with the path, as the shell itself does; the caller is not
// held up either way.
bool shellOpen(const QString &path);

// Shows the file selected in the desktop's file manager (org.freedesktop.FileManager1), else opens
// its folder through shellOpen. Returns at once; the answer is awaited on the event loop.
void showInFileManager(const QString &path);

} // namespace tavos
