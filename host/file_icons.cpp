/*
 * Turns a file key into PNG bytes in a chain: key to MIME type, MIME type to theme icon, icon to a
 * square image, image to PNG. The channel handler checks the call's argument types first and then
 * runs that chain. An icon that can't be found or encoded is passed up as an empty optional, which
 * the handler answers as a successful null. The theme fallback changes process-wide QIcon
 * settings, so it affects the chain only for lookups made after it.
 */
#include "file_icons.h"

#include <QBuffer>
#include <QIcon>
#include <QImage>
#include <QImageWriter>
#include <QMimeDatabase>
#include <QPainter>
#include <QStandardPaths>

#include <algorithm>

namespace tavelo::host {

namespace {

QMimeType mimeTypeFor(const QString& key)
{
    QMimeDatabase db;
    if (key == QLatin1String("folder"))
        return db.mimeTypeForName(QStringLiteral("inode/directory"));
    if (!key.isEmpty()) {
        // MatchExtension judges by the name alone, so "file.pdf" need not exist to give
        // application/pdf. An unknown extension yields the default type and falls through to
        // octet-stream.
        const QMimeType byName = db.mimeTypeForFile(QStringLiteral("file.") + key, QMimeDatabase::MatchExtension);
        if (byName.isValid() && !byName.isDefault())
            return byName;
    }
    return db.mimeTypeForName(QStringLiteral("application/octet-stream"));
}

QIcon iconFor(const QMimeType& type)
{
    // Goes from the most specific name to the most general: a PDF tries "application-pdf", then
    // its generic name, then the two catch-all icons.
    for (const QString& name : {type.iconName(), type.genericIconName(), QStringLiteral("application-x-generic"),
             QStringLiteral("text-x-generic")}) {
        if (name.isEmpty())
            continue;
        const QIcon icon = QIcon::fromTheme(name);
        if (!icon.isNull())
            return icon;
    }
    return {};
}

} // namespace

std::optional<QByteArray> FileIcons::png(const QString& key, qint64 pixels)
{
    const QIcon icon = iconFor(mimeTypeFor(key));
    if (icon.isNull())
        return std::nullopt;
    // Clamping happens in 64 bits before the narrowing to int, so 5000000000 becomes 512 rather
    // than a wrapped number, and -1 becomes 8.
    const int edge = int(std::clamp<qint64>(pixels, kMinEdge, kMaxEdge));
    QImage image(edge, edge, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return std::nullopt;
    // A new QImage has uninitialised pixels; without the fill, the parts the icon leaves uncovered
    // would show garbage.
    image.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the image is saved.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        icon.paint(&painter, QRect(0, 0, edge, edge));
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        return std::nullopt;
    return bytes;
}

void FileIcons::useThemeFallback()
{
    // The existing paths stay in front, so they keep precedence over the folders added here, and a
    // folder already listed is not added twice.
    QStringList paths = QIcon::themeSearchPaths();
    for (const QString& dir : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation)) {
        const QString icons = dir + QStringLiteral("/icons");
        if (!paths.contains(icons))
            paths.append(icons);
    }
    QIcon::setThemeSearchPaths(paths);
    if (QIcon::themeName().isEmpty() || QIcon::themeName() == QLatin1String("hicolor"))
        QIcon::setThemeName(QStringLiteral("Adwaita"));
}

MethodResult FileIcons::handle(const MethodCall& call)
{
    if (call.method != QLatin1String("icon") || call.arguments.typeId() != QMetaType::QVariantMap)
        return MethodResult::notImplemented();
    const QVariantMap args = call.arguments.toMap();
    const QVariant key = args.value(QStringLiteral("key"));
    const QVariant size = args.value(QStringLiteral("size"));
    // The type must match exactly: a size held as a 32-bit int is refused, not converted.
    if (key.typeId() != QMetaType::QString || size.typeId() != QMetaType::LongLong)
        return MethodResult::notImplemented();
    const auto bytes = png(key.toString(), size.toLongLong());
    if (!bytes)
        return MethodResult::success();
    return MethodResult::success(QVariantMap{{QStringLiteral("png"), *bytes}});
}

} // namespace tavelo::host
