/*
 * Appends one time-stamped, tab-separated line per call to log.txt through the shared line writer.
 */
#include "corvane/kxloggerlite.h"
#include "internal.h"

#include <QDateTime>

void KxLoggerLite::writeInfo(const QString &tag, const QString &text)
{
    // One line per call: breaks and tabs inside the texts are written as escapes.
    auto escaped = [](QString value) {
        // Backslashes go first, or the ones added by the later steps would be doubled.
        value.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
        value.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
        value.replace(QLatin1Char('\r'), QStringLiteral("\\r"));
        value.replace(QLatin1Char('\t'), QStringLiteral("\\t"));
        return value;
    };
    const QString line = QDateTime::currentDateTime().toString(Qt::ISODateWithMs) + QLatin1Char('\t') + escaped(tag)
        + QLatin1Char('\t') + escaped(text);
    corvane::internal::appendLine(QStringLiteral("log.txt"), line.toUtf8());
}
