#include "ktavdesktopsettings.h"

#include <corvane/kcoreapplication.h>

namespace {

const KCoreApplication *coreApplication()
{
    return qobject_cast<const KCoreApplication *>(QCoreApplication::instance());
}

QString productName()
{
    const KCoreApplication *app = coreApplication();
    return app ? app->productName() : QString();
}

} // namespace

KTavDesktopSettings::KTavDesktopSettings()
    : QSettings(QSettings::NativeFormat, QSettings::UserScope, QCoreApplication::organizationName(), productName())
{
    setIniCodec("UTF-8");
    const KCoreApplication *app = coreApplication();
    beginGroup(app ? app->productVersion() : QString());
    beginGroup(QStringLiteral("plugins"));
    beginGroup(QStringLiteral("ktavdesktop"));
}
