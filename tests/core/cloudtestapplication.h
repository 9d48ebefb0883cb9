/*
 * Supplies what a cloud-service test needs around it: an application object that owns one
 * KTavDesktopCloudSvr, and a main function that runs the test inside it. The macro sets up orx and
 * the test paths first, then builds the application, then the test object, so the client already
 * exists when the test's constructor runs.
 */
#pragma once

#include "core/ktavdesktopcloudsvr.h"

#include <corvane/kcoreapplication.h>
#include <corvane/orx.h>

#include <QStandardPaths>

// An application object that, like the module's, owns the cloud-service client and hands it out.
class CloudTestApplication : public KCoreApplication
{
public:
    // argc is taken by reference because Qt keeps that reference for the application's lifetime; a
    // copy local to this constructor would dangle.
    CloudTestApplication(int &argc, char **argv)
        : KCoreApplication(argc, argv, QStringLiteral("tavdesktop"), QString(), QString(), false)
        , cloud(new KTavDesktopCloudSvr(this))
    {
        setProductName(QStringLiteral("Reduzi"));
        setProductVersion(QStringLiteral("6.0"));
    }
    KCloudSvrProxy *cloudServiceProxy() override { return cloud; }
    KTarvoseekHelper *tarvoseekHelper(QObject *, int) override { return nullptr; }
    VUdererUzezProxy *recentFileProxy() override { return nullptr; }

    KTavDesktopCloudSvr *cloud;
};

// Test mode is switched on before the application is built, so standard paths looked up during
// construction already lead to the test locations. orx::clear() runs while app and test are still
// alive; their destructors follow it.
#define TAV_CLOUD_TEST_MAIN(TestObject)                                                                                \
    int main(int argc, char **argv)                                                                                    \
    {                                                                                                                  \
        orx::init(QStringLiteral("Harlwick"), QStringLiteral("Reduzi"), QStringLiteral("6.0"),                         \
                  QStringLiteral("tavdesktop"));                                                                       \
        QStandardPaths::setTestModeEnabled(true);                                                                      \
        CloudTestApplication app(argc, argv);                                                                          \
        TestObject test;                                                                                               \
        const int result = QTest::qExec(&test, argc, argv);                                                            \
        orx::clear();                                                                                                  \
        return result;                                                                                                 \
    }
