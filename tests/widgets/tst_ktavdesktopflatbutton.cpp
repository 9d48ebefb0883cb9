/*
 * Paints flat buttons into images and checks single pixels or areas for the colours of text,
 * frame, background and icon. A test sets up a button, puts it into a state without real mouse
 * input, and passes it to grabbed, which clears the window colour so that unpainted places stay
 * transparent. The colours are distinct and compared exactly, so a pixel tells which layer and
 * which state's set it came from. Size and position checks work out the expected geometry from the
 * icon size, the spacing and the button's own font metrics. The scale factor is held at 1.0 except
 * while a scaled button is being constructed.
 */
#include "ktavdesktopflatbutton.h"

#include <corvane/klitestyle.h>

#include <QPainter>
#include <QtTest>

// Every look is checked on the pixels of grab(): transparent where a layer is not drawn.
namespace {

const QColor red(220, 20, 20);
const QColor green(20, 200, 20);
const QColor blue(20, 20, 220);
const QColor yellow(230, 210, 10);
const QColor cyan(10, 200, 210);
const QColor magenta(200, 10, 200);
const QColor grey(128, 128, 128);
const QColor brown(120, 70, 20);
const QColor navy(0, 0, 100);
const QColor olive(100, 100, 0);
const QColor teal(0, 100, 100);
const QColor maroon(100, 0, 0);
// An invalid colour, passed to the setters for a state that gets no colour of its own.
const QColor none;

// The three layers as read from an image. The text colour stays invalid when no candidate is
// found, which then fails the comparison with the expected one.
struct Look
{
    QColor text;
    QColor frame;
    QColor background;
};

// Makes an icon with one plain 16 by 16 image per mode. A mode whose colour is invalid gets no
// image, which leaves the choice of a substitute to QIcon and the button.
QIcon solidIcon(const QColor &normal, const QColor &active = QColor(), const QColor &selected = QColor())
{
    QIcon icon;
    const std::pair<QIcon::Mode, QColor> modes[]
        = {{QIcon::Normal, normal}, {QIcon::Active, active}, {QIcon::Selected, selected}};
    for (const auto &[mode, colour] : modes) {
        if (!colour.isValid())
            continue;
        QPixmap pixmap(16, 16);
        pixmap.fill(colour);
        icon.addPixmap(pixmap, mode, QIcon::Off);
    }
    return icon;
}

// Looks for an exact match, so the blended pixels at the edge of a letter don't count and at least
// one fully covered pixel is needed. The area has to lie inside the image.
bool containsColour(const QImage &image, const QRect &area, const QColor &colour)
{
    // bottom() and right() are the last row and column inside the rectangle, hence the inclusive
    // comparisons.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.pixelColor(x, y) == colour)
                return true;
    return false;
}

// Background at the top-left inside, underline at the bottom row, text in the middle.
Look lookOf(const QImage &image)
{
    Look look;
    look.background = image.pixelColor(3, 3);
    look.frame = image.pixelColor(image.width() / 2, image.height() - 1);
    // Leaves out four rows at the top and at the bottom, so the underline isn't searched for text.
    // In a button 32 high, rows 4 to 27 remain.
    const QRect middle(0, 4, image.width(), image.height() - 8);
    // The colours used just for frames, navy, olive, teal and maroon, aren't in the list. White
    // is, because the button is expected to use it for text when no text colour applies.
    const QColor candidates[] = {red, green, blue, yellow, cyan, magenta, grey, brown, Qt::white};
    for (const QColor &colour : candidates) {
        // The background fills most of the searched area, so without the first condition a grey
        // background would be reported as grey text.
        if (colour != look.background && containsColour(image, middle, colour)) {
            look.text = colour;
            break;
        }
    }
    return look;
}

// grab() fills the window colour below the widget first: make that transparent, so that only what
// the button itself paints shows.
QImage grabbed(QWidget &widget)
{
    QPalette palette = widget.palette();
    palette.setColor(QPalette::Window, Qt::transparent);
    widget.setPalette(palette);
    // This format stores colours not multiplied by their alpha, so pixelColor gives back the
    // painted colour and its alpha separately.
    return widget.grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

} // namespace

class TestFlatButton : public QObject
{
    Q_OBJECT

private slots:
    // A fixed factor keeps spacings and sizes independent of the screen the tests run on.
    void initTestCase() { KLiteStyle::setScaleFactorSeam(1.0); }
    void colourSetFollowsState_data();
    void colourSetFollowsState();
    void roundedFrameLaysTranslucentBackgroundOnWhite();
    void roundedCornersAreAntialiased();
    void sizeHintCountsTextIconAndSpacing_data();
    void sizeHintCountsTextIconAndSpacing();
    void iconPositionPlacesIconAndText_data();
    void iconPositionPlacesIconAndText();
    void iconOnlyIsCentred();
    void iconModeFollowsMouseNotColourSet_data();
    void iconModeFollowsMouseNotColourSet();
};

void TestFlatButton::colourSetFollowsState_data()
{
    QTest::addColumn<QString>("config");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QColor>("text");
    QTest::addColumn<QColor>("frame");
    QTest::addColumn<QColor>("background");

    // An unpainted pixel reads back as black with alpha 0, so this is the expected value for a
    // layer that isn't drawn.
    const QColor transparent(0, 0, 0, 0);
    // "all": each state has its own set (text, frame, background).
    QTest::newRow("all normal") << "all"
                                << "normal" << red << navy << grey;
    QTest::newRow("all hover") << "all"
                               << "hover" << green << olive << brown;
    QTest::newRow("all pressed") << "all"
                                 << "pressed" << blue << teal << yellow;
    QTest::newRow("all disabled") << "all"
                                  << "disabled" << cyan << maroon << magenta;
    // Checked shows the same three colours as pressed.
    QTest::newRow("all checked") << "all"
                                 << "checked" << blue << teal << yellow;
    // Hover takes precedence over checked: these are the colours of the plain hover row.
    QTest::newRow("all checked hover") << "all"
                                       << "checked hover" << green << olive << brown;
    // "normal": only the normal set was given: every state paints with it.
    QTest::newRow("normal only hover") << "normal"
                                       << "hover" << red << navy << grey;
    QTest::newRow("normal only pressed") << "normal"
                                         << "pressed" << red << navy << grey;
    QTest::newRow("normal only disabled") << "normal"
                                          << "disabled" << red << navy << grey;
    // Checked borrows the pressed set even when there is none: nothing but white text.
    QTest::newRow("normal only checked") << "normal"
                                         << "checked" << QColor(Qt::white) << transparent << transparent;
    QTest::newRow("normal only checked hover") << "normal"
                                               << "checked hover" << QColor(Qt::white) << transparent << transparent;
    // "hovertext": a hover text colour alone makes a hover entry without frame or background.
    QTest::newRow("hover text hover") << "hovertext"
                                      << "hover" << green << transparent << transparent;
    QTest::newRow("hover text normal") << "hovertext"
                                       << "normal" << red << navy << grey;
    // "notext": no text colour at all.
    QTest::newRow("no text colour") << "notext"
                                    << "normal" << QColor(Qt::white) << navy << grey;
}

// Builds the colour sets named by "config", then applies the states found in "state", and compares
// what was painted.
void TestFlatButton::colourSetFollowsState()
{
    QFETCH(QString, config);
    QFETCH(QString, state);
    QFETCH(QColor, text);
    QFETCH(QColor, frame);
    QFETCH(QColor, background);

    KTavDesktopFlatButton button;
    QFont font = button.font();
    // Large bold letters have strokes wide enough for pixels in the pure text colour, which lookOf
    // depends on.
    font.setPixelSize(20);
    font.setBold(true);
    button.setFont(font);
    button.setText(QStringLiteral("HH"));
    button.resize(80, 32);
    button.setFrameStyle(KTavDesktopFlatButton::UnderlineFrame);
    if (config == QLatin1String("all")) {
        // The arguments stand for normal, hover, pressed and disabled, in that order. With "all" a
        // hovered button therefore has green text, an olive frame and a brown background.
        button.setTextColors(red, green, blue, cyan);
        button.setFrameColors(navy, olive, teal, maroon);
        button.setBackgroundColors(grey, brown, yellow, magenta);
    } else if (config == QLatin1String("normal")) {
        button.setTextColors(red, none, none, none);
        button.setFrameColors(navy, none, none, none);
        button.setBackgroundColors(grey, none, none, none);
    } else if (config == QLatin1String("hovertext")) {
        button.setTextColors(red, green, none, none);
        button.setFrameColors(navy, none, none, none);
        button.setBackgroundColors(grey, none, none, none);
    } else {
        button.setFrameColors(navy, none, none, none);
        button.setBackgroundColors(grey, none, none, none);
    }

    // Setting the attribute directly makes the button count as hovered without moving a pointer.
    // The search within the string also matches "checked hover".
    if (state.contains(QLatin1String("hover")))
        button.setAttribute(Qt::WA_UnderMouse);
    if (state == QLatin1String("pressed"))
        button.setDown(true);
    if (state == QLatin1String("disabled"))
        button.setEnabled(false);
    if (state.startsWith(QLatin1String("checked"))) {
        // A button that isn't checkable ignores setChecked, so this has to come first.
        button.setCheckable(true);
        button.setChecked(true);
    }

    const Look look = lookOf(grabbed(button));
    QCOMPARE(look.background, background);
    QCOMPARE(look.frame, frame);
    QCOMPARE(look.text, text);
}

void TestFlatButton::roundedFrameLaysTranslucentBackgroundOnWhite()
{
    KTavDesktopFlatButton button;
    button.resize(96, 32);
    button.setFrameStyle(KTavDesktopFlatButton::RoundedFrame);
    button.setRadius(4);
    button.setFrameColors(red, none, none, none);
    // With alpha 128 over white, red and green become 255 - 128 = 127 while blue stays 255. The
    // checks below allow a difference of 2 for rounding.
    button.setBackgroundColors(QColor(0, 0, 255, 128), none, none, none);
    const QImage image = grabbed(button);
    // The one-pixel ring in the frame colour, the inside the background over white.
    QCOMPARE(image.pixelColor(48, 0), red);
    QCOMPARE(image.pixelColor(0, 16), red);
    QCOMPARE(image.pixelColor(95, 16), red);
    const QColor inside = image.pixelColor(48, 16);
    QCOMPARE(inside.alpha(), 255);
    QVERIFY(qAbs(inside.red() - 127) <= 2);
    QVERIFY(qAbs(inside.green() - 127) <= 2);
    QCOMPARE(inside.blue(), 255);

    // An opaque background is not laid on white, and a thicker ring shows more frame.
    button.setBackgroundColors(green, none, none, none);
    // The ring now covers rows 0 to 2, so row 3 is the first one in the background colour.
    button.setBorderWidth(3);
    const QImage thick = grabbed(button);
    QCOMPARE(thick.pixelColor(48, 2), red);
    QCOMPARE(thick.pixelColor(48, 3), green);
}

void TestFlatButton::roundedCornersAreAntialiased()
{
    KTavDesktopFlatButton button;
    button.resize(60, 30);
    button.setBackgroundColors(blue, none, none, none);
    // Without a radius the background reaches into the very corner, which makes the transparent
    // corner below an effect of the radius.
    QCOMPARE(grabbed(button).pixelColor(0, 0), blue);
    button.setRadius(8);
    const QImage image = grabbed(button);
    QCOMPARE(image.pixelColor(0, 0).alpha(), 0);
    // With radius 8 the arc is centred at (8, 8). The inner corner of this pixel, (3, 2), is about
    // 7.8 away and its centre about 8.5, so the arc cuts through it and it is partly covered.
    QVERIFY(image.pixelColor(2, 1).alpha() > 0 && image.pixelColor(2, 1).alpha() < 255);
    QCOMPARE(image.pixelColor(30, 15), blue);
}

// "extraWidth" is what is added to the width of the text: 16 for the icon size, plus the spacing
// where there is both text and an icon. The row with an icon alone expects 16 by 16 and leaves it
// unused.
void TestFlatButton::sizeHintCountsTextIconAndSpacing_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("withIcon");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("extraWidth");
    QTest::addColumn<qreal>("factor");
    // The icon size's width is always counted; the spacing only with text and an icon.
    QTest::newRow("text only") << QStringLiteral("Search") << false << 0 << 16 << 1.0;
    QTest::newRow("icon only") << QString() << true << 0 << 0 << 1.0;
    QTest::newRow("text and icon left") << QStringLiteral("Search") << true << 0 << 16 + 6 << 1.0;
    QTest::newRow("text and icon right") << QStringLiteral("Search") << true << 1 << 16 + 6 << 1.0;
    // The spacing is 6 scaled pixels, truncated.
    QTest::newRow("text and icon at 1.5") << QStringLiteral("Search") << true << 0 << 16 + 9 << 1.5;
    QTest::newRow("text only at 1.5") << QStringLiteral("Search") << false << 0 << 16 << 1.5;
}

