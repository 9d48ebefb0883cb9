#pragma once

#include <QString>

// The suite's diagnostic log: one line per call.
class KxLoggerLite
{
public:
    static void writeInfo(const QString &tag, const QString &text);
};
