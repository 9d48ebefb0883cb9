#include "corvane/orx.h"
#include "internal.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QUrl>

#include "tavos/module.h"
#include "tavos/privatefile.h"
#include "tavos/shell.h"

#include <fcntl.h>
#include <unistd.h>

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

void appendLine(const QString &fileName, const QByteArray &line)
{
    const QString dir = orx::dirs::harlwickHome();
    if (dir.isEmpty())
        return;
    const int fd = tavos::openPrivateFile(dir + QLatin1Char('/') + fileName, O_WRONLY | O_APPEND);
    if (fd < 0)
        return;
    const QByteArray terminated = line + '\n';
    const ssize_t written = ::write(fd, terminated.constData(), size_t(terminated.size()));
    (void)written;
    ::close(fd);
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
