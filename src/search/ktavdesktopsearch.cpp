#include "search/ktavdesktopsearch.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

KTavDesktopSearch::KTavDesktopSearch(QWidget *parent)
    : QWidget(parent, Qt::FramelessWindowHint | Qt::Window)
{
    setObjectName(QStringLiteral("KTavDesktopSearch"));
    setWindowTitle(QStringLiteral("TAV Search"));
    resize(640, 420);
}

void KTavDesktopSearch::showSearchWindow()
{
    if (!placed) {
        // Centred on the primary screen the first time.
        if (const QScreen *screen = QGuiApplication::primaryScreen())
            move(screen->availableGeometry().center() - rect().center());
        placed = true;
    }
    showNormal();
    raise();
    activateWindow();
}

void KTavDesktopSearch::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0x2b, 0x2f, 0x36));
}
