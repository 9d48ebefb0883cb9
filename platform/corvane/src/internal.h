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
// Appends one line to a file of the suite's data folder, in one write.
void appendLine(const QString &fileName, const QByteArray &line);

} // namespace corvane::internal
