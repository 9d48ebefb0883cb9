/*
 * Maps file suffixes to the suite's program names and gives paths the platform's separators.
 */
#include "corvane/corvane.h"

#include <QDir>
#include <QHash>

namespace corvane {

QString getAppNameBySuffix(const QString &suffix)
{
    // Filled once on the first call, then only read.
    static const QHash<QString, QString> programs = [] {
        QHash<QString, QString> table;
        const auto add = [&table](const QString &program, std::initializer_list<const char *> suffixes) {
            for (const char *s : suffixes)
                table.insert(QLatin1String(s), program);
        };
        add(QStringLiteral("tavwriter"), {"doc", "docx", "docm", "dot", "dotx", "dotm", "rtf", "odt"});
        add(QStringLiteral("tavsheet"), {"xls", "xlsx", "xlsm", "xlt", "xltx", "xltm", "csv", "ods"});
        add(QStringLiteral("tavslides"), {"ppt", "pptx", "pptm", "pps", "ppsx", "pot", "potx", "odp"});
        add(QStringLiteral("tavpdf"), {"pdf"});
        return table;
    }();
    // The keys are lower case and hold no dot: "DOCX" finds tavwriter, while ".docx" or an unknown
    // suffix gives a null string.
    return programs.value(suffix.toLower());
}

void toNativeSeparators(QString &path)
{
    path = QDir::toNativeSeparators(path);
}

} // namespace corvane
