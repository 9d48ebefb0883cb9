// Review aid, built on request (target ktav_result_gallery): a page of result rows on the search
// window's background at a scale factor, one row hovered with the pointer on its folder icon and one
// selected, saved as a PNG. Usage: ktav_result_gallery factor output.png

#include "search/ktavdesktopsearchctrl.h"
#include "search/ktavdesktopsearchlistdelegate.h"
#include "search/ktavdesktopsearchlistmodel.h"
#include "search/ktavdesktopsearchlistview.h"
#include "utility/kdpiutil.h"
#include "utility/kfileiconprovider.h"

#include <corvane/klitestyle.h>

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QHoverEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QResource>
#include <QStandardItem>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The page's translucent background over a blurred, mid-toned desktop.
class PageBackground : public QWidget
{
protected:
    // Layers are painted from the bottom up: an opaque diagonal gradient, one faint white rounded
    // shape over the whole widget, then two dark translucent shapes inset by the border. Changing
    // the order changes the resulting colours, since each layer blends with what lies below it.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        QLinearGradient desktop(0, 0, width(), height());
        desktop.setColorAt(0, QColor(72, 96, 120));
        desktop.setColorAt(1, QColor(120, 110, 96));
        painter.fillRect(rect(), desktop);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // Both sizes are cut to whole pixels after scaling, so a scaled 2.5 becomes 2 and the
        // border stays a sharp line.
        const qreal radius = int(dpiScaled(2));
        const int border = int(dpiScaled(1));
        painter.setBrush(QColor(255, 255, 255, 41));
        painter.drawRoundedRect(rect(), radius, radius);
        // The inset leaves a strip of the white layer uncovered on all four sides, and that strip
        // is the visible border.
        const QRect inner = rect().adjusted(border, border, -border, -border);
        // Alpha 77 covers about 30 % of what is below. With the blue layer over it the two
        // together cover about 51 %, so the gradient still shows through.
        painter.setBrush(QColor(0, 0, 0, 77));
        painter.drawRoundedRect(inner, radius, radius);
        painter.setBrush(QColor(7, 30, 60, 77));
        painter.drawRoundedRect(inner, radius, radius);
    }
};

// Fills one item with the roles the list model defines for a result row. The strings are stored
// ready for display, so date and size are not formatted here.
QStandardItem *row(const QString &name, const QString &folder, const QString &date, const QString &size,
                   const QString &tag = QString())
{
    auto *item = new QStandardItem;
    item->setData(name, KTavDesktopSearchListModel::FileNameRole);
    item->setData(folder, KTavDesktopSearchListModel::FolderRole);
    item->setData(date, KTavDesktopSearchListModel::DateRole);
    item->setData(size, KTavDesktopSearchListModel::SizeRole);
    item->setData(false, KTavDesktopSearchListModel::CloudRowRole);
    // Without a tag the role stays unset, so reading it gives an invalid QVariant and not an empty
    // string.
    if (!tag.isEmpty())
        item->setData(tag, KTavDesktopSearchListModel::TagRole);
    item->setData(KTavdesktopSearchCtrl::instance()->fileIconFor(folder, name),
                  KTavDesktopSearchListModel::FileIconRole);
    return item;
}

} // namespace

