/*
 * Renders SVG icons as images in a single colour and serves them to QML through an image provider.
 * requestImage splits the id into icon and colour, has renderTintedSvg draw the icon, and replaces
 * a null result with a transparent image.
 */
#include "shell/tinted_svg_provider.h"

#include "tavelo_shell_log.h"

#include <QPainter>
#include <QSvgRenderer>

namespace tavelo::shell {

QImage renderTintedSvg(const QString& svgPath, QSize size, const QColor& color)
{
    QSvgRenderer renderer(svgPath);
    return renderTintedSvg(renderer, size, color);
}

QImage renderTintedSvg(QSvgRenderer& renderer, QSize size, const QColor& color)
{
    if (!renderer.isValid() || size.isEmpty())
        return {};
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
    // SourceIn keeps the alpha already drawn and replaces the colour, so a half-covered edge pixel
    // stays half covered.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), color);
    painter.end();
    return image;
}

TintedSvgProvider::TintedSvgProvider()
    : QQuickImageProvider(QQuickImageProvider::Image)
{
}

QImage TintedSvgProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize)
{
    // Each side falls back on its own: a request of 40 x 0 gives 40 x 18.
    const QSize target(requestedSize.width() > 0 ? requestedSize.width() : kDefaultSize,
        requestedSize.height() > 0 ? requestedSize.height() : kDefaultSize);
    if (size)
        *size = target;
    // Split at the last slash, so an icon name may itself contain slashes.
    const qsizetype slash = id.lastIndexOf(u'/');
    const QString name = id.left(slash);
    const QColor color(QStringLiteral("#") + id.mid(slash + 1));
    QImage image;
    // A position of -1 means no slash and 0 an empty name; neither is looked up.
    if (slash > 0 && color.isValid())
        image = renderTintedSvg(QStringLiteral(":/icons/") + name + QStringLiteral(".svg"), target, color);
    if (image.isNull()) {
        qCWarning(lcTaveloShell).noquote() << "no glyph for" << id;
        image = QImage(target, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
    }
    return image;
}

} // namespace tavelo::shell
