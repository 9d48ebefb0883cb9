#pragma once

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <string>

// A Windows file time (100 ns units since 1601) as a local date-time.
QDateTime fileTimeToDateTime(std::int64_t fileTime);
// Byte strings of the cloud service are UTF-8.
QString utf8ToQString(const std::string &bytes);
std::string toUtf8StdString(const QString &text);
