#pragma once

#include <QSettings>

// The suite's shared plug-in settings, in the native format.
class KPluginsSettings : public QSettings
{
public:
    explicit KPluginsSettings(QSettings::Scope scope = QSettings::UserScope);
};
