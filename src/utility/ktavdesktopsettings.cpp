#include "ktavdesktopsettings.h"

#include <corvane/kcoreapplication.h>
#include <tavos/privatefile.h>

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
    // The store holds the search history. Each write replaces the file with one of the same mode,
    // so a file made private before the first write stays private.
    tavos::makeFilePrivate(fileName());
    const KCoreApplication *app = coreApplication();
    beginGroup(app ? app->productVersion() : QString());
    beginGroup(QStringLiteral("plugins"));
    beginGroup(QStringLiteral("ktavdesktop"));
}
