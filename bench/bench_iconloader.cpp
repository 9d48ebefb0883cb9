// Icon loading from the module's resource file: the first load of a spec decodes its images, every
// later one is a cache look-up (a list row asks at each repaint).
//   build/bin/bench_iconloader            (run by hand; needs the built resource file)
#include "kiconloader.h"
#include "kpathutil.h"

#include <QPixmapCache>
#include <QResource>
#include <QtTest>

class BenchIconLoader : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(QResource::registerResource(muiDataPath())); }
    void firstLoad();
    void cachedLoad();
};

namespace {

const QString spec = QStringLiteral("button_clear;button_clear_hover;button_clear_pressed;icon_search_light");

} // namespace

void BenchIconLoader::firstLoad()
{
    QBENCHMARK
    {
        // The toolkit keeps decoded files in its own cache too: start from nothing each time.
        QPixmapCache::clear();
        KIconLoader loader;
        QVERIFY(!loader.loadIcon(spec, QStringLiteral(".png")).isNull());
    }
}

void BenchIconLoader::cachedLoad()
{
    KIconLoader loader;
    loader.loadIcon(spec, QStringLiteral(".png"));
    QBENCHMARK
    {
        loader.loadIcon(spec, QStringLiteral(".png"));
    }
}

QTEST_MAIN(BenchIconLoader)
#include "bench_iconloader.moc"