void TestFlatButton::sizeHintCountsTextIconAndSpacing()
{
    QFETCH(QString, text);
    QFETCH(bool, withIcon);
    QFETCH(int, position);
    QFETCH(int, extraWidth);
    QFETCH(qreal, factor);

    // The factor applies just while the button is constructed and is back at 1.0 when the hint is
    // taken. The expected spacing of 9 thus requires the button to settle it in its constructor.
    KLiteStyle::setScaleFactorSeam(factor);
    KTavDesktopFlatButton button;
    KLiteStyle::setScaleFactorSeam(1.0);
    button.setIconSize(QSize(16, 16));
    button.setText(text);
    button.setIconPosition(position);
    if (withIcon)
        button.setIcon(solidIcon(red));
    // Measured with the button's own font, so the expectation holds for whatever font the machine
    // supplies.
    const QSize textSize = button.fontMetrics().size(Qt::TextSingleLine, text);
    const QSize expected
        = text.isEmpty() ? QSize(16, 16) : QSize(textSize.width() + extraWidth, qMax(textSize.height(), 16));
    QCOMPARE(button.sizeHint(), expected);

    button.setContentsMargins(2, 3, 4, 5);
    // The margins add up per direction: 2 + 4 = 6 to the width and 3 + 5 = 8 to the height.
    QCOMPARE(button.sizeHint(), expected + QSize(6, 8));
}

