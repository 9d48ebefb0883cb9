/*
 * Appends each event as one compact JSON object, with its UTC time, name and parameters, to
 * telemetry.jsonl through the shared line writer.
 */
#include "corvane/kdcinfoc.h"
#include "internal.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>

KDcInfoC *KDcInfoC::instance()
{
    static KDcInfoC client;
    // Null before orx::init and again after orx::clear, so callers have to test the result each
    // time they ask for it.
    return corvane::internal::runtime().initialized ? &client : nullptr;
}

void KDcInfoC::postGeneralEvent(const QString &eventName, const QHash<QString, QString> &params, int category,
                                int level, KDcProbability probability, bool immediate)
{
    Q_UNUSED(category);
    Q_UNUSED(level);
    Q_UNUSED(probability);
    Q_UNUSED(immediate);
    QJsonObject values;
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        values.insert(it.key(), it.value());
    QJsonObject event;
    event.insert(QStringLiteral("time"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
    event.insert(QStringLiteral("event"), eventName);
    event.insert(QStringLiteral("params"), values);
    corvane::internal::appendLine(QStringLiteral("telemetry.jsonl"),
                                  QJsonDocument(event).toJson(QJsonDocument::Compact));
}
