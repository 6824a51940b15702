/*
 * Draws a section's tinted artwork as two slowly moving layers and cross-fades when the section
 * changes. SectionBackground owns one DriftController and creates a ParallaxSvg per shown section,
 * which all follow that drift. Each ParallaxSvg has a ParallaxRaster that turns the SVG into a
 * bitmap in the background; when the bitmap arrives, or the drift has moved far enough, the item
 * asks for a repaint and updatePaintNode() applies the new texture or pose. Nothing is shown or
 * followed until componentComplete() has run.
 */
#include "shell/section_background.h"

#include "platform/app_paths.h"
#include "shell/nav_item.h"
#include "shell/tinted_svg_provider.h"
#include "shell/visibility_window.h"
#include "shell/visible_motion.h"
#include "tavelo_shell_log.h"
#include "theme/system_appearance.h"

#include <QFile>
#include <QFutureWatcher>
#include <QPropertyAnimation>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGOpacityNode>
#include <QSGTransformNode>
#include <QSvgRenderer>
#include <QtConcurrent/QtConcurrentRun>

#include <array>
#include <cmath>
#include <numbers>

namespace tavelo::shell {

namespace {

constexpr qreal kBackOpacity = 0.09;
constexpr qreal kFrontOpacity = 0.18;

} // namespace

LayerPose parallaxPose(ParallaxLayer layer, double t)
{
    const double a = 2 * std::numbers::pi * t;
    if (layer == ParallaxLayer::back) {
        return {.opacity = kBackOpacity,
            .scale = 1.14 + 0.03 * std::sin(0.35 * a),
            .angle = 0.025 * std::sin(0.3 * a),
            .dx = -35 * std::sin(0.6 * a + 2),
            .dy = 28 * std::cos(0.4 * a + 1.5)};
    }
    return {.opacity = kFrontOpacity,
        .scale = 1.08 + 0.03 * std::sin(0.5 * a),
        .angle = -0.018 * std::sin(0.5 * a + 1),
        .dx = 45 * std::sin(a),
        .dy = 35 * std::cos(0.7 * a)};
}

// The larger of the two ratios wins, so neither side falls short. A 200 x 100 image on a 400 x 400
// page gets s = max(2, 4) = 4, hence 800 x 400 placed at x = -200, y = 0. An empty image or page
// gives an empty rectangle and avoids dividing by zero.
QRectF coverRect(QSizeF image, QSizeF page)
{
    if (image.isEmpty() || page.isEmpty())
        return {};
    const qreal s = std::max(page.width() / image.width(), page.height() / image.height());
    const QSizeF size = image * s;
    return {QPointF((page.width() - size.width()) / 2, (page.height() - size.height()) / 2), size};
}

QMatrix4x4 poseMatrix(const LayerPose& pose, QSizeF page)
{
    const qreal cx = page.width() / 2;
    const qreal cy = page.height() / 2;
    QMatrix4x4 m;
    // QMatrix4x4 multiplies on the right, so a point meets these calls from last to first: centre
    // to origin, scale, turn, then move back with the shift. Reordering them would turn or scale
    // about the page's corner.
    m.translate(float(cx + pose.dx), float(cy + pose.dy));
    m.rotate(float(pose.angle * 180 / std::numbers::pi), 0, 0, 1);
    m.scale(float(pose.scale));
    m.translate(float(-cx), float(-cy));
    return m;
}

// A refused value leaves _last alone, so small steps add up: after 0.5, 0.502 is refused, but
// 0.504 passes because 0.004 exceeds 1/270 (about 0.0037).
bool DriftThrottle::pass(double value)
{
    if (_last >= 0 && std::abs(value - _last) < kDriftRebuildStep)
        return false;
    _last = value;
    return true;
}

// A clock passed in is not owned and must outlive the controller. _ownClock is declared before
// _clock, so it is already built when _clock takes its pointer.
DriftController::DriftController(const MonotonicClock* clock, QObject* parent)
    : QObject(parent)
    , _ownClock(clock ? nullptr : std::make_unique<SteadyMonotonicClock>())
    , _clock(clock ? clock : _ownClock.get())
{
    // A coarse timer may fire a few milliseconds early, below the throttle's step, and skip a pose.
    _timer.setTimerType(Qt::PreciseTimer);
    _timer.setInterval(kDriftTickMs);
    connect(&_timer, &QTimer::timeout, this, &DriftController::tick);
}

DriftController::~DriftController() = default;

void DriftController::start()
{
    if (_running)
        return;
    _running = true;
    // The value is always worked out from this anchor and not summed tick by tick, so late ticks
    // cause no lag.
    _startValue = _value;
    _startMs = _clock->elapsedMs();
    _timer.start();
    Q_EMIT runningChanged();
}

void DriftController::stop()
{
    if (!_running)
        return;
    // Takes in the time since the last tick. It has to come before _running is cleared, since
    // tick() does nothing once stopped.
    tick();
    _running = false;
    _timer.stop();
    Q_EMIT runningChanged();
}

void DriftController::tick()
{
    if (!_running)
        return;
    const double run = double(_clock->elapsedMs() - _startMs) / kDriftCycleMs;
    // Starting at 0.75, 9000 ms later run is 0.5 and the sum 1.25 wraps to 0.25.
    _value = std::fmod(_startValue + run, 1.0);
    Q_EMIT valueChanged();
}

void DriftController::seek(double value)
{
    _value = std::fmod(value, 1.0);
    // Moves the anchor too; otherwise the next tick of a running drift would jump back to the old
    // course.
    _startValue = _value;
    _startMs = _clock->elapsedMs();
    Q_EMIT valueChanged();
}

// Runs on a pool thread by default, so it works only with its arguments and locals.
QImage renderSectionArtwork(const QString& svgPath, const QColor& tint)
{
    // Read here, so that a missing artwork stays quiet.
    QFile file(svgPath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QSvgRenderer renderer(file.readAll());
    const QSize intrinsic = renderer.defaultSize();
    if (!renderer.isValid() || intrinsic.isEmpty())
        return {};
    const QSize size(
        int(std::ceil(intrinsic.width() * kArtworkScale)), int(std::ceil(intrinsic.height() * kArtworkScale)));
    return renderTintedSvg(renderer, size, tint);
}

ParallaxRaster::ParallaxRaster(QString svgPath, Rasterise rasterise, QObject* parent)
    : QObject(parent)
    , _path(std::move(svgPath))
    , _rasterise(rasterise ? std::move(rasterise) : [](const QString& path, const QColor& tint) {
        // run() copies the path and tint, so the job does not depend on this object staying alive.
        return QtConcurrent::run(renderSectionArtwork, path, tint);
    })
{
}

ParallaxRaster::~ParallaxRaster() = default;

// Only the newest tint is remembered: if B and then C arrive while A is being rastered, C comes
// next and B is skipped.
void ParallaxRaster::update(const QColor& tint)
{
    _tint = tint;
    rasterise();
}

void ParallaxRaster::rasterise()
{
    if (_busy || (_lastTint && *_lastTint == _tint))
        return;
    _busy = true;
    _lastTint = _tint;
    if (!_watcher) {
        _watcher = new QFutureWatcher<QImage>(this);
        // Connected before setFuture(), so that a raster that ends at once is still reported.
        connect(_watcher, &QFutureWatcherBase::finished, this, &ParallaxRaster::finished);
    }
    _watcher->setFuture(_rasterise(_path, _tint));
}

void ParallaxRaster::finished()
{
    const QFuture<QImage> future = _watcher->future();
    // A cancelled or empty future has no result to fetch and counts as a failed raster.
    QImage image = future.isValid() && future.resultCount() > 0 ? future.result() : QImage();
    _busy = false;
    if (image.isNull()) {
        _lastTint.reset();
        return;
    }
    _image = std::move(image);
    Q_EMIT imageChanged();
    // Picks up a tint that arrived meanwhile; if it is unchanged, the call returns at once.
    rasterise();
}

namespace {

// The artwork's nodes: one texture, two layers of opacity, transform and image.
class ArtworkNode final : public QSGNode {
public:
    // Children paint in the order they are appended, so index 0 lies behind index 1. The image
    // nodes come later, because only the window can create them.
    ArtworkNode()
    {
        for (std::size_t i = 0; i < layers.size(); ++i) {
            Layer& layer = layers[i];
            layer.opacity = new QSGOpacityNode;
            layer.transform = new QSGTransformNode;
            appendChildNode(layer.opacity);
            layer.opacity->appendChildNode(layer.transform);
        }
    }
    struct Layer {
        QSGOpacityNode* opacity = nullptr;
        QSGTransformNode* transform = nullptr;
        QSGImageNode* image = nullptr;
    };
    std::array<Layer, 2> layers;
    // Image nodes do not own their texture by default, so it is kept here for both.
    std::unique_ptr<QSGTexture> texture;
};

} // namespace

ParallaxSvg::ParallaxSvg(
    const QString& svgPath, DriftController* drift, ParallaxRaster::Rasterise rasterise, QQuickItem* parent)
    : QQuickItem(parent)
    , _raster(new ParallaxRaster(svgPath, std::move(rasterise), this))
    , _drift(drift)
    , _posedAt(drift ? drift->value() : 0)
{
    // Without this flag Qt never calls updatePaintNode().
    setFlag(ItemHasContents);
    connect(_raster, &ParallaxRaster::imageChanged, this, [this] {
        _imageDirty = true;
        update();
        Q_EMIT artworkChanged();
    });
    if (drift)
        connect(drift, &DriftController::valueChanged, this, &ParallaxSvg::driftMoved);
}

void ParallaxSvg::setTint(const QColor& tint)
{
    _raster->update(tint);
}

void ParallaxSvg::driftMoved()
{
    // Layers fading out and in throttle separately, each against its own last pose.
    if (!_drift || !_throttle.pass(_drift->value()))
        return;
    _posedAt = _drift->value();
    update();
}

// Called while the scene graph synchronises, with the GUI thread blocked if rendering is threaded,
// which is why it may read the item's members.
QSGNode* ParallaxSvg::updatePaintNode(QSGNode* old, UpdatePaintNodeData*)
{
    const QImage& image = _raster->image();
    if (image.isNull() || width() <= 0 || height() <= 0) {
        delete old;
        return nullptr;
    }
    auto* node = static_cast<ArtworkNode*>(old);
    if (!node) {
        node = new ArtworkNode;
        // A new node has no texture, even if this image was uploaded to an earlier node that was
        // deleted while the item had no size.
        _imageDirty = true;
    }
    if (_imageDirty) {
        // The reset frees the previous texture, so both image nodes must be given the new one in
        // this same pass.
        node->texture.reset(window()->createTextureFromImage(image));
        node->texture->setFiltering(QSGTexture::Linear);
        for (ArtworkNode::Layer& layer : node->layers) {
            if (!layer.image) {
                layer.image = window()->createImageNode();
                layer.transform->appendChildNode(layer.image);
            }
            layer.image->setTexture(node->texture.get());
            layer.image->setFiltering(QSGTexture::Linear);
        }
        _imageDirty = false;
    }
    const QSizeF page = size();
    // Only the image's proportions matter here, so the raster scale does not change the size on
    // screen.
    const QRectF cover = coverRect(image.size(), page);
    const std::array<ParallaxLayer, 2> order{ParallaxLayer::back, ParallaxLayer::front};
    for (std::size_t i = 0; i < order.size(); ++i) {
        const LayerPose pose = parallaxPose(order[i], _posedAt);
        ArtworkNode::Layer& layer = node->layers[i];
        layer.opacity->setOpacity(pose.opacity);
        layer.transform->setMatrix(poseMatrix(pose, page));
        layer.image->setRect(cover);
        layer.image->setSourceRect(QRectF(QPointF(0, 0), image.size()));
    }
    return node;
}

SectionBackground::SectionBackground(QQuickItem* parent)
    : QQuickItem(parent)
    , _drift(new DriftController(nullptr, this))
    , _visible(new VisibleMotion([this] { onMotionAllowedChanged(); }, this))
    , _assetPath([](int section) { return appAssetPath(backgroundOf(navItemAt(section))); })
{
    // The cover rectangle and the enlarged, shifted layers reach beyond the page.
    setClip(true);
    // Decoration only: the page above gets every click.
    setAcceptedMouseButtons(Qt::NoButton);
    setAcceptHoverEvents(false);
}

SectionBackground::~SectionBackground()
{
    // QObject deletes its children after this class's members are gone, and the callback captures
    // this, so it is disposed while they still exist.
    _visible->dispose();
}

void SectionBackground::setSection(int section)
{
    if (section == _section)
        return;
    _section = section;
    Q_EMIT sectionChanged();
    showSection();
}

void SectionBackground::setTint(const QColor& tint)
{
    if (tint == _tint)
        return;
    _tint = tint;
    Q_EMIT tintChanged();
    // Only the current artwork is tinted anew; one that is fading out keeps its colour.
    if (_current) {
        _current->setTint(_tint);
        Q_EMIT layersChanged();
    }
}

void SectionBackground::setMotion(QObject* motion)
{
    if (motion == _motionSource)
        return;
    _motionSource = motion;
    Q_EMIT motionChanged();
    follow();
}

bool SectionBackground::motionAllowed() const
{
    return _visible->motionAllowed();
}

int SectionBackground::layerCount() const
{
    int count = 0;
    for (QQuickItem* child : childItems())
        count += qobject_cast<ParallaxSvg*>(child) ? 1 : 0;
    return count;
}

bool SectionBackground::hasArtwork() const
{
    return _current && _current->hasImage();
}

// Takes effect with the next artwork created, so the one already shown keeps its source.
void SectionBackground::setArtworkSource(AssetPath path, ParallaxRaster::Rasterise rasterise)
{
    _assetPath = std::move(path);
    _rasterise = std::move(rasterise);
}

void SectionBackground::componentComplete()
{
    QQuickItem::componentComplete();
    // Must be set first, as follow() and showSection() return early without it.
    _complete = true;
    follow();
    showSection();
}

void SectionBackground::itemChange(ItemChange change, const ItemChangeData& data)
{
    QQuickItem::itemChange(change, data);
    if (change == ItemSceneChange)
        follow();
}

void SectionBackground::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // The layers have no anchors, so their size is passed on by hand.
    for (QQuickItem* child : childItems())
        child->setSize(newGeometry.size());
}

void SectionBackground::follow()
{
    // An object that is not a kit::SystemMotion casts to null and is passed on just like no motion
    // source.
    if (_complete)
        _visible->follow(window(), qobject_cast<kit::SystemMotion*>(_motionSource.data()));
}

void SectionBackground::onMotionAllowedChanged()
{
    const bool allowed = _visible->motionAllowed();
    if (allowed && !_drift->running()) {
        _drift->start();
        qCDebug(lcTaveloShell).noquote() << "[SectionBackground] drift started at" << _drift->value();
    } else if (!allowed && _drift->running()) {
        _drift->stop();
        qCDebug(lcTaveloShell).noquote() << "[SectionBackground] drift stopped at" << _drift->value();
    }
    Q_EMIT motionAllowedChanged();
}

void SectionBackground::showSection()
{
    // _shownSection starts at -1, so section 0 also gets its first artwork.
    if (!_complete || _section == _shownSection)
        return;
    _shownSection = _section;
    if (QPointer<ParallaxSvg> old = _current) {
        // With no start value the fade begins at the present opacity, so a layer replaced at 0.4
        // fades from 0.4 without a jump. As a child of the layer, the animation goes away with it.
        auto* fade = new QPropertyAnimation(old, "opacity", old);
        fade->setDuration(kSectionFadeMs);
        fade->setEndValue(0.0);
        connect(fade, &QAbstractAnimation::finished, this, [this, old] {
            if (!old)
                return;
            // Detaching first makes layerCount() drop at once. Deletion is deferred because the
            // animation now emitting belongs to the layer.
            old->setParentItem(nullptr);
            old->deleteLater();
            Q_EMIT layersChanged();
        });
        fade->start(QAbstractAnimation::DeleteWhenStopped);
    }
    auto* layer = new ParallaxSvg(_assetPath(_section), _drift, _rasterise, this);
    layer->setSize(size());
    // _current still holds the previous artwork here. The very first one has nothing to fade from
    // and appears at full opacity.
    if (_current) {
        layer->setOpacity(0);
        auto* fadeIn = new QPropertyAnimation(layer, "opacity", layer);
        fadeIn->setDuration(kSectionFadeMs);
        fadeIn->setEndValue(1.0);
        fadeIn->start(QAbstractAnimation::DeleteWhenStopped);
    }
    _current = layer;
    connect(layer, &ParallaxSvg::artworkChanged, this, &SectionBackground::layersChanged);
    // This starts the raster; the layer stays empty until its image arrives.
    layer->setTint(_tint);
    Q_EMIT layersChanged();
}

} // namespace tavelo::shell
