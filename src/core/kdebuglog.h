#pragma once

#include <QString>
#include <QVector>

#include <cstddef>
#include <type_traits>

// The debug log: one line per call to the debugger output, "[KTAVDESKTOP]function(line)," then the
// message. The format is a literal of the caller's; arguments are typed, so no text from outside is
// ever read as a format and a missing argument prints its conversion as written.
class KDebugArgument
{
public:
    template<typename T, typename = std::enable_if_t<std::is_integral_v<T>>>
    KDebugArgument(T value)
        : kind(Integer)
        , integer(static_cast<long long>(value))
    {
    }
    KDebugArgument(double value)
        : kind(Real)
        , real(value)
    {
    }
    KDebugArgument(const QString &value)
        : kind(Text)
        , text(value)
    {
    }
    KDebugArgument(const char16_t *value)
        : kind(Text)
        , text(value ? QString::fromUtf16(value) : QString())
    {
    }
    KDebugArgument(const char *value)
        : kind(Text)
        , text(QString::fromUtf8(value))
    {
    }

    QString toText(QChar conversion) const;

private:
    enum Kind { Integer, Real, Text } kind;
    long long integer = 0;
    double real = 0;
    QString text;
};

// Longest line, in UTF-16 units, terminating NUL included.
constexpr int debugLogBufferSize = 5120;

QString formatDebugMessage(const char16_t *format, const QVector<KDebugArgument> &arguments);
// Builds the whole line as it is sent, cut to fit the buffer; exposed for tests.
QString composeDebugLine(const QString &function, int line, const QString &message);
void writeDebugLine(const QString &function, int line, const QString &message);
// The class and method of a compiler's pretty function name.
QString qualifiedFunctionName(const char *prettyFunction);

template<std::size_t N, typename... Args>
void debugLog(const QString &function, int line, const char16_t (&format)[N], const Args &...args)
{
    writeDebugLine(function, line, formatDebugMessage(format, QVector<KDebugArgument> {KDebugArgument(args)...}));
}

// KTAV_DEBUG_LOG(u"format", arguments...): the caller's function and line are added.
#define KTAV_DEBUG_LOG(...) debugLog(qualifiedFunctionName(__PRETTY_FUNCTION__), __LINE__, __VA_ARGS__)
