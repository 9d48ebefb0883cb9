#include "tavos/shell.h"
#include "tavos/module.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace tavos {

namespace {

QString shellOpenProgram()
{
    const QByteArray configured = qgetenv("TAV_SHELL_OPEN");
    return configured.isEmpty() ? QStringLiteral("xdg-open") : QFile::decodeName(configured);
}

void openFolderOf(const QString &path)
{
    shellOpen(QFileInfo(path).absolutePath());
}

// The watcher beside this library, which runs the opener and reports its failure to the user.
QString openerWatcher()
{
    static const QString path = [] {
        static const int anchor = 0;
        const QString library = modulePathByAddress(&anchor);
        if (library.isEmpty())
            return QString();
        const QFileInfo watcher(QFileInfo(library).absolutePath() + QStringLiteral("/tavshellopen"));
        return watcher.isFile() && watcher.isExecutable() ? watcher.absoluteFilePath() : QString();
    }();
    return path;
}

bool programAvailable(const QString &program)
{
    if (!program.contains(QLatin1Char('/')))
        return !QStandardPaths::findExecutable(program).isEmpty();
    const QFileInfo file(program);
    return file.isFile() && file.isExecutable();
}

} // namespace

QString fromWindowsPath(const QString &path)
{
    QString converted = path;
    converted.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return converted;
}

bool pathFileExists(const QString &path)
{
    // A "\" may also be part of a file name here: the path as written comes first.
    return !path.isEmpty() && (QFileInfo::exists(path) || QFileInfo::exists(fromWindowsPath(path)));
}

bool startDetachedProcess(const QString &program, const QStringList &arguments)
{
    if (program.isEmpty())
        return false;
    QProcess process;
    const bool windowsForm = program.contains(QLatin1Char('\\')) && !QFileInfo::exists(program);
    process.setProgram(windowsForm ? fromWindowsPath(program) : program);
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    return process.startDetached();
}

bool shellOpen(const QString &path)
{
    if (path.isEmpty())
        return false;
    // The opener would take a leading dash for one of its options.
    const QString argument = path.startsWith(QLatin1Char('-')) ? QFileInfo(path).absoluteFilePath() : path;
    const QString opener = shellOpenProgram();
    const QString watcher = openerWatcher();
    if (watcher.isEmpty())
        return startDetachedProcess(opener, {argument});
    // The shell tells the user itself when nothing opens the path: the watcher waits for the
    // opener, so the caller does not.
    return startDetachedProcess(watcher, {opener, argument}) && programAvailable(opener);
}

void showInFileManager(const QString &path)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !QCoreApplication::instance()) {
        openFolderOf(absolute);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    // A file URL carries any character of the path, percent-encoded.
    call << QStringList {QUrl::fromLocalFile(absolute).toString(QUrl::FullyEncoded)} << QString();
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), QCoreApplication::instance());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [absolute](QDBusPendingCallWatcher *self) {
        if (self->isError())
            openFolderOf(absolute);
        self->deleteLater();
    });
}

} // namespace tavos