void TestFlatButton::iconPositionPlacesIconAndText_data()
{
    QTest::addColumn<int>("position");
    QTest::newRow("icon left") << 0;
    QTest::newRow("icon right") << 1;
    QTest::newRow("other position") << 2;
}

void TestFlatButton::iconPositionPlacesIconAndText()
{
    QFETCH(int, position);
    KTavDesktopFlatButton button;
    QFont font = button.font();
    font.setPixelSize(20);
    font.setBold(true);
    button.setFont(font);
    button.setText(QStringLiteral("HH"));
    button.setIcon(solidIcon(red));
    button.setIconSize(QSize(16, 16));
    button.setIconPosition(position);
    button.setTextColors(blue, none, none, none);
    button.setBackgroundColors(grey, none, none, none);
    button.resize(200, 40);

    const QImage image = grabbed(button);
    QCOMPARE(image.pixelColor(1, 1), grey);
    // For a position that is neither left nor right the background is still painted, but neither
    // the icon nor the text.
    if (position == 2) {
        QVERIFY(!containsColour(image, image.rect(), red));
        QVERIFY(!containsColour(image, image.rect(), blue));
        return;
    }
    // The content is centred: icon and text sit together, the icon on the chosen side.
    const QSize hint = button.sizeHint();
    // A hint 52 wide, for example, puts the content in columns 74 to 125 of the 200.
    const int contentLeft = (200 - hint.width()) / 2;
    const int contentRight = contentLeft + hint.width() - 1;
    // The icon is centred vertically: (40 - 16) / 2 = 12. On the right it starts 15 columns before
    // the last content column, so that its 16 columns end there.
    const QRect iconArea = position == 0 ? QRect(contentLeft, 12, 16, 16) : QRect(contentRight - 15, 12, 16, 16);
    QCOMPARE(image.pixelColor(iconArea.topLeft()), red);
    QCOMPARE(image.pixelColor(iconArea.bottomRight()), red);
    QCOMPARE(image.pixelColor(position == 0 ? iconArea.left() - 1 : iconArea.right() + 1, 20), grey);
    // Six columns of spacing lie between icon and text. With the icon on the left the text area
    // begins at the seventh column after the icon's last one and runs to the end of the content.
    const QRect textArea = position == 0 ? QRect(iconArea.right() + 7, 0, contentRight - iconArea.right() - 6, 40)
                                         : QRect(contentLeft, 0, iconArea.left() - 6 - contentLeft, 40);
    QVERIFY(containsColour(image, textArea, blue));
    // Everything from the icon's outer edge to the edge of the button has to be free of text.
    const QRect otherSide = position == 0 ? QRect(0, 0, iconArea.left(), 40)
                                          : QRect(iconArea.right() + 1, 0, 200 - iconArea.right() - 1, 40);
    QVERIFY(!containsColour(image, otherSide, blue));
}

