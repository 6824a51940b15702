/*
 * Draws the launch splash as a flat background with two painted children, one for the icon and
 * name and one for the status text. Keeping them apart lets the status pulse by opacity and change
 * its text without repainting the art. Size flows from the parent item to the splash, and each
 * geometry change places both children again. The state moves from shown to fading to gone, after
 * which the splash leaves the scene and deletes itself.
 */
#include "launch_splash.h"

#include "platform/app_paths.h"
#include "tavelo_host_log.h"

#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QIcon>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QQuickWindow>
#include <QSGRectangleNode>

#include <algorithm>
#include <cmath>

namespace tavelo::host {

namespace {
constexpr qreal kIconEdge = 96;
constexpr qreal kIconRadius = 22;
// Measured from the splash's centre up to the icon's centre, not to its top edge.
constexpr qreal kIconAboveCentre = 70;
constexpr qreal kTitleGap = 28;
constexpr qreal kSubtitleGap = 6;
constexpr qreal kStatusGap = 80;
constexpr qreal kHintGap = 8;
constexpr qreal kHintMaxWidth = 640;
constexpr qreal kHintMargin = 32;

QFont font(int pixels, QFont::Weight weight)
{
    QFont f;
    f.setPixelSize(pixels);
    f.setWeight(weight);
    return f;
}

QFont titleFont()
{
    QFont title = font(34, QFont::Bold);
    title.setLetterSpacing(QFont::AbsoluteSpacing, -0.5);
    return title;
}

QFont subtitleFont()
{
    return font(15, QFont::Medium);
}

QFont statusFont()
{
    return font(13, QFont::Normal);
}

// Shared by measuring and painting; with different flags the hint could wrap into more lines than
// its item has room for.
constexpr int kHintFlags = Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap;

// A 1480-wide splash gives 640, a 600-wide one 600 - 64 = 536, and one narrower than both margins
// gives 0 rather than a negative width.
qreal hintWidth(qreal splashWidth)
{
    return std::max<qreal>(0, std::min(kHintMaxWidth, splashWidth - 2 * kHintMargin));
}

// Draws a line of text centred on cx with its top at y; returns its bottom.
qreal drawLine(QPainter* p, const QString& text, const QFont& f, qreal cx, qreal y)
{
    const QFontMetricsF m(f);
    const qreal w = m.horizontalAdvance(text);
    p->setFont(f);
    // drawText takes the baseline, so the ascent is added to make y the top of the line.
    p->drawText(QPointF(cx - w / 2, y + m.ascent()), text);
    return y + m.height();
}
} // namespace

// The splash's status line and the hint under it, painted only when their text changes.
class LaunchStatusItem final : public QQuickPaintedItem {
public:
    // Keeps a reference to the splash and reads its texts at paint time, so a changed text shows
    // only after update(). As a child item it must not outlive the splash.
    LaunchStatusItem(const LaunchSplash& splash, QColor color, QQuickItem* parent)
        : QQuickPaintedItem(parent)
        , _splash(splash)
        , _color(std::move(color))
    {
        setObjectName(QStringLiteral("launchStatus"));
        setAntialiasing(true);
    }

    void paint(QPainter* p) override
    {
        const QRectF area = boundingRect();
        p->setRenderHint(QPainter::Antialiasing);
        p->setPen(_color);
        const qreal cx = area.center().x();
        const qreal y = drawLine(p, _splash.statusText(), statusFont(), cx, 0);
        const QString& hint = _splash.hint();
        if (hint.isEmpty())
            return;
        const qreal width = hintWidth(area.width());
        p->setFont(statusFont());
        // The offsets mirror heightFor: one status line, the gap, then the hint in what remains.
        p->drawText(QRectF(cx - width / 2, y + kHintGap, width, area.bottom() - y - kHintGap), kHintFlags, hint);
    }

    // The height that the status line and the hint take at this width.
    static qreal heightFor(const QString& hint, qreal width)
    {
        const QFontMetricsF m(statusFont());
        if (hint.isEmpty())
            return m.height();
        const qreal wrap = hintWidth(width);
        // The height of 1e6 leaves the wrapped text practically unlimited, so the result is the
        // height it really needs at this width.
        return m.height() + kHintGap + m.boundingRect(QRectF(0, 0, wrap, 1e6), kHintFlags, hint).height();
    }

private:
    const LaunchSplash& _splash;
    QColor _color;
};

// The icon, "Tavelo" and "Transfer": a child as large as they are, painted once.
class LaunchArtItem final : public QQuickPaintedItem {
public:
    LaunchArtItem(const LaunchPalette& palette, QImage icon, QQuickItem* parent)
        : QQuickPaintedItem(parent)
        , _palette(palette)
        , _icon(std::move(icon))
    {
        setObjectName(QStringLiteral("launchArt"));
        setAntialiasing(true);
        const qreal textWidth = std::max(QFontMetricsF(titleFont()).horizontalAdvance(kTitle),
            QFontMetricsF(subtitleFont()).horizontalAdvance(kSubtitle));
        // Rounded up so that a fractional text width isn't cut off. The side margin is doubled
        // because the content is centred, while the bottom gets it once.
        setSize(QSizeF(std::ceil(std::max(kIconEdge, textWidth)) + 2 * kArtMargin, subtitleBottom() + kArtMargin));
    }

