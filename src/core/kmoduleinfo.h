#pragma once

#include <QString>

// The module file's full path, empty when it cannot be found.
QString modulePath();
// The module file's version as four dotted numbers, read from the file on every call;
// "0.0.0.0" when it cannot be read.
QString moduleFileVersion();
// The same for any file.
QString fileVersionText(const QString &path);
// Where the local search service's server library is recorded to live.
QString tarvoseekServerPath();
