#pragma once

#include <QIcon>
#include <QIconEngine>
#include <QString>

// An icon over one of the module's ".ico" resources whose frames are read only when the icon is
// first drawn or measured, so that building the type table costs nothing.
class KFileIconEngine : public QIconEngine
{
public:
    explicit KFileIconEngine(const QString &resourcePath);
    ~KFileIconEngine() override;

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override;
    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override;
    QString key() const override;
    QIconEngine *clone() const override;
    void virtual_hook(int id, void *data) override;

    bool framesLoaded() const { return loaded; }

private:
    void loadFrames();

    QString resourcePath;
    QIcon frames;
    bool loaded = false;
};
