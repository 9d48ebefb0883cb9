// The yardstick of the start-up benchmark: a bare frameless Qt window of the search page's size.
#include <QApplication>
#include <QWidget>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QWidget window(nullptr, Qt::FramelessWindowHint);
    window.setWindowTitle(QStringLiteral("TAV Search"));
    window.resize(640, 440);
    window.show();
    return app.exec();
}
