/*
 * Splits a command line and keeps its switches in a hash that value() later reads; other arguments
 * are passed over.
 */
#include "core/kcommandlineparser.h"

#include "tavos/commandline.h"

bool KCommandLineParser::parse(const QString &text)
{
    if (text.isEmpty())
        return false;
    const QStringList arguments = tavos::splitCommandLine(text);
    if (arguments.isEmpty())
        return false;
    for (const QString &argument : arguments) {
        if (isSwitch(argument))
            parseSwitch(argument);
    }
    return true;
}

QString KCommandLineParser::value(const QString &key) const
{
    return switches.value(key.toLower());
}

bool KCommandLineParser::isSwitch(const QString &argument)
{
    return argument.size() >= 2 && (argument.at(0) == QLatin1Char('/') || argument.at(0) == QLatin1Char('-'));
}

void KCommandLineParser::parseSwitch(const QString &argument)
{
    QString key;
    QString value;
    // Up to three characters are taken whole as the key: "/a=" stores "a=" with no value, while
    // "/a=b" stores "a" and "b".
    if (argument.size() > 3) {
        int separator = argument.indexOf(QLatin1Char('='));
        // An equals sign wins over an earlier colon: "/a:b=c" gives the key "a:b".
        if (separator < 0)
            separator = argument.indexOf(QLatin1Char(':'));
        if (separator >= 0) {
            key = argument.mid(1, separator - 1);
            value = argument.mid(separator + 1);
        } else {
            key = argument.mid(1);
        }
    } else {
        key = argument.mid(1);
    }
    // A repeated switch replaces the earlier value.
    switches.insert(key.toLower(), value);
}
