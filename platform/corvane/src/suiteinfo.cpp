#include "corvane/orx.h"

#include <QSettings>

namespace {

// The suite's own record in the user's registry.
QString registryValue(const QString &name)
{
    QSettings registry(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Harlwick"),
                       QStringLiteral("Reduzi"));
    registry.setIniCodec("UTF-8");
    registry.beginGroup(QStringLiteral("6.0"));
    registry.beginGroup(QStringLiteral("Common"));
    return registry.value(name, QString()).toString();
}

} // namespace

namespace orx {

namespace info {

QString version()
{
    return QStringLiteral(CORVANE_SUITE_VERSION);
}

} // namespace info

namespace product {

QString distribNumber()
{
    return registryValue(QStringLiteral("DistribNumber")).trimmed();
}

} // namespace product

namespace auth {

int defaultAuthTypeId()
{
    // The free edition.
    return 1;
}

} // namespace auth

} // namespace orx