    // From the icon's top: the title's top and the subtitle's bottom.
    static qreal titleTop() { return kIconEdge + kTitleGap; }
    // Must add up the same steps that paint() takes. The item's own height and the status line's
    // position in _place both rest on it.
    static qreal subtitleBottom()
    {
        return titleTop() + QFontMetricsF(titleFont()).height() + kSubtitleGap + QFontMetricsF(subtitleFont()).height();
    }

    void paint(QPainter* p) override
    {
        p->setRenderHint(QPainter::Antialiasing);
        p->setRenderHint(QPainter::SmoothPixmapTransform);
        const qreal cx = width() / 2;
        const QRectF iconRect(cx - kIconEdge / 2, 0, kIconEdge, kIconEdge);
        if (!_icon.isNull()) {
            // The save and restore confine the rounded clip to the icon; left in place, it would
            // cut away the title and subtitle drawn below.
            p->save();
            QPainterPath clip;
            clip.addRoundedRect(iconRect, kIconRadius, kIconRadius);
            p->setClipPath(clip);
            // Fits the whole icon without distortion: 200 x 100 becomes 96 x 48, with 24 free
            // above and below.
            const QSizeF fitted = QSizeF(_icon.size()).scaled(iconRect.size(), Qt::KeepAspectRatio);
            p->drawImage(QRectF(iconRect.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted), _icon);
            p->restore();
        }
        p->setPen(_palette.primaryText);
        const qreal y = drawLine(p, kTitle, titleFont(), cx, titleTop());
        p->setPen(_palette.secondaryText);
        drawLine(p, kSubtitle, subtitleFont(), cx, y + kSubtitleGap);
    }

private:
    static constexpr qreal kArtMargin = 2; // room for the antialiased edges
    static inline const QString kTitle = QStringLiteral("Tavelo");
    static inline const QString kSubtitle = QStringLiteral("Transfer");

    LaunchPalette _palette;
    QImage _icon;
};

// The installed application icon, drawn at this size for the splash.
constexpr int kIconSourceSize = 256;

// Tries the installed file, the application's window icon, the named theme icon and a generic
// executable icon, in that order. If all fail, the image is null and LaunchArtItem draws only the
// texts.
QImage launchIcon()
{
    const QString path = appAssetPath(QStringLiteral("assets/branding/tavelo-transfer.svg"));
    QImageReader reader(path);
    // Set before read() so that the SVG is rendered at this size, not enlarged afterwards. 256
    // pixels for a 96-unit icon leaves detail for scaled displays.
    reader.setScaledSize(QSize(kIconSourceSize, kIconSourceSize));
    const QImage icon = reader.read();
    if (!icon.isNull())
        return icon;
    qCInfo(lcTaveloHost).noquote() << "[Splash] no application icon at" << path << "- using the icon theme's";
    QIcon fallback = QGuiApplication::windowIcon();
    if (fallback.isNull())
        fallback = QIcon::fromTheme(
            QStringLiteral("tavelo-transfer"), QIcon::fromTheme(QStringLiteral("application-x-executable")));
    return fallback.isNull() ? QImage() : fallback.pixmap(256, 256).toImage();
}

LaunchSplash::LaunchSplash(const LaunchPalette& palette, QString statusText, QImage icon, QQuickItem* parent)
    : QQuickItem(parent)
    , _palette(palette)
    , _statusText(std::move(statusText))
{
    setObjectName(QStringLiteral("launchSplash"));
    // Without this flag the scene graph never calls updatePaintNode, and the background would be
    // missing.
    setFlag(ItemHasContents);
    setZ(kZ);
    _art = new LaunchArtItem(_palette, std::move(icon), this);
    _status = new LaunchStatusItem(*this, _palette.secondaryText, this);
    // Comes after both children exist, because setting the size leads through geometryChange to
    // _place, which positions them.
    _followParent();
    if (parent) {
        connect(parent, &QQuickItem::widthChanged, this, &LaunchSplash::_followParent);
        connect(parent, &QQuickItem::heightChanged, this, &LaunchSplash::_followParent);
    }

    _pulseTimer.setInterval(kPulseStepMs);
    // Opacity follows the elapsed time rather than a count of ticks, so late ticks don't slow the
    // pulse.
    connect(&_pulseTimer, &QTimer::timeout, this, [this] { _status->setOpacity(pulseAt(_pulseClock.elapsed())); });
    _startPulse();
}

// A triangle wave between kPulseLow and 1: lowest at 0, full at kPulseMs, and halfway down again
// at 1.5 x kPulseMs, where the phase folds back to 0.5 x kPulseMs. elapsedMs must not be negative.
qreal LaunchSplash::pulseAt(qint64 elapsedMs)
{
    const qint64 phase = elapsedMs % (2 * kPulseMs);
    const qreal rising = qreal(phase < kPulseMs ? phase : 2 * kPulseMs - phase) / kPulseMs;
    return kPulseLow + (1.0 - kPulseLow) * rising;
}

void LaunchSplash::_startPulse()
{
    _pulseClock.start();
    // Equals pulseAt(0), so the first tick continues from here without a jump.
    _status->setOpacity(kPulseLow);
    _pulseTimer.start();
}

void LaunchSplash::_followParent()
{
    // The parent is null once a dismissed splash has left the scene; the size then stays as it
    // was.
    if (QQuickItem* p = parentItem())
        setSize(p->size());
}

void LaunchSplash::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    _place();
    update();
}

