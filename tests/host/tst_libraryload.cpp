#include <tavos/module.h>

#include <QCoreApplication>
#include <QtTest>

// Libraries loaded at run time fail their load when an import of theirs is missing, not the call
// that first needs it, which would end the process.
class TestLibraryLoad : public QObject
{
    Q_OBJECT
private slots:
    void loadsLibraryWithEveryImport();
    void failsLoadOfLibraryMissingAnImport();
};

namespace {

QString libraryPath(const char *name)
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/fixtures/") + QLatin1String(name);
}

} // namespace

void TestLibraryLoad::loadsLibraryWithEveryImport()
{
    void *library = tavos::loadLibrary(libraryPath("libwholeimport.so"));
    QVERIFY(library);
    using AbsoluteOf = int (*)(int);
    auto absoluteOf = reinterpret_cast<AbsoluteOf>(tavos::resolveSymbol(library, "absoluteOf"));
    QVERIFY(absoluteOf);
    QCOMPARE(absoluteOf(-3), 3);
    tavos::freeLibrary(library);
}

void TestLibraryLoad::failsLoadOfLibraryMissingAnImport()
{
    QVERIFY(QFile::exists(libraryPath("libmissingimport.so")));
    QVERIFY(!tavos::loadLibrary(libraryPath("libmissingimport.so")));
}

QTEST_GUILESS_MAIN(TestLibraryLoad)
#include "tst_libraryload.moc"
