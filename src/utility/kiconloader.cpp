/*
 * Builds icons from resource pixmaps and keeps them in one loader shared by the module. A spec is
 * split at its semicolons, each part becomes a resource path for the current scale factor, and its
 * pixmap is added under the mode its position stands for. The cache has no lock, so calls must
 * stay on one thread.
 */
#include "kiconloader.h"
#include "kdpiutil.h"
#include "kimagepreload.h"

#include <QPixmap>

namespace {

// Built when the module is loaded, freed when it is unloaded.
KIconLoader processIconLoader;

} // namespace

KIconLoader::KIconLoader(QObject *parent)
    : QObject(parent)
{
}

QIcon KIconLoader::loadIcon(const QString &spec, const QString &suffix)
{
    if (spec.isEmpty())
        return QIcon();
    const auto cached = cache.constFind(spec);
    if (cached != cache.constEnd())
        return cached.value();

    static const QIcon::Mode modes[] = {QIcon::Normal, QIcon::Active, QIcon::Selected, QIcon::Disabled};
    const QStringList parts = spec.split(QLatin1Char(';'), Qt::KeepEmptyParts, Qt::CaseSensitive);
    QIcon icon;
    for (int i = 0; i < parts.size() && i < 4; ++i) {
        // An empty part is skipped but still counts as a position: "a;;c" fills Normal and
        // Selected.
        if (parts.at(i).isEmpty())
            continue;
        icon.addPixmap(loadPixmap(iconResourcePath(parts.at(i), suffix)), modes[i], QIcon::Off);
    }
    cache.insert(spec, icon);
    return icon;
}

KIconLoader *KIconLoader::instance()
{
    return &processIconLoader;
}

QString iconResourcePath(const QString &name, const QString &suffix)
{
    const QString pattern
        = dpiScaleFactor() > 1.0 ? QStringLiteral(":/icon/highdpi/%1%2") : QStringLiteral(":/icon/%1%2");
    return pattern.arg(name, suffix);
}

QIcon pngIcon(const QString &spec)
{
    return KIconLoader::instance()->loadIcon(spec, QStringLiteral(".png"));
}
