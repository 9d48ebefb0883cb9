/*
 * Works out the interface language and formats dates by it, while localised files are looked up
 * under the language the caller passes. A process-wide override, when not empty, wins over the
 * system's locale in language(), and so reaches getDateTimeString() too, which asks on every call.
 */
#include "corvane/i18n.h"

#include <QFileInfo>
#include <QLocale>

namespace orx::i18n {

namespace {

QString &languageOverride()
{
    static QString value;
    return value;
}

} // namespace

QString language(int format, bool uiLanguage)
{
    // A copy, so the separator change below leaves the stored override as it was.
    QString name = languageOverride();
    if (name.isEmpty()) {
        const QLocale system = QLocale::system();
        const QStringList languages = uiLanguage ? system.uiLanguages() : QStringList();
        // Going through QLocale reduces a longer tag to language and country: "zh-Hans-CN" becomes
        // "zh_CN".
        name = languages.isEmpty() ? system.name() : QLocale(languages.first()).name();
        // The C locale reads as the suite's own language.
        if (name.isEmpty() || name == QLatin1String("C"))
            name = QStringLiteral("en_US");
    }
    if (format == 0)
        name.replace(QLatin1Char('_'), QLatin1Char('-'));
    else
        name.replace(QLatin1Char('-'), QLatin1Char('_'));
    return name;
}

void setLanguageSeam(const QString &value)
{
    languageOverride() = value;
}

QStringList getFilePaths(const QString &folder, const QString &fileName, const QString &language)
{
    QStringList found;
    QStringList subfolders;
    // A separator or dot name would lead out of the language's own subfolder, so such a value gets
    // only "default".
    if (!language.isEmpty() && !language.contains(QLatin1Char('/')) && !language.contains(QLatin1Char('\\'))
        && language != QLatin1String(".") && language != QLatin1String(".."))
        subfolders << language;
    subfolders << QStringLiteral("default");
    for (const QString &subfolder : qAsConst(subfolders)) {
        const QString candidate = folder + QLatin1Char('/') + subfolder + QLatin1Char('/') + fileName;
        if (QFileInfo(candidate).isFile())
            found << candidate;
    }
    return found;
}

QString getDateTimeString(const QDateTime &dateTime, int format)
{
    Q_UNUSED(format);
    const QLocale locale(language(1, true));
    QString pattern = locale.dateFormat(QLocale::ShortFormat);
    // Without this check "yyyy" would double to eight letters; "d/M/yy" becomes "d/M/yyyy".
    if (!pattern.contains(QLatin1String("yyyy")))
        pattern.replace(QLatin1String("yy"), QLatin1String("yyyy"));
    return locale.toString(dateTime, pattern + QStringLiteral(" HH:mm"));
}

} // namespace orx::i18n
