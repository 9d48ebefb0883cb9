/*
 * Opens the suite's plugin settings, reading INI text as UTF-8.
 */
#include "corvane/kpluginssettings.h"

KPluginsSettings::KPluginsSettings(QSettings::Scope scope)
    : QSettings(QSettings::NativeFormat, scope, QStringLiteral("Harlwick"), QStringLiteral("plugins"))
{
    setIniCodec("UTF-8");
}