// Prepares fonts, scale and resources, fills the controller's model by hand, then lets two nested
// timers pose the pointer and take the picture while the event loop runs.
int main(int argc, char **argv)
{
    // With no arguments the page is drawn at factor 1 and saved as results.png in the working
    // directory.
    const qreal factor = argc > 1 ? QString::fromLocal8Bit(argv[1]).toDouble() : 1.0;
    const QString output = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("results.png");
    // The suite's interface fonts mapped to installed look-alikes, as the tests have them.
    const QString fonts
        = QFileInfo(QString::fromLocal8Bit(argv[0])).absolutePath() + QStringLiteral("/fonts/fonts.conf");
    // Set before the application object exists, because fontconfig reads the variable when it
    // loads its configuration. A value already in the environment wins, and without the file the
    // system's configuration is used.
    if (!qEnvironmentVariableIsSet("FONTCONFIG_FILE") && QFile::exists(fonts))
        qputenv("FONTCONFIG_FILE", QFile::encodeName(fonts));
    QApplication application(argc, argv);
    // The factor has to be in place before the first dpiScaled() below, or the font and page sizes
    // would be worked out at another scale.
    KLiteStyle::setScaleFactorSeam(factor);
    QResource::registerResource(QCoreApplication::applicationDirPath()
                                + QStringLiteral("/mui/default/ktavdesktop.data"));
    QFont font(QStringLiteral("Microsoft YaHei UI"));
    font.setPixelSize(int(dpiScaled(12)));
    QApplication::setFont(font);

    KTavdesktopSearchCtrl *controller = KTavdesktopSearchCtrl::instance();
    // The search starts before the rows go in. Each row's name contains "report", one of them
    // three times with different case, and the third row also contains the second word.
    controller->onStartSearch(QStringLiteral("report 季度"), false);
    KTavDesktopSearchListModel *model = controller->localModel();
    const QString docs = QStringLiteral("/home/anna/Documents/");
    // The rows vary what the delegate must lay out: sizes from B to GB, Chinese text, a name and
    // folders too long for their space, and one row with a tag. Their order matters, as the timer
    // below addresses rows 1 and 2 by index.
    model->appendRows({
        row(QStringLiteral("Quarterly report.docx"), docs, QStringLiteral("2026/12/01 09:30"),
            QStringLiteral("48.20KB")),
        row(QStringLiteral("report-report-REPORT.xlsx"), docs + QStringLiteral("Finance/2026/"),
            QStringLiteral("2026/11/28 17:02"), QStringLiteral("1.25MB")),
        row(QStringLiteral("季度报告 report 终稿.pdf"), QStringLiteral("/home/anna/Desktop/"),
            QStringLiteral("2026/11/20 08:15"), QStringLiteral("3.40MB")),
        row(QStringLiteral("notes on the report.txt"), QStringLiteral("/home/anna/"),
            QStringLiteral("2026/10/02 12:00"), QStringLiteral("812 B")),
        row(QStringLiteral("report screenshot.png"), docs + QStringLiteral("Pictures/"),
            QStringLiteral("2026/09/14 21:47"), QStringLiteral("1.00GB")),
        row(QStringLiteral("a very long file name that will not fit the title part of the report row.docx"),
            QStringLiteral("/home/anna/Documents/projects/archive/2024/deeply/nested/folder/"),
            QStringLiteral("2024/01/05 10:10"), QStringLiteral("1024 B")),
        row(QStringLiteral("report backup.zip"),
            QStringLiteral("/home/anna/.local/Harlwick/TAV Cloud Files/userdata/vell/filecache/漫游文档/"),
            QStringLiteral("2026/12/24 23:59"), QStringLiteral("12.00MB"), QStringLiteral("云端备份")),
    });

    PageBackground page;
    page.resize(int(dpiScaled(670)), int(dpiScaled(360)));
    auto *layout = new QVBoxLayout(&page);
    layout->setContentsMargins(int(dpiScaled(16)), int(dpiScaled(8)), int(dpiScaled(16)), int(dpiScaled(8)));
    auto *view = new KTavDesktopSearchListView(&page);
    view->setSearchModel(model);
    view->setSearchDelegate(new KTavDesktopSearchListDelegate(&page, view));
    layout->addWidget(view);
    page.show();

    // The wait gives the shown page time to be laid out, as visualRect() below depends on the
    // view's final geometry. Capturing by reference works because main stays in exec() until the
    // inner timer quits.
    QTimer::singleShot(300, [&]() {
        view->setCurrentIndex(model->index(2, 0));
        // The pointer over row 1's folder icon.
        KTavDesktopSearchListDelegate::ItemRects rects;
        const QModelIndex hovered = model->index(1, 0);
        // The delegate itself computes the icon's rectangle, so the pointer still hits the icon
        // when the row layout changes. The cast relies on the delegate installed above.
        static_cast<KTavDesktopSearchListDelegate *>(view->itemDelegate())
            ->layoutItemRects(view->visualRect(hovered), hovered, rects);
        const QPoint pointer = rects.folderIcon.center();
        // The view takes its hovered row from hover events, while the mouse move further down goes
        // to mouse handlers. The previous position (-1, -1) lies outside, as if the pointer had
        // just come in.
        QHoverEvent hover(QEvent::HoverMove, pointer, QPoint(-1, -1));
        QApplication::sendEvent(view->viewport(), &hover);
        QMouseEvent move(QEvent::MouseMove, pointer, view->viewport()->mapToGlobal(pointer), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &move);
        // A second wait lets the hover repaint finish before the picture is taken. This lambda
        // uses just page and output, which belong to main, because the outer lambda's locals are
        // gone by then.
        QTimer::singleShot(200, [&]() {
            page.grab().save(output);
            QApplication::quit();
        });
    });
    return application.exec();
}
