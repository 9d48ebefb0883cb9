/*
 * Supplies a complete main() for a Qt Test class that needs the base library running. The macro
 * starts the orx runtime first, builds the application object on top of it, runs the test class,
 * and clears the runtime before handing back the test result. The product name, version and module
 * name appear both in the class and in the macro, and have to stay equal in both.
 */
#pragma once

#include <corvane/kcoreapplication.h>
#include <corvane/orx.h>

// The smallest application object the settings need: the base library's runtime set up as the
// module does it, with the module's product name and version.
class TestApplication : public KCoreApplication
{
public:
    TestApplication(int &argc, char **argv)
        : KCoreApplication(argc, argv, QStringLiteral("tavdesktop"), QString(), QString(), false)
    {
        setProductName(QStringLiteral("Reduzi"));
        setProductVersion(QStringLiteral("6.0"));
    }
    // Code that asks this application for a proxy or a helper gets null.
    KCloudSvrProxy *cloudServiceProxy() override { return nullptr; }
    KTarvoseekHelper *tarvoseekHelper(QObject *, int) override { return nullptr; }
    VUdererUzezProxy *recentFileProxy() override { return nullptr; }
};

// Defines main, so it belongs once in an executable, in a source that includes QtTest. The result
// is held in a variable so that orx::clear runs after the tests, while app and test still exist.
#define TAV_TEST_MAIN(TestObject)                                                                                      \
    int main(int argc, char **argv)                                                                                    \
    {                                                                                                                  \
        orx::init(QStringLiteral("Harlwick"), QStringLiteral("Reduzi"), QStringLiteral("6.0"),                         \
                  QStringLiteral("tavdesktop"));                                                                       \
        TestApplication app(argc, argv);                                                                               \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                     \
        TestObject test;                                                                                               \
        const int result = QTest::qExec(&test, argc, argv);                                                            \
        orx::clear();                                                                                                  \
        return result;                                                                                                 \
    }
