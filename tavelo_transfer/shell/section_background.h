#pragma once

#include <QColor>
#include <QFuture>
#include <QImage>
#include <QMatrix4x4>
#include <QPointer>
#include <QQuickItem>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

template <typename T> class QFutureWatcher;

namespace tavelo::shell {

class MonotonicClock;
class VisibleMotion;

// A section's faint artwork behind its page: the section's SVG, rasterised once per tint into a bitmap that takes
// the tint and keeps its coverage, shown as two layers that scale, turn and drift on an 18-second cycle. The drift
// runs only while VisibleMotion allows it and resumes from where it stopped; it is re-posed at most about 15 times
// a second. A section change cross-fades the old artwork out and the new one in over 900 ms, both on the same drift.
//   SectionBackground { anchors.fill: parent; section: 1; tint: theme.primaryColor; motion: Providers.motion }
// A missing or unreadable artwork leaves the page flat (nothing shown, nothing logged) and is tried again on the
// next tint.

inline constexpr int kDriftCycleMs = 18000; // one cycle of the drift
inline constexpr double kDriftRebuildStep = 1.0 / 270; // the smallest drift change that re-poses the layers
// How often the running drift reads its clock: once per re-pose (1/270 of the cycle, 66.7 ms, rounded up), so
// that every tick re-poses and nothing wakes the window in between.
inline constexpr int kDriftTickMs = (kDriftCycleMs + 269) / 270;
inline constexpr int kSectionFadeMs = 900; // the cross-fade between two sections' artworks
inline constexpr qreal kArtworkScale = 2; // raster size over the SVG's intrinsic size

enum class ParallaxLayer { back, front };

// A layer's pose at drift t (0 <= t < 1): scaled about the page's centre, then turned about it (radians), then
// shifted (logical pixels, x right, y down).
struct LayerPose {
    qreal opacity = 0;
    qreal scale = 1;
    qreal angle = 0;
    qreal dx = 0;
    qreal dy = 0;
};
LayerPose parallaxPose(ParallaxLayer layer, double t);

// The image's rectangle scaled to cover the page (aspect kept, centred; what overflows is cropped).
QRectF coverRect(QSizeF image, QSizeF page);
// The layer's matrix for a page: scale, then turn, about the page's centre, then shift.
QMatrix4x4 poseMatrix(const LayerPose& pose, QSizeF page);

// Re-poses only when the drift moved far enough since the last re-pose: the first value always passes, later ones
// when |v - last| >= kDriftRebuildStep (the wrap from near 1 back to 0 always passes).
class DriftThrottle {
public:
    bool pass(double value);

private:
    double _last = -1;
};

// The drift over 0..1 with an 18-second cycle. start() runs it forward from its current value, wrapping from 1 to 0
// (never reversing); stop() keeps it where it is. While running, a precise timer reads the clock every kDriftTickMs
// and valueChanged fires with each tick (tests call tick() themselves).
class DriftController final : public QObject {
    Q_OBJECT
    Q_PROPERTY(double value READ value NOTIFY valueChanged)
    Q_PROPERTY(bool running READ running NOTIFY runningChanged)
public:
    explicit DriftController(const MonotonicClock* clock = nullptr, QObject* parent = nullptr);
    ~DriftController() override;

    double value() const { return _value; }
    bool running() const { return _running; }
    void start();
    void stop();
    void tick();
    // Places the drift at a value in 0..1 (a running drift goes on from there); for tests that pose the layers.
    Q_INVOKABLE void seek(double value);

Q_SIGNALS:
    void valueChanged();
    void runningChanged();

private:
    std::unique_ptr<MonotonicClock> _ownClock;
    const MonotonicClock* _clock;
    QTimer _timer;
    double _value = 0;
    double _startValue = 0;
    qint64 _startMs = 0;
    bool _running = false;
};

// The SVG at its intrinsic size times kArtworkScale (rounded up), every drawn pixel in the tint with its own
// coverage. A null image when the file is missing or not an SVG with a size.
QImage renderSectionArtwork(const QString& svgPath, const QColor& tint);

// The raster of one artwork, one at a time: update() starts a raster for a tint not rastered yet; a tint that
// arrives meanwhile is rastered as soon as the running one ends. The shown image stays until the next one is
// ready. A failed raster (a null image) keeps the shown image and forgets its tint, so the next update() tries
// again.
class ParallaxRaster final : public QObject {
    Q_OBJECT
public:
    using Rasterise = std::function<QFuture<QImage>(const QString& svgPath, const QColor& tint)>;

