/*
 * Trims the process's working set repeatedly, from a single-shot timer that its own handler
 * restarts. The interval is read from the settings once, at construction, so a changed setting
 * needs a new object to take effect.
 */
#include "kworkingsetsizehelper.h"
#include "ktavdesktopsettings.h"

#include <corvane/kxloggerlite.h>
#include <tavos/memory.h>

#include <limits>

namespace {

constexpr int defaultIntervalSeconds = 1800;

int intervalMilliseconds()
{
    KTavDesktopSettings settings;
    settings.beginGroup(QStringLiteral("Application Settings"));
    qint64 seconds = settings.value(QStringLiteral("WorkingSetInterval"), defaultIntervalSeconds).toLongLong();
    // Zero or less would trim without pause and flood the log; too large a value would wrap.
    if (seconds <= 0)
        seconds = defaultIntervalSeconds;
    // Computed in 64 bits, then capped: 1800 gives 1800000, while 3000000 would give 3000000000
    // and becomes 2147483647.
    return int(qMin<qint64>(seconds * 1000, std::numeric_limits<int>::max()));
}

} // namespace

KWorkingSetSizeHelper::KWorkingSetSizeHelper(QObject *parent)
    : QObject(parent)
{
    timer.setSingleShot(true);
    timer.setInterval(intervalMilliseconds());
    connect(&timer, &QTimer::timeout, this, &KWorkingSetSizeHelper::onTimeout);
    timer.start();
}

void KWorkingSetSizeHelper::onTimeout()
{
    KxLoggerLite::writeInfo(QStringLiteral("ktavdesktop"),
                            QStringLiteral("KWorkingSetSizeHelper::arrangeProcessMemory"));
    tavos::trimWorkingSet();
    // Started again only after the trim, so the time a trim takes is added to the interval.
    timer.start();
}