void TestFlatButton::iconOnlyIsCentred()
{
    KTavDesktopFlatButton button;
    button.setIcon(solidIcon(red));
    button.setIconSize(QSize(16, 16));
    button.resize(40, 30);
    const QImage image = grabbed(button);
    // The icon starts at ((40 - 16) / 2, (30 - 16) / 2) = (12, 7) and ends at (27, 22). The pixels
    // checked after these two lie just outside and have to be transparent.
    QCOMPARE(image.pixelColor(12, 7), red);
    QCOMPARE(image.pixelColor(27, 22), red);
    QCOMPARE(image.pixelColor(11, 15).alpha(), 0);
    QCOMPARE(image.pixelColor(28, 15).alpha(), 0);
    QCOMPARE(image.pixelColor(20, 6).alpha(), 0);
}

void TestFlatButton::iconModeFollowsMouseNotColourSet_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<QColor>("icon");
    QTest::newRow("normal") << "normal" << red;
    // Hover takes the image of the active mode and pressed that of the selected mode, the second
    // and third colours given to solidIcon.
    QTest::newRow("hover") << "hover" << green;
    QTest::newRow("pressed") << "pressed" << blue;
    // A checked button borrows the pressed colours, but its icon stays normal.
    QTest::newRow("checked") << "checked" << red;
    // No disabled image: the normal one is painted as it is, not a greyed copy.
    QTest::newRow("disabled") << "disabled" << red;
}

void TestFlatButton::iconModeFollowsMouseNotColourSet()
{
    QFETCH(QString, state);
    QFETCH(QColor, icon);
    KTavDesktopFlatButton button;
    button.setIcon(solidIcon(red, green, blue));
    button.setIconSize(QSize(16, 16));
    // The pressed background is yellow and a checked button borrows it, so a red icon in the
    // checked state shows that the icon's mode is chosen separately from the colour set.
    button.setBackgroundColors(grey, none, yellow, none);
    // The button is exactly as large as the icon, so its centre pixel belongs to the icon and not
    // to the background.
    button.resize(16, 16);
    if (state == QLatin1String("hover"))
        button.setAttribute(Qt::WA_UnderMouse);
    if (state == QLatin1String("pressed"))
        button.setDown(true);
    if (state == QLatin1String("checked")) {
        button.setCheckable(true);
        button.setChecked(true);
    }
    if (state == QLatin1String("disabled"))
        button.setEnabled(false);
    QCOMPARE(grabbed(button).pixelColor(8, 8), icon);
}

QTEST_MAIN(TestFlatButton)
#include "tst_ktavdesktopflatbutton.moc"
