#pragma once

// What the module has written to the telemetry file, for tests that check its events.

#include "corvane/orx.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QStringList>

inline QString telemetryPath()
{
    return orx::dirs::harlwickHome() + QStringLiteral("/telemetry.jsonl");
}

// Empties the telemetry file, once the lines still on their way have reached it.
inline void clearTelemetry()
{
    orx::flushLines();
    QFile::remove(telemetryPath());
}

// Every line of the telemetry file so far, in the order written; a line that is not JSON reads as
// an empty object.
inline QList<QJsonObject> telemetryEvents()
{
    orx::flushLines();
    QFile file(telemetryPath());
    QList<QJsonObject> events;
    if (file.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : file.readAll().split('\n')) {
            if (!line.isEmpty())
                events << QJsonDocument::fromJson(line).object();
        }
    }
    return events;
}

// The params of the events of one name.
inline QList<QJsonObject> telemetryParams(const QString &event)
{
    QList<QJsonObject> params;
    const QList<QJsonObject> events = telemetryEvents();
    for (const QJsonObject &line : events) {
        if (line.value(QStringLiteral("event")).toString() == event)
            params << line.value(QStringLiteral("params")).toObject();
    }
    return params;
}

// One param's value in each event of one name; empty where an event lacks it.
inline QStringList telemetryParamValues(const QString &event, const QString &key)
{
    QStringList values;
    const QList<QJsonObject> params = telemetryParams(event);
    for (const QJsonObject &param : params)
        values << param.value(key).toString();
    return values;
}
