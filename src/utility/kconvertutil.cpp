/*
 * Converts file times and UTF-8 byte strings to Qt's types, and text back.
 */
#include "kconvertutil.h"

namespace {

constexpr std::int64_t fileTimeUnitsPerSecond = 10000000;
constexpr std::int64_t secondsFrom1601To1970 = 11644473600;

} // namespace

QDateTime fileTimeToDateTime(std::int64_t fileTime)
{
    // The division drops fractions of a second: 116444736000000000 gives 11644473600 - 11644473600
    // = 0, the start of 1970.
    return QDateTime::fromSecsSinceEpoch(fileTime / fileTimeUnitsPerSecond - secondsFrom1601To1970, Qt::LocalTime);
}

QString utf8ToQString(const std::string &bytes)
{
    // The explicit length keeps zero bytes inside the string.
    return QString::fromUtf8(bytes.data(), int(bytes.size()));
}

std::string toUtf8StdString(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), size_t(bytes.size()));
}
