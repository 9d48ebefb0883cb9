/*
 * Writes debug text as UTF-8 to standard error or to the file that TAV_DEBUG_OUTPUT names, and
 * drops it when the variable is unset or empty. Once routed here, the toolkit's messages are
 * formatted by toolkitMessage and take the same path.
 */
#include "tavos/debugoutput.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtGlobal>

#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace tavos {

void outputDebugString(const char16_t *text)
{
    if (!text)
        return;
    // Read once, at the first call with text; later changes to the environment have no effect.
    static const QByteArray target = qgetenv("TAV_DEBUG_OUTPUT");
    if (target.isEmpty())
        return;
    const QByteArray line = QString::fromUtf16(text).toUtf8();
    static std::mutex lock;
    std::lock_guard<std::mutex> guard(lock);
    if (target == "-" || target == "stderr") {
        std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
        std::fflush(stderr);
        return;
    }
    // One write per line with O_APPEND, so lines of several processes never interleave.
    const int fd = ::open(target.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    const ssize_t written = ::write(fd, line.constData(), size_t(line.size()));
    (void)written;
    ::close(fd);
}

namespace {

void toolkitMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    const QString line = qFormatLogMessage(type, context, message) + QLatin1Char('\n');
    // utf16() ends the text with a null, which is needed because no length is passed.
    outputDebugString(reinterpret_cast<const char16_t *>(line.utf16()));
    // The toolkit aborts the process after a fatal message, so its text goes to standard error
    // whatever the target is.
    if (type == QtFatalMsg) {
        const QByteArray text = line.toLocal8Bit();
        std::fwrite(text.constData(), 1, size_t(text.size()), stderr);
        std::fflush(stderr);
    }
}

} // namespace

void routeToolkitMessagesToDebugOutput()
{
    qInstallMessageHandler(toolkitMessage);
}

} // namespace tavos
