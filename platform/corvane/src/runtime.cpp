#include "corvane/orx.h"
#include "internal.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QUrl>

#include "tavos/module.h"
#include "tavos/preload.h"
#include "tavos/privatefile.h"
#include "tavos/process.h"
#include "tavos/shell.h"

#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>
#include <utility>

namespace corvane::internal {

Runtime &runtime()
{
    static Runtime value;
    return value;
}

QString libraryFolder()
{
    static int anchor;
    return QFileInfo(tavos::modulePathByAddress(&anchor)).absolutePath();
}

namespace {

void writeLine(const QString &path, const QByteArray &line)
{
    const int fd = tavos::openPrivateFile(path, O_WRONLY | O_APPEND);
    if (fd < 0)
        return;
    const QByteArray terminated = line + '\n';
    const ssize_t written = ::write(fd, terminated.constData(), size_t(terminated.size()));
    (void)written;
    ::close(fd);
}

// Writes the lines to their files in the order appended, in the background: the first line of a
// file makes the file and its folder, which on a busy disk takes some tenths of a millisecond that
// the window's thread does not wait for. Ending the process through exit() or
// tavos::terminateCurrentProcess waits for the lines still queued; after exit() has, each line is
// written where it is appended.
class LineWriter
{
public:
    static LineWriter &instance()
    {
        // Never destroyed: destructors that run as the process ends may still append.
        static auto *writer = new LineWriter;
        return *writer;
    }

    void append(QString path, QByteArray line)
    {
        std::unique_lock<std::mutex> lock(mutex);
        if (ending) {
            lock.unlock();
            writeLine(path, line);
            return;
        }
        queue.emplace_back(std::move(path), std::move(line));
        if (!endingRegistered) {
            endingRegistered = true;
            std::atexit([] { instance().end(); });
            tavos::runBeforeTermination([] { instance().flush(); });
        }
        if (!writing) {
            writing = true;
            tavos::runInBackground([this] { write(); });
        }
    }

    void flush()
    {
        std::unique_lock<std::mutex> lock(mutex);
        waitUntilWritten(lock);
    }

    void setSeam(std::function<void()> function)
    {
        const std::lock_guard<std::mutex> lock(mutex);
        seam = std::move(function);
    }

private:
    void waitUntilWritten(std::unique_lock<std::mutex> &lock)
    {
        idle.wait(lock, [this] { return !writing; });
    }

    void end()
    {
        std::unique_lock<std::mutex> lock(mutex);
        waitUntilWritten(lock);
        ending = true;
    }

    // Writes until the queue is empty, lines appended meanwhile included.
    void write()
    {
        std::unique_lock<std::mutex> lock(mutex);
        while (!queue.empty()) {
            std::deque<std::pair<QString, QByteArray>> lines;
            lines.swap(queue);
            const std::function<void()> beforeEach = seam;
            lock.unlock();
            for (const auto &[path, line] : lines) {
                if (beforeEach)
                    beforeEach();
                writeLine(path, line);
            }
            lock.lock();
        }
        writing = false;
        idle.notify_all();
    }

    std::mutex mutex;
    std::condition_variable idle;
    std::deque<std::pair<QString, QByteArray>> queue;
    std::function<void()> seam;
    bool endingRegistered = false;
    // A write is handed to the background or running; it takes every line appended until it ends.
    bool writing = false;
    bool ending = false;
};

} // namespace

void appendLine(const QString &fileName, const QByteArray &line)
{
    const QString dir = orx::dirs::harlwickHome();
    if (!dir.isEmpty())
        LineWriter::instance().append(dir + QLatin1Char('/') + fileName, line);
}

} // namespace corvane::internal

namespace orx {

bool init(const QString &organization, const QString &product, const QString &version, const QString &appName)
{
    auto &rt = corvane::internal::runtime();
    rt.initialized = true;
    rt.organization = organization;
    rt.product = product;
    rt.version = version;
    rt.appName = appName;
    // The suite's fonts are installed on its home system; here a configuration beside the library
    // maps them to look-alikes. It must be in place before the first font is looked up.
    const QString fontConfig = corvane::internal::libraryFolder() + QStringLiteral("/fonts/fonts.conf");
    if (qEnvironmentVariableIsEmpty("FONTCONFIG_FILE") && QFileInfo::exists(fontConfig))
        qputenv("FONTCONFIG_FILE", QFile::encodeName(fontConfig));
    QCoreApplication::setOrganizationName(organization);
    QCoreApplication::setApplicationName(appName);
    QCoreApplication::setApplicationVersion(version);
    return true;
}

void clear()
{
    corvane::internal::runtime().initialized = false;
}

void flushLines()
{
    corvane::internal::LineWriter::instance().flush();
}

void setLineWriteSeam(std::function<void()> seam)
{
    corvane::internal::LineWriter::instance().setSeam(std::move(seam));
}

QString getPluginPath(const QString &pluginName)
{
    return corvane::internal::libraryFolder() + QStringLiteral("/plugins/") + pluginName;
}

namespace dirs {

namespace {

QString &frameworksSeam()
{
    static QString path;
    return path;
}

QString &launchExeSeam()
{
    static QString path;
    return path;
}

} // namespace

void setFrameworksSeam(const QString &path)
{
    frameworksSeam() = path;
}

void setLaunchExeSeam(const QString &path)
{
    launchExeSeam() = path;
}

QString compactLaunchExePath()
{
    return corvane::internal::libraryFolder() + QStringLiteral("/tavhost");
}

QString launchExePath()
{
    if (!launchExeSeam().isEmpty())
        return launchExeSeam();
    return corvane::internal::libraryFolder() + QStringLiteral("/tavhost");
}

QString frameworks()
{
    if (!frameworksSeam().isEmpty())
        return frameworksSeam();
    return corvane::internal::libraryFolder();
}

QString harlwickHome()
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return data.isEmpty() ? QString() : data + QStringLiteral("/Harlwick");
}

} // namespace dirs

namespace product {

QString serverUrl(const QString &key)
{
    if (key == QLatin1String("FeedBackHelpURL"))
        return QStringLiteral("https://help.harlwick.example/reduzi/feedback");
    return {};
}

bool isSupported(const QString &feature)
{
    if (feature.isEmpty())
        return false;
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Harlwick"),
                       QStringLiteral("Reduzi"));
    return settings.value(QStringLiteral("Features/") + feature, false).toBool();
}

} // namespace product

bool gotoUri(const QString &uri)
{
    const QUrl url(uri, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty())
        return false;
    return tavos::shellOpen(url.toString());
}

} // namespace orx