void LaunchSplash::_place()
{
    // Geometry can change before the status item exists; there is nothing to place until then.
    if (!_status)
        return;
    // For a height of 980 this is 490 - 70 - 48 = 372, which puts the title's top at 372 + 96 + 28
    // = 496.
    const qreal iconTop = height() / 2 - kIconAboveCentre - kIconEdge / 2;
    // Whole coordinates keep the painted texture from being blurred by sampling between pixels.
    _art->setPosition(QPointF(std::round((width() - _art->width()) / 2), std::round(iconTop)));
    const qreal top = iconTop + LaunchArtItem::subtitleBottom() + kStatusGap;
    _status->setPosition(QPointF(0, top));
    _status->setSize(QSizeF(width(), LaunchStatusItem::heightFor(_hint, width())));
}

QSGNode* LaunchSplash::updatePaintNode(QSGNode* old, UpdatePaintNodeData*)
{
    // A flat colour: drawn opaque, so nothing under it is shaded.
    auto* node = static_cast<QSGRectangleNode*>(old);
    // The node is created once and then reused; after it is returned, the scene graph owns it.
    if (!node)
        node = window()->createRectangleNode();
    node->setRect(boundingRect());
    node->setColor(_palette.background);
    return node;
}

void LaunchSplash::setWait(const QString& statusText, const QString& hint)
{
    _statusText = statusText;
    _hint = hint;
    _pulseTimer.stop();
    // The pulse may have stopped at a faint value, so full opacity is set explicitly.
    _status->setOpacity(1.0);
    // The hint makes the status item taller, so it is resized before the repaint; at the old
    // height the hint would have no room.
    _place();
    _status->update();
}

void LaunchSplash::setStatus(const QString& statusText)
{
    _statusText = statusText;
    _hint.clear();
    // Restarts the pulse only when a wait had stopped it; restarting a running one would jump to
    // its lowest opacity. A fading splash stays as it is.
    if (_state == State::shown && !_pulseTimer.isActive())
        _startPulse();
    _place();
    _status->update();
}

bool LaunchSplash::pulsing() const
{
    return _pulseTimer.isActive();
}

void LaunchSplash::dismiss()
{
    // The first call wins: further ones neither restart the fade nor emit gone() again.
    if (_state != State::shown)
        return;
    _state = State::fading;
    auto* fade = new QPropertyAnimation(this, "opacity", this);
    // Starts at the current opacity, so a splash that is already partly transparent doesn't flash.
    fade->setStartValue(opacity());
    fade->setEndValue(0.0);
    fade->setDuration(kFadeMs);
    connect(fade, &QAbstractAnimation::finished, this, [this] {
        _state = State::gone;
        _pulseTimer.stop();
        setVisible(false);
        setParentItem(nullptr);
        // Emitted while the object is still intact, so receivers can use it. Deletion waits for
        // the event loop because this code runs inside a signal of the animation, which is a child
        // of the splash.
        Q_EMIT gone();
        deleteLater();
    });
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

} // namespace tavelo::host
