/*
 * Turns a text into a QR module image and paints it on a rounded white tile. A property change
 * emits changed, whose handler encodes the text again and schedules a repaint, so paint only
 * scales the image it finds.
 */
#include "qr_code_item.h"

#include <qrencode.h>

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <memory>

namespace tavelo::sharing {

QImage qrModules(const QByteArray& text, bool levelL)
{
    if (text.isEmpty())
        return {};
    const std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeString8bit(text.constData(), 0, levelL ? QR_ECLEVEL_L : QR_ECLEVEL_M), &QRcode_free);
    if (!code)
        return {};
    const int n = code->width;
    QImage image(n, n, QImage::Format_Mono);
    image.setColor(0, qRgb(255, 255, 255));
    image.setColor(1, qRgb(0, 0, 0));
    // The lowest bit of a module's byte tells dark from light; the higher bits carry other flags,
    // hence the mask.
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            image.setPixel(x, y, code->data[y * n + x] & 1 ? 1 : 0);
    return image;
}

QrCodeItem::QrCodeItem(QQuickItem* parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    connect(this, &QrCodeItem::changed, this, [this] {
        _modules = qrModules(_text.toUtf8(), _levelL);
        update();
    });
}

void QrCodeItem::setText(const QString& text)
{
    if (text == _text)
        return;
    _text = text;
    Q_EMIT changed();
}

void QrCodeItem::paint(QPainter* painter)
{
    const QRectF tile(0, 0, width(), height());
    QPainterPath rounded;
    rounded.addRoundedRect(tile, _radius, _radius);
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->fillPath(rounded, Qt::white);
    if (_modules.isNull())
        return;
    // At 148 by 148 with margin 8, inner is 132: a 29-module code gets scale int(4.55) = 4, side
    // 116 and origin 16. Scale never drops below 1, so a tiny item is painted past its margin.
    const qreal inner = std::min(width(), height()) - 2 * _margin;
    const int n = _modules.width();
    const int scale = std::max(1, int(inner / n));
    const int side = scale * n;
    const int x0 = int((width() - side) / 2);
    const int y0 = int((height() - side) / 2);
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter->drawImage(QRect(x0, y0, side, side), _modules);
}

} // namespace tavelo::sharing
