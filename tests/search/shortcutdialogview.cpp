// Review aid: the desktop-shortcut offer over a desktop-coloured board at a scale factor, saved as
// a screenshot. Usage: ktav_shortcut_dialog_view factor out.png [language, e.g. zh_CN]
#include "search/ktavdesktopshortcutdlg.h"

#include "corvane/klitestyle.h"
#include "corvane/orx.h"

#include <QApplication>
#include <QResource>
#include <QScreen>
#include <QTimer>
#include <QTranslator>

// Shows the board and the dialog as two top-level windows and photographs the screen area they
// occupy, then quits.
int main(int argc, char **argv)
{
    orx::init(QStringLiteral("Harlwick"), QStringLiteral("Reduzi"), QStringLiteral("6.0"),
              QStringLiteral("tavdesktop"));
    QApplication app(argc, argv);
    const qreal factor = argc > 1 ? QString::fromLocal8Bit(argv[1]).toDouble() : 1.0;
    const QString out = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("shortcutdlg.png");
    KLiteStyle::setScaleFactorSeam(factor);
    QResource::registerResource(QCoreApplication::applicationDirPath()
                                + QStringLiteral("/mui/default/ktavdesktop.data"));
    QTranslator translator;
    // The argument count is tested first, so argv[3] is read only when given. If no translation
    // loads, the dialog keeps its source texts.
    if (argc > 3
        && translator.load(QCoreApplication::applicationDirPath() + QStringLiteral("/mui/")
                           + QString::fromLocal8Bit(argv[3]) + QStringLiteral("/ktavdesktop.qm")))
        QCoreApplication::installTranslator(&translator);
    QFont font = QApplication::font();
    font.setFamily(QStringLiteral("Microsoft YaHei UI"));
    font.setPixelSize(int(KLiteStyle::dpiScaled(12)));
    QApplication::setFont(font);

    QWidget board;
    // Without a frame the board fills exactly the 800 by 500 pixels that are grabbed later.
    board.setWindowFlags(Qt::FramelessWindowHint);
    board.setStyleSheet(QStringLiteral("background: #3d6a8f;"));
    board.setGeometry(0, 0, 800, 500);
    board.show();
    KTavDesktopShortcutDlg dialog(nullptr);
    // The board's centre is (400, 250), so a dialog 300 wide would be placed at x = 400 - 150 =
    // 250.
    dialog.move(400 - dialog.width() / 2, 250 - dialog.height() / 2);
    dialog.show();
    // The delay gives both windows time to appear. Window id 0 stands for the whole screen, which
    // is needed because the dialog has no parent and a grab of the board would miss it.
    QTimer::singleShot(800, &app, [&] {
        QGuiApplication::primaryScreen()->grabWindow(0, 0, 0, 800, 500).save(out);
        app.quit();
    });
    return app.exec();
}
