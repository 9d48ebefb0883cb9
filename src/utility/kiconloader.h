#pragma once

#include <QHash>
#include <QIcon>
#include <QObject>

// Turns an icon spec ("normal;active;selected;disabled" resource names) into an icon from the
// module's resources, plain or high-dpi by the screen's factor, built once per spec.
class KIconLoader : public QObject
{
    Q_OBJECT
public:
    explicit KIconLoader(QObject *parent = nullptr);

    // Null for an empty spec. The cache key is the icon spec alone: a later suffix for the same spec
    // gets the icon built first.
    QIcon loadIcon(const QString &spec, const QString &suffix);

    // The process-wide loader, alive while the module is loaded.
    static KIconLoader *instance();

private:
    QHash<QString, QIcon> cache;
};

// ":/icon/<name><suffix>", or ":/icon/highdpi/<name><suffix>" above a scale factor of 1.
QString iconResourcePath(const QString &name, const QString &suffix);
// The widget icon of a spec, from PNG resources.
QIcon pngIcon(const QString &spec);
