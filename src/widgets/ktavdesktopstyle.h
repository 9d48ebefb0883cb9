#pragma once

#include <QProxyStyle>

// The process-wide style: the platform's own, with pop-up menus that leave their vertical margin
// to the style sheet and have a wider panel border.
class KTavDesktopStyle : public QProxyStyle
{
    Q_OBJECT
public:
    explicit KTavDesktopStyle(QStyle *style = nullptr);

    int pixelMetric(PixelMetric metric, const QStyleOption *option = nullptr,
                    const QWidget *widget = nullptr) const override;
};