    // rasterise defaults to renderSectionArtwork on the thread pool.
    explicit ParallaxRaster(QString svgPath, Rasterise rasterise = {}, QObject* parent = nullptr);
    ~ParallaxRaster() override;

    void update(const QColor& tint);
    const QImage& image() const { return _image; }
    bool busy() const { return _busy; }

Q_SIGNALS:
    void imageChanged();

private:
    void rasterise();
    void finished();

    QString _path;
    Rasterise _rasterise;
    QImage _image;
    QColor _tint;
    std::optional<QColor> _lastTint;
    bool _busy = false;
    QFutureWatcher<QImage>* _watcher = nullptr;
};

// One section's artwork as the two posed layers (back at 0.09, front at 0.18) over the shared drift.
class ParallaxSvg final : public QQuickItem {
    Q_OBJECT
public:
    ParallaxSvg(
        const QString& svgPath, DriftController* drift, ParallaxRaster::Rasterise rasterise, QQuickItem* parent);

    void setTint(const QColor& tint);
    bool hasImage() const { return !_raster->image().isNull(); }
    // The drift value the layers are posed at.
    double posedAt() const { return _posedAt; }

Q_SIGNALS:
    void artworkChanged();

protected:
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData*) override;

private:
    void driftMoved();

    ParallaxRaster* _raster;
    QPointer<DriftController> _drift;
    DriftThrottle _throttle;
    double _posedAt = 0;
    bool _imageDirty = true;
};

class SectionBackground : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int section READ section WRITE setSection NOTIFY sectionChanged)
    Q_PROPERTY(QColor tint READ tint WRITE setTint NOTIFY tintChanged)
    // A kit::SystemMotion (Providers.motion); none means motion is not reduced.
    Q_PROPERTY(QObject* motion READ motion WRITE setMotion NOTIFY motionChanged)
    Q_PROPERTY(QObject* drift READ drift CONSTANT)
    Q_PROPERTY(bool motionAllowed READ motionAllowed NOTIFY motionAllowedChanged)
    // The artworks on screen (2 during a cross-fade) and whether the current one has its image.
    Q_PROPERTY(int layerCount READ layerCount NOTIFY layersChanged)
    Q_PROPERTY(bool hasArtwork READ hasArtwork NOTIFY layersChanged)
public:
    explicit SectionBackground(QQuickItem* parent = nullptr);
    ~SectionBackground() override;

    int section() const { return _section; }
    void setSection(int section);
    QColor tint() const { return _tint; }
    void setTint(const QColor& tint);
    QObject* motion() const { return _motionSource; }
    void setMotion(QObject* motion);
    QObject* drift() const { return _drift; }
    bool motionAllowed() const;
    int layerCount() const;
    bool hasArtwork() const;

    // Where the artworks are read from and how they are rastered; for tests. The default reads the installed
    // "assets/backgrounds/<section>.svg" on the thread pool.
    using AssetPath = std::function<QString(int section)>;
    void setArtworkSource(AssetPath path, ParallaxRaster::Rasterise rasterise);

Q_SIGNALS:
    void sectionChanged();
    void tintChanged();
    void motionChanged();
    void motionAllowedChanged();
    void layersChanged();

protected:
    void componentComplete() override;
    void itemChange(ItemChange change, const ItemChangeData& data) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

private:
    void onMotionAllowedChanged();
    void showSection();
    void follow();

    DriftController* _drift;
    VisibleMotion* _visible;
    QPointer<QObject> _motionSource;
    QPointer<ParallaxSvg> _current;
    AssetPath _assetPath;
    ParallaxRaster::Rasterise _rasterise;
    int _section = 0;
    int _shownSection = -1;
    QColor _tint;
    bool _complete = false;
};

} // namespace tavelo::shell
