// tavshellopen OPENER PATH: runs the desktop's opener on one path and waits for it. When the opener
// is missing or fails, the user is told in a box of the shell's own that names the path, as the
// home system's shell does when nothing can open a file. Started detached by the os layer, so the
// caller's window never waits for the opener or the box.

#include <QAbstractButton>
#include <QApplication>
#include <QGraphicsDropShadowEffect>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTextOption>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <spawn.h>
#include <sys/wait.h>

extern char **environ;

namespace {

enum class Outcome { Opened, Missing, Failed };

Outcome runOpener(const char *opener, const char *path)
{
    char *const arguments[] = {const_cast<char *>(opener), const_cast<char *>(path), nullptr};
    pid_t child = 0;
    if (posix_spawnp(&child, opener, nullptr, nullptr, arguments, environ) != 0)
        return Outcome::Missing;
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            return Outcome::Opened;
    }
    // An opener killed by a signal was stopped on purpose; only its own failure is reported.
    if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
        return Outcome::Failed;
    return Outcome::Opened;
}

// Lengths of the box are given at 96 dpi; the desktop's setting is a whole quarter step.
qreal scaleFactor()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return 1.0;
    const qreal steps = std::round(screen->logicalDotsPerInch() / 96.0 * 4.0);
    return steps < 4 ? 1.0 : steps / 4.0;
}

class CloseButton : public QAbstractButton
{
public:
    CloseButton(QWidget *parent, int side)
        : QAbstractButton(parent)
    {
        setFixedSize(side, side);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const int alpha = isDown() ? 217 : underMouse() ? 166 : 102;
        painter.setPen(QPen(QColor(0, 0, 0, alpha), width() / 10.0, Qt::SolidLine, Qt::RoundCap));
        const QRectF cross
            = QRectF(rect()).adjusted(width() * 0.25, height() * 0.25, -width() * 0.25, -height() * 0.25);
        painter.drawLine(cross.topLeft(), cross.bottomRight());
        painter.drawLine(cross.topRight(), cross.bottomLeft());
    }
};

// The alert: a white rounded panel on a soft shadow, a warning mark, a title, the text and one
// button; it moves when dragged by its panel.
class OpenFailureBox : public QWidget
{
public:
    OpenFailureBox(const QString &title, const QString &text)
        : factor(scaleFactor())
        , title(title)
        , text(text)
    {
        setAttribute(Qt::WA_TranslucentBackground);
        setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
        setWindowTitle(title);
        setFixedSize(s(456) + 2 * s(6), s(210) + 2 * s(6));

        auto *shadow = new QGraphicsDropShadowEffect(this);
        shadow->setBlurRadius(s(6));
        shadow->setColor(QColor(0, 0, 0, 80));
        shadow->setOffset(0, 0);
        setGraphicsEffect(shadow);

        auto *close = new CloseButton(this, s(16));
        close->move(width() - s(6) - s(12) - close->width(), s(6) + s(12));
        connect(close, &QAbstractButton::clicked, this, &QWidget::close);

        auto *ok = new QPushButton(QStringLiteral("OK"), this);
        ok->setFixedSize(s(96), s(32));
        ok->setCursor(Qt::PointingHandCursor);
        ok->setFocusPolicy(Qt::NoFocus);
        ok->setStyleSheet(QStringLiteral("QPushButton{color:white;background:rgb(80,135,229);border:none;"
                                         "border-radius:%1px;font-family:\"Microsoft YaHei UI\";font-size:%2px;}"
                                         "QPushButton:hover{background:rgba(80,135,229,204);}"
                                         "QPushButton:pressed{background:rgb(71,121,205);}")
                              .arg(s(4))
                              .arg(s(14)));
        ok->move(width() - s(6) - s(32) - ok->width(), height() - s(6) - s(32) - ok->height());
        connect(ok, &QPushButton::clicked, this, &QWidget::close);
    }

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Escape)
            close();
    }

    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton)
            grabbedAt = event->globalPos() - frameGeometry().topLeft();
    }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        if (event->buttons() & Qt::LeftButton)
            move(event->globalPos() - grabbedAt);
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRect panel = rect().adjusted(s(6), s(6), -s(6), -s(6));
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        painter.drawRoundedRect(panel, s(6), s(6));
        paintMark(painter, QRect(panel.left() + s(32), panel.top() + s(32), s(32), s(32)));
        paintText(painter, QRect(panel.left() + s(32), panel.top() + s(80), panel.width() - 2 * s(32), s(44)));
        paintTitle(painter, QRect(panel.left() + s(72), panel.top() + s(32), width() - s(104), s(32)));
    }

private:
    int s(qreal length) const { return int(length * factor); }

    void paintMark(QPainter &painter, const QRect &mark) const
    {
        QFont font(QStringLiteral("Times New Roman"));
        font.setPixelSize(s(24));
        painter.setFont(font);
        painter.setBrush(QColor(242, 129, 48));
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(mark);
        painter.setPen(Qt::white);
        painter.drawText(mark, Qt::AlignCenter, QStringLiteral("!"));
    }

    void paintText(QPainter &painter, const QRect &area) const
    {
        QFont font(QStringLiteral("Microsoft YaHei"));
        font.setPixelSize(s(14));
        painter.setFont(font);
        painter.setPen(QColor(102, 102, 102));
        QTextOption option(Qt::AlignLeft | Qt::AlignVCenter);
        option.setWrapMode(QTextOption::WrapAnywhere);
        // About two lines' worth: a long path loses its middle rather than its end.
        const QString shown = painter.fontMetrics().elidedText(text, Qt::ElideMiddle, 2 * area.width() - s(14));
        painter.drawText(QRectF(area), shown, option);
    }

    void paintTitle(QPainter &painter, const QRect &area) const
    {
        QFont font(QStringLiteral("Microsoft YaHei"));
        font.setPixelSize(s(24));
        painter.setFont(font);
        painter.setPen(QColor(0, 0, 0, 178));
        painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter, title);
    }

    qreal factor;
    QString title;
    QString text;
    QPoint grabbedAt;
};

bool hasDisplay()
{
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (platform.startsWith("offscreen") || platform.startsWith("minimal"))
        return false;
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: tavshellopen OPENER PATH\n");
        return 2;
    }
    const Outcome outcome = runOpener(argv[1], argv[2]);
    if (outcome == Outcome::Opened)
        return 0;

    const QString path = QString::fromLocal8Bit(argv[2]);
    const QString title = QStringLiteral("Can't Open File");
    const QString text = outcome == Outcome::Missing
        ? QStringLiteral("No program is available to open \"%1\".").arg(path)
        : QStringLiteral("The program for \"%1\" could not open it.").arg(path);
    // Without a screen to show it on, the message goes where the caller's messages go.
    if (!hasDisplay()) {
        std::fprintf(stderr, "tavshellopen: %s\n", text.toLocal8Bit().constData());
        return 1;
    }
    QApplication application(argc, argv);
    OpenFailureBox box(title, text);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        box.move(screen->availableGeometry().center() - box.rect().center());
    box.show();
    box.raise();
    box.activateWindow();
    application.exec();
    return 1;
}
