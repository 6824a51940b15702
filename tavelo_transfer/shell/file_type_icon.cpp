#include "file_type_icon.h"

#include "shared/platform/file_icon.h"
#include "shared/platform/system_file_icons.h"
#include "tinted_svg_provider.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPointer>
#include <QQuickWindow>

#include <cmath>

namespace tavelo::shared {

FileTypeIcon::FileTypeIcon(QQuickItem* parent)
    : QQuickPaintedItem(parent)
{
    setImplicitSize(_size, _size);
    setAntialiasing(true);
}

void FileTypeIcon::setExtension(const QString& extension)
{
    if (extension == _extension)
        return;
    _extension = extension;
    _inputsChanged();
}

void FileTypeIcon::setIsDirectory(bool isDirectory)
{
    if (isDirectory == _isDirectory)
        return;
    _isDirectory = isDirectory;
    _inputsChanged();
}

void FileTypeIcon::setSize(qreal size)
{
    if (qFuzzyCompare(size, _size))
        return;
    _size = size;
    setImplicitSize(size, size);
    _inputsChanged();
}

void FileTypeIcon::setColor(const QColor& color)
{
    if (color == _color)
        return;
    _color = color;
    Q_EMIT inputsChanged();
    update();
}

QString FileTypeIcon::glyph() const
{
    return _isDirectory ? kFolderGlyph : getFileIcon(_extension);
}

void FileTypeIcon::_inputsChanged()
{
    Q_EMIT inputsChanged();
    _ask();
    update();
}

void FileTypeIcon::componentComplete()
{
    QQuickPaintedItem::componentComplete();
    _ask();
}

void FileTypeIcon::itemChange(ItemChange change, const ItemChangeData& value)
{
    QQuickPaintedItem::itemChange(change, value);
    if (change == ItemDevicePixelRatioHasChanged || change == ItemSceneChange)
        _ask();
}

qreal FileTypeIcon::_devicePixelRatio() const
{
    if (const QQuickWindow* w = window())
        return w->effectiveDevicePixelRatio();
    return qApp ? qApp->devicePixelRatio() : 1.0;
}

void FileTypeIcon::_ask()
{
    if (!isComponentComplete())
        return;
    const QString key = SystemFileIcons::keyFor(_extension, _isDirectory);
    const int pixels = int(std::ceil(_size * _devicePixelRatio() - 1e-9));
    const QString cache = SystemFileIcons::cacheKey(key, pixels);
    if (cache == _askedKey)
        return;
    _askedKey = cache;
    SystemFileIcons* icons = pixels > 0 ? SystemFileIcons::instance() : nullptr;
    _image = icons ? icons->peek(key, pixels) : std::nullopt;
    Q_EMIT shownChanged();
    update();
    if (!icons || icons->isSettled(key, pixels))
        return;
    icons->resolve(key, pixels, [self = QPointer<FileTypeIcon>(this), cache](const IconOutcome& outcome) {
        // A removed view, a late answer for an older key, none or a failure: keep what is shown.
        if (!self || self->_askedKey != cache || outcome.failed || !outcome.image)
            return;
        self->_image = outcome.image;
        Q_EMIT self->shownChanged();
        self->update();
    });
}

void FileTypeIcon::paint(QPainter* painter)
{
    const qreal edge = std::min({_size, width(), height()});
    if (edge <= 0)
        return;
    const QRectF square((width() - edge) / 2, (height() - edge) / 2, edge, edge);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    if (_image) {
        QSizeF fitted = QSizeF(_image->size()).scaled(square.size(), Qt::KeepAspectRatio);
        const QRectF target(square.center().x() - fitted.width() / 2, square.center().y() - fitted.height() / 2,
            fitted.width(), fitted.height());
        painter->drawImage(target, *_image);
        return;
    }
    const int pixels = int(std::ceil(edge * _devicePixelRatio() - 1e-9));
    const QImage glyphImage
        = shell::renderTintedSvg(QStringLiteral(":/icons/%1.svg").arg(glyph()), QSize(pixels, pixels), _color);
    if (!glyphImage.isNull())
        painter->drawImage(square, glyphImage);
}

} // namespace tavelo::shared
