#pragma once

#include <QString>

namespace corvane {

// The suite's program for files of a suffix (without the dot, any case); empty when the suite
// handles no such files.
QString getAppNameBySuffix(const QString &suffix);
// Turns the path's separators into the system's own, in place.
void toNativeSeparators(QString &path);

} // namespace corvane
