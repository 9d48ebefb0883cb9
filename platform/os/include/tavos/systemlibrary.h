#pragma once

#include <QString>

namespace tavos {

enum : unsigned { ErrorCallNotImplemented = 120 };

// The folders of the system's own libraries. Each returns false and sets the error code when the
// folder is not available; the 32-bit folder is not implemented on a system without one.
bool systemWow64Directory(QString *path, unsigned *error);
bool systemDirectory(QString *path, unsigned *error);
// Points the system folder at another place (tests use fixtures); empty restores the default.
void setSystemDirectorySeam(const QString &path);

} // namespace tavos
