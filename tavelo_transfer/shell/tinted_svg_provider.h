#pragma once

#include <QColor>
#include <QImage>
#include <QQuickImageProvider>

class QSvgRenderer;

namespace tavelo::shell {

// Draws an SVG at a size with every drawn pixel in one colour, keeping its own coverage (source-in). An SVG
// that does not parse gives a null image.
QImage renderTintedSvg(const QString& svgPath, QSize size, const QColor& color);
QImage renderTintedSvg(QSvgRenderer& renderer, QSize size, const QColor& color);

// The App's glyphs for QML, tinted: "image://tinted/<icon name>/<colour>", the colour as hex digits without "#"
// (RRGGBB or AARRGGBB), the icon from ":/icons/<icon name>.svg".
//   Image { source: "image://tinted/devices/" + String(color).substring(1); sourceSize: Qt.size(18, 18) }
// An unknown icon or colour gives an empty image of the requested size (and a warning once per icon).
class TintedSvgProvider final : public QQuickImageProvider {
public:
    static inline const QString kId = QStringLiteral("tinted");
    static constexpr int kDefaultSize = 18;

    TintedSvgProvider();
    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;
};

} // namespace tavelo::shell
