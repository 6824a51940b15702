#include "android_thumbnail.h"

#include "shared/platform/system_file_icons.h"
#include "usb/application/thumbnail_cache.h"

#include <qcoro/qcorotask.h>

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <functional>

namespace tavelo::usb {

namespace {

QCoro::Task<void> fetchInto(QPointer<AndroidThumbnailPicture> view, QPointer<ThumbnailCache> cache,
    AndroidFsEntry entry, std::function<void(const std::optional<QByteArray>&)> show)
{
    const std::optional<QByteArray> bytes = co_await cache->thumbnailFor(std::move(entry));
    if (view)
        show(bytes);
}

} // namespace

AndroidThumbnailPicture::AndroidThumbnailPicture(QQuickItem* parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void AndroidThumbnailPicture::setEntry(const QVariant& value)
{
    const AndroidFsEntry entry = value.value<AndroidFsEntry>();
    const bool samePath = entry.path == _entry.path;
    _entry = entry;
    Q_EMIT entryChanged();
    if (samePath)
        return;
    _image = QImage();
    _fetched = false;
    ++_generation;
    _setStage(Stage::Placeholder);
    update();
    if (isComponentComplete())
        _fetch();
}

QObject* AndroidThumbnailPicture::cache() const
{
    return _cache.data();
}

void AndroidThumbnailPicture::setCache(QObject* cache)
{
    auto* typed = qobject_cast<ThumbnailCache*>(cache);
    if (typed == _cache)
        return;
    _cache = typed;
    Q_EMIT cacheChanged();
    if (!_fetched && isComponentComplete())
        _fetch();
}

void AndroidThumbnailPicture::setRadius(qreal radius)
{
    if (qFuzzyCompare(radius, _radius))
        return;
    _radius = radius;
    Q_EMIT radiusChanged();
    update();
}

QString AndroidThumbnailPicture::extension() const
{
    return shared::SystemFileIcons::extensionOf(_entry.name());
}

void AndroidThumbnailPicture::componentComplete()
{
    QQuickPaintedItem::componentComplete();
    _fetch();
}

void AndroidThumbnailPicture::_fetch()
{
    if (!_cache || _entry.path.isEmpty())
        return;
    const quint64 generation = ++_generation;
    const QString path = _entry.path;
    QPointer<AndroidThumbnailPicture> self(this);
    fetchInto(self, _cache, _entry, [this, generation, path](const std::optional<QByteArray>& bytes) {
        if (generation == _generation && path == _entry.path)
            _show(bytes);
    });
}

void AndroidThumbnailPicture::_show(const std::optional<QByteArray>& bytes)
{
    _fetched = true;
    _image = bytes ? QImage::fromData(*bytes) : QImage();
    _setStage(_image.isNull() ? Stage::FileIcon : Stage::Picture);
    update();
}

void AndroidThumbnailPicture::_setStage(Stage stage)
{
    if (stage == _stage)
        return;
    _stage = stage;
    Q_EMIT stageChanged();
}

void AndroidThumbnailPicture::paint(QPainter* painter)
{
    if (_stage != Stage::Picture || _image.isNull() || width() <= 0 || height() <= 0)
        return;
    const QRectF box(0, 0, width(), height());
    // Scaled to cover the box, centred; what does not fit is cut off.
    const qreal scale = std::max(box.width() / _image.width(), box.height() / _image.height());
    const QSizeF shown(_image.width() * scale, _image.height() * scale);
    const QRectF target(
        box.center().x() - shown.width() / 2, box.center().y() - shown.height() / 2, shown.width(), shown.height());
    QPainterPath clip;
    clip.addRoundedRect(box, _radius, _radius);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->setClipPath(clip);
    painter->drawImage(target, _image);
}

} // namespace tavelo::usb
