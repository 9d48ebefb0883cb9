#pragma once

#include <QSettings>

// The module's preferences and counters in the user's native settings store, already inside the
// module's group <product version>/plugins/ktavdesktop. Build one on the stack per read or write.
class KTavDesktopSettings : public QSettings
{
public:
    KTavDesktopSettings();
};
