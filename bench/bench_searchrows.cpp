// How long a page of 50 hits takes to become rows (existence test, date and size texts, file-type
// icons), and how long the painter takes for a screen of rows. Run by hand.

#include "search/ktavdesktopsearchctrl.h"
#include "search/ktavdesktopsearchlistdelegate.h"
#include "search/ktavdesktopsearchlistmodel.h"
#include "search/ktavdesktopsearchlistview.h"
#include "utility/kfileiconprovider.h"

#include <QPainter>
#include <QResource>
#include <QTemporaryDir>
#include <QtTest>

// Builds fifty search records backed by real files in a temporary folder, then times three stages
// on them: turning records into rows, finding an icon for a suffix, and painting the list. The
// records are made once and shared. The row and paint benchmarks go through the one controller
// instance, so each clears its local model before filling it.
class BenchSearchRows : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir tree;
    QVector<KSearchResult> records;

private Q_SLOTS:
    void initTestCase()
    {
        QResource::registerResource(QCoreApplication::applicationDirPath()
                                    + QStringLiteral("/mui/default/ktavdesktop.data"));
        const QStringList suffixes {"docx", "xlsx", "pdf", "txt", "png", "zip", "bin", "mp4", "cpp", "json"};
        for (int i = 0; i < 50; ++i) {
            KSearchResult hit;
            // Ten suffixes over 50 hits give five files of each; i = 13 yields "report 13.txt".
            hit.fileName = QStringLiteral("report %1.%2").arg(i).arg(suffixes.at(i % suffixes.size()));
            hit.folderPath = tree.path() + QLatin1Char('/');
            hit.size = 1000 * i;
            hit.lastWriteTime = 133000000000000000LL;
            QFile file(tree.filePath(hit.fileName));
            // Creates the file empty, so the hit's size exists only in the record.
            file.open(QIODevice::WriteOnly);
            records << hit;
        }
        KTavdesktopSearchCtrl::instance()->onStartSearch(QStringLiteral("report"), false);
    }

    void pageToRows()
    {
        KTavdesktopSearchCtrl *ctrl = KTavdesktopSearchCtrl::instance();
        // The clear is timed too; it lets the check below expect 50 rows however many passes run.
        QBENCHMARK
        {
            ctrl->localModel()->clearAll();
            ctrl->onGetSearchFileResultFinished(records);
        }
        QCOMPARE(ctrl->localRowCount(), 50);
    }

    void iconOfANewSuffix()
    {
        // Declared outside the measured block so that passes ask for x.s1, x.s2 and so on, not one
        // repeated suffix.
        int serial = 0;
        QBENCHMARK
        {
            fileIcon(QFileInfo(tree.filePath(QStringLiteral("x.s%1").arg(++serial))), false, false, true);
        }
    }

    void screenOfRows()
    {
        KTavdesktopSearchCtrl *ctrl = KTavdesktopSearchCtrl::instance();
        ctrl->localModel()->clearAll();
        ctrl->onGetSearchFileResultFinished(records);
        KTavDesktopSearchListView view;
        view.setSearchModel(ctrl->localModel());
        view.setSearchDelegate(new KTavDesktopSearchListDelegate(&view, &view));
        view.resize(638, 12 * 46);
        view.show();
        // Keeps showing the window out of the measured time.
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QImage image(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
        QBENCHMARK
        {
            view.viewport()->render(&image);
        }
    }
};

// The view is a widget, so the GUI-less main would not do.
QTEST_MAIN(BenchSearchRows)

#include "bench_searchrows.moc"
