/*
 * Turns a printf-style format and typed arguments into one bounded line for the debugger output.
 * formatDebugMessage() expands the message first; writeDebugLine() then has composeDebugLine() add
 * the prefix and cut the result before it is copied into a zeroed buffer.
 */
#include "core/kdebuglog.h"

#include "tavos/debugoutput.h"

#include <vector>

QString KDebugArgument::toText(QChar conversion) const
{
    // The argument's own kind decides, not the conversion letter: a Real under %d still prints six
    // decimals.
    switch (kind) {
    case Integer:
        if (conversion == QLatin1Char('x'))
            return QString::number(integer, 16);
        if (conversion == QLatin1Char('X'))
            return QString::number(integer, 16).toUpper();
        return QString::number(integer);
    case Real:
        return QString::number(real, 'f', 6);
    case Text:
        return text;
    }
    return {};
}

QString formatDebugMessage(const char16_t *format, const QVector<KDebugArgument> &arguments)
{
    const QString pattern = QString::fromUtf16(format);
    QString out;
    int next = 0;
    for (int i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        // A percent sign that ends the format is plain text.
        if (c != QLatin1Char('%') || i + 1 >= pattern.size()) {
            out += c;
            continue;
        }
        if (pattern.at(i + 1) == QLatin1Char('%')) {
            out += QLatin1Char('%');
            ++i;
            continue;
        }
        // A conversion: flags, width, precision and length letters are read past.
        int end = i + 1;
        while (end < pattern.size() && QStringLiteral("-+ #0123456789.lhzjtLwI").contains(pattern.at(end)))
            ++end;
        // An unknown letter ends the attempt and is then read as ordinary text: "%5q" copies "%5",
        // and the next round copies "q".
        if (end >= pattern.size() || !QStringLiteral("sSdiuxXcfgeEp").contains(pattern.at(end))) {
            out += pattern.mid(i, end - i);
            i = end - 1;
            continue;
        }
        // Arguments are used up in order; surplus ones are dropped.
        if (next < arguments.size())
            out += arguments.at(next++).toText(pattern.at(end));
        else
            out += pattern.mid(i, end - i + 1);
        i = end;
    }
    return out;
}

QString composeDebugLine(const QString &function, int line, const QString &message)
{
    QString text = QStringLiteral("[KTAVDESKTOP]") + function + QLatin1Char('(') + QString::number(line)
        + QStringLiteral("),") + message;
    // The buffer holds 5120 units with the NUL; the line feed only fits a shorter line.
    if (text.size() > debugLogBufferSize - 1)
        text.truncate(debugLogBufferSize - 1);
    // 5118 units still take the line feed and reach 5119; a line of 5119 goes without.
    if (text.size() <= debugLogBufferSize - 2)
        text += QLatin1Char('\n');
    return text;
}

void writeDebugLine(const QString &function, int line, const QString &message)
{
    const QString text = composeDebugLine(function, line, message);
    // At most 5119 units are copied in, so the last zero always terminates the text.
    std::vector<char16_t> buffer(debugLogBufferSize, u'\0');
    std::copy_n(reinterpret_cast<const char16_t *>(text.utf16()), text.size(), buffer.begin());
    tavos::outputDebugString(buffer.data());
}

QString qualifiedFunctionName(const char *prettyFunction)
{
    QString name = QString::fromUtf8(prettyFunction);
    // Parameters go first, because their spaces would mislead the search for the last one: "int
    // *A::b(int c)" becomes "*A::b", then "A::b".
    const int parameters = name.indexOf(QLatin1Char('('));
    if (parameters >= 0)
        name.truncate(parameters);
    const int space = name.lastIndexOf(QLatin1Char(' '));
    if (space >= 0)
        name = name.mid(space + 1);
    while (name.startsWith(QLatin1Char('*')) || name.startsWith(QLatin1Char('&')))
        name.remove(0, 1);
    return name;
}
