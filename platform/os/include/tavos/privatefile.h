#pragma once

#include <QString>

namespace tavos {

// Makes a file of the user private to the user (0600): created empty, with its folder, when
// missing; group and other access taken away when present. Writers that replace a file keep the
// mode of the one they replace. False when the file cannot be made or changed.
bool makeFilePrivate(const QString &path);
// Opens the file at path with the given flags and O_CREAT, creating it private to the user (0600)
// and making its folder where the folder is missing: the descriptor, or -1.
int openPrivateFile(const QString &path, int flags);

} // namespace tavos
