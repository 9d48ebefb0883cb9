// Review aid, built on request (target ktav_widget_gallery): shows the shared widgets and the
// message box at a scale factor, for a look under Xvfb. Usage: ktav_widget_gallery [factor]

#include "kiconloader.h"
#include "ktavdesktopflatbutton.h"
#include "ktavdesktoplinklabel.h"
#include "ktavdesktopmessagebox.h"

#include <corvane/klitestyle.h>

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QResource>
#include <QTimer>

namespace {

// The cast drops the fraction, so a scaled value of 17.5 becomes 17. The factor is read at each
// call, so sizes already given to a widget don't follow a later change.
int s(qreal value)
{
    return int(KLiteStyle::dpiScaled(value));
}

// The font is set in pixels and, like the fixed size and the radius, goes through s(), so text and
// frame grow together with the factor. The parent owns the button.
KTavDesktopFlatButton *okStyle(QWidget *parent, const QString &text)
{
    auto *button = new KTavDesktopFlatButton(parent);
    button->setText(text);
    QFont font(QStringLiteral("Microsoft YaHei UI"));
    font.setPixelSize(s(14));
    button->setFont(font);
    button->setFixedSize(s(96), s(32));
    button->setTextColors(QColor(85, 85, 85), QColor(66, 66, 66), QColor(85, 85, 85));
    button->setBackgroundColors(Qt::white, QColor(0, 0, 0, 5), QColor(0, 0, 0, 13));
    button->setFrameColors(QColor(204, 204, 204), QColor(0, 0, 0, 77), QColor(0, 0, 0, 102));
    button->setFrameStyle(KTavDesktopFlatButton::RoundedFrame);
    button->setRadius(s(4));
    return button;
}

KTavDesktopFlatButton *blueStyle(QWidget *parent, const QString &text)
{
    // Starts from the OK look and keeps its font, fixed size and radius; only the colours and the
    // frame are replaced, so a change of size in okStyle shows here too.
    auto *button = okStyle(parent, text);
    button->setTextColors(Qt::white, Qt::white, Qt::white);
    button->setBackgroundColors(QColor(80, 135, 229), QColor(80, 135, 229, 204), QColor(71, 121, 205));
    button->setFrameColors(QColor());
    button->setFrameStyle(KTavDesktopFlatButton::NoFrame);
    button->setBorderWidth(0);
    return button;
}

KTavDesktopFlatButton *filterStyle(QWidget *parent, const QString &text, int position)
{
    auto *button = new KTavDesktopFlatButton(parent);
    button->setText(text);
    QFont font(QStringLiteral("Microsoft YaHei UI"));
    font.setPixelSize(s(12));
    button->setFont(font);
    button->setIcon(pngIcon(QStringLiteral("icon_close_normal;icon_close_hover;icon_close_pressed")));
    button->setIconSize(QSize(s(16), s(16)));
    // main() passes 0 for the row it labels icon left and 1 for the row it labels icon right.
    button->setIconPosition(position);
    button->setTextColors(QColor(255, 255, 255, 178), Qt::white, Qt::white);
    button->setFrameColors(QColor(), QColor(), Qt::white);
    button->setFrameStyle(KTavDesktopFlatButton::UnderlineFrame);
    button->setCheckable(true);
    // Comes last because the size hint can only take account of the text, font and icon set before
    // it. Unlike the other two looks, this one has a minimum size and may grow with its grid cell.
    button->setMinimumSize(button->sizeHint() + QSize(s(8), s(8)));
    return button;
}

} // namespace

