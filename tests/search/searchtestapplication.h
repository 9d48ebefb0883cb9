/*
 * Gives the search tests an application object whose client factory hands out recording clients,
 * so that code under test runs without a real search service. Tests reach the application through
 * searchApp() and the latest client through its pointer, then emit that client's signals to play
 * the service's part. SEARCH_TEST_MAIN builds the matching main function; searchApp() casts
 * without a check and so depends on it.
 */
#pragma once

#include "core/ktavdesktopapplication.h"

#include "../common/telemetryreader.h"
#include "corvane/orx.h"
#include "recordingsearchclient.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QStringList>
#include <QtTest>

// A search client that answers nothing by itself: tests say whether it is connected.
using IdleSearchClient = RecordingSearchClient;

// The module's application object with the client library replaced by idle clients.
class SearchTestApplication : public KTavDesktopApplication
{
public:
    using KTavDesktopApplication::KTavDesktopApplication;
    // Each call makes a new client and overwrites the pointer, so client refers to the latest one.
    // The int argument is ignored.
    KTarvoseekHelper *tarvoseekHelper(QObject *owner, int) override
    {
        client = new IdleSearchClient(owner);
        return client;
    }
    // Null until the first request. It is a plain pointer and does not keep the client alive.
    IdleSearchClient *client = nullptr; // the proxy's
};

inline SearchTestApplication *searchApp()
{
    return static_cast<SearchTestApplication *>(QCoreApplication::instance());
}

// The "action" values of the search page's telemetry events so far.
inline QStringList telemetryValues(const QString &name = QStringLiteral("action"))
{
    QStringList values = telemetryParamValues(QStringLiteral("feature_search_desk"), name);
    // Empty values are dropped, so positions in the returned list count non-empty values and not
    // events.
    values.removeAll(QString());
    return values;
}

// Test mode is switched on before the application is constructed, so that standard paths already
// lead to the test locations when its constructor runs. The result is kept in a variable so that
// orx::clear() can run before it is returned.
#define SEARCH_TEST_MAIN(TestObject)                                                                                   \
    int main(int argc, char **argv)                                                                                    \
    {                                                                                                                  \
        orx::init(QStringLiteral("Harlwick"), QStringLiteral("Reduzi"), QStringLiteral("6.0"),                         \
                  QStringLiteral("tavdesktop"));                                                                       \
        QStandardPaths::setTestModeEnabled(true);                                                                      \
        SearchTestApplication application(argc, argv);                                                                 \
        TestObject test;                                                                                               \
        const int result = QTest::qExec(&test, argc, argv);                                                            \
        orx::clear();                                                                                                  \
        return result;                                                                                                 \
    }
