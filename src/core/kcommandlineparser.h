#pragma once

#include <QHash>
#include <QString>

// Finds the switches ("/key=value", "-key:value", "/key") of a command line split by the Windows
// rules. Keys are kept in lower case, values as written.
class KCommandLineParser
{
public:
    bool parse(const QString &text);
    QString value(const QString &key) const;

    static bool isSwitch(const QString &argument);
    void parseSwitch(const QString &argument);

private:
    QHash<QString, QString> switches;
};