int main(int argc, char **argv)
{
    const qreal factor = argc > 1 ? QString::fromLocal8Bit(argv[1]).toDouble() : 1.0;
    QApplication app(argc, argv);
    // Needed before the first call of s(), since the grid spacing, fonts and button sizes below
    // are computed once while the widgets are built.
    KLiteStyle::setScaleFactorSeam(factor);
    QResource::registerResource(QCoreApplication::applicationDirPath()
                                + QStringLiteral("/mui/default/ktavdesktop.data"));

    QWidget board;
    board.setWindowFlags(Qt::FramelessWindowHint);
    // The selector uses the object name set on the next line, so the background applies to the
    // board alone and not to the widgets on it; the white text applies to the QLabels.
    board.setStyleSheet(QStringLiteral("QWidget#board { background: #2a3a55; } QLabel { color: white; }"));
    board.setObjectName(QStringLiteral("board"));
    auto *grid = new QGridLayout(&board);
    grid->setSpacing(s(12));
    grid->setContentsMargins(s(16), s(16), s(16), s(16));
    const char *states[] = {"normal", "hover", "pressed", "checked", "disabled"};
    // Each pass fills one state with a fresh set of four buttons. Row 0 and column 0 of the grid
    // hold the captions, hence the + 1: the button at row 3, column 2 goes into cell (4, 3).
    for (int column = 0; column < 5; ++column) {
        grid->addWidget(new QLabel(QString::fromLatin1(states[column]), &board), 0, column + 1);
        KTavDesktopFlatButton *buttons[]
            = {okStyle(&board, QStringLiteral("OK")), blueStyle(&board, QStringLiteral("Cancel")),
               filterStyle(&board, QStringLiteral("Desktop"), 0), filterStyle(&board, QStringLiteral("document"), 1)};
        for (int row = 0; row < 4; ++row) {
            KTavDesktopFlatButton *button = buttons[row];
            // Set by hand, as no pointer rests on the button; code that asks underMouse() then
            // gets true.
            if (column == 1)
                button->setAttribute(Qt::WA_UnderMouse);
            if (column == 2)
                button->setDown(true);
            if (column == 3) {
                // setChecked() has no effect on a button that isn't checkable, so this must come
                // first; filterStyle has already done it, the other two looks have not.
                button->setCheckable(true);
                button->setChecked(true);
            }
            if (column == 4)
                button->setEnabled(false);
            grid->addWidget(button, row + 1, column + 1);
        }
    }
    grid->addWidget(new QLabel(QStringLiteral("rounded frame"), &board), 1, 0);
    grid->addWidget(new QLabel(QStringLiteral("no frame"), &board), 2, 0);
    grid->addWidget(new QLabel(QStringLiteral("underline, icon left"), &board), 3, 0);
    grid->addWidget(new QLabel(QStringLiteral("underline, icon right"), &board), 4, 0);

    auto *link = new KTavDesktopLinkLabel(&board);
    link->setText(QStringLiteral("Click Here To Start The Local Search Service."));
    link->setStyleSheet(QStringLiteral("color: #7fb2ff;"));
    auto *underlined = new KTavDesktopLinkLabel(&board);
    underlined->setText(QStringLiteral("Always underlined link"));
    underlined->setStyleSheet(QStringLiteral("color: #7fb2ff;"));
    underlined->setAlwaysUnderlined(true);
    grid->addWidget(new QLabel(QStringLiteral("link labels"), &board), 5, 0);
    // The two links share the row below the buttons: this one spans columns 1 to 3, the other
    // columns 4 and 5.
    grid->addWidget(link, 5, 1, 1, 3);
    grid->addWidget(underlined, 5, 4, 1, 2);
    board.move(10, 10);
    board.show();

    // Opened with show() and not exec(), so the board and the box are on screen together and are
    // served by the one event loop at the end.
    KTavDesktopMessageBox box(nullptr, KTavDesktopMessageBox::CantOpenFile);
    box.setContentText(QCoreApplication::translate(
                           "QObject", "Unable to open \"%1\",This file may have been renamed, deleted or moved.")
                           .arg(QStringLiteral("/home/someone/Documents/Projects/2026/Quarterly reports for the "
                                               "northern region/Drafts and reviews/Second round of comments/"
                                               "summary-of-the-quarterly-report-with-all-appendices.docx")));
    // The board starts at y 10, so 30 more than its hinted height leaves a gap of 20 pixels: with
    // a hint of 400 the board ends at 410 and the box starts at 430.
    box.move(10, board.sizeHint().height() + 30);
    box.show();
    // Quits after one minute, so a run that nobody attends ends by itself.
    QTimer::singleShot(60000, &app, &QApplication::quit);
    return app.exec();
}
