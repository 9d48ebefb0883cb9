#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QMap>

class QStyleOptionButton;

// The module's one push-button look: painted from a colour set per visual state (normal, hover,
// pressed, disabled) with an optional underline or rounded frame and an icon beside the text.
class KTavDesktopFlatButton : public QAbstractButton
{
    Q_OBJECT
public:
    enum FrameStyle { NoFrame = 0, UnderlineFrame = 1, RoundedFrame = 2 };
    enum IconPosition { IconLeft = 0, IconRight = 1 };

    explicit KTavDesktopFlatButton(QWidget *parent = nullptr);

    // The normal colour is always stored; the others only when valid. None of them repaints.
    void setTextColors(const QColor &normal, const QColor &hover = QColor(), const QColor &pressed = QColor(),
                       const QColor &disabled = QColor());
    void setFrameColors(const QColor &normal, const QColor &hover = QColor(), const QColor &pressed = QColor(),
                        const QColor &disabled = QColor());
    void setBackgroundColors(const QColor &normal, const QColor &hover = QColor(), const QColor &pressed = QColor(),
                             const QColor &disabled = QColor());

    void setRadius(int radius);
    void setBorderWidth(int width);
    void setIconPosition(int position);
    void setFrameStyle(int style);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    enum State { Normal = 0, Hover = 1, Pressed = 2, Disabled = 3 };

    // An invalid colour leaves its layer undrawn (the text is then white).
    struct ColorSet
    {
        QColor text;
        QColor frame;
        QColor background;
    };

    void setLayerColors(QColor ColorSet::*layer, const QColor &normal, const QColor &hover, const QColor &pressed,
                        const QColor &disabled);
    ColorSet colorSetFor(const QStyleOptionButton &option) const;
    void layoutContent(const QRect &content, QRect *iconRect, QRect *textRect) const;
    void paintBackground(QPainter &painter, const ColorSet &colors) const;
    void paintFrame(QPainter &painter, const ColorSet &colors) const;
    void paintText(QPainter &painter, const ColorSet &colors, const QRect &textRect) const;
    void paintIcon(QPainter &painter, const QStyleOptionButton &option, const QRect &iconRect) const;

    int borderWidth;
    int radius = 0;
    int spacing;
    int frameStyle = NoFrame;
    int iconPosition = IconLeft;
    QMap<int, ColorSet> colorMap;
};
