#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace orx::i18n {

// The user-interface language: format 1 gives "zh_CN", format 0 "zh-CN". With uiLanguage the
// language the user reads (LANGUAGE, LC_ALL, LC_MESSAGES, LANG), else the system's locale.
QString language(int format = 1, bool uiLanguage = true);
// Fixes the language for tests ("zh_CN"); empty restores the user's.
void setLanguageSeam(const QString &language);

// The existing files of a localised resource, best first: <folder>/<language>/<fileName>, then
// <folder>/default/<fileName>. Empty when neither exists.
QStringList getFilePaths(const QString &folder, const QString &fileName, const QString &language);

// A date and time as the interface language writes it; format 0 is the short date with a
// four-digit year and the 24-hour time.
QString getDateTimeString(const QDateTime &dateTime, int format = 0);

} // namespace orx::i18n
