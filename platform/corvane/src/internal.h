#pragma once

#include <QString>

namespace corvane::internal {

struct Runtime
{
    bool initialized = false;
    QString organization;
    QString product;
    QString version;
    QString appName;
};

Runtime &runtime();
// The folder that holds the base library itself: the suite's program folder.
QString libraryFolder();
// Appends one line to a file of the suite's data folder, in one write, soon after the call returns:
// the lines of a process reach their files in the order appended.
void appendLine(const QString &fileName, const QByteArray &line);

} // namespace corvane::internal
