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
#include <QSequentialAnimationGroup>

#include <algorithm>

namespace tavelo::host {

namespace {
constexpr qreal kCornerRadius = 11;
constexpr qreal kIconEdge = 96;
constexpr qreal kIconRadius = 22;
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

QRectF iconRectIn(const QRectF& area)
{
    return QRectF(
        area.center().x() - kIconEdge / 2, area.center().y() - kIconAboveCentre - kIconEdge / 2, kIconEdge, kIconEdge);
}

// Draws a line of text centred on cx with its top at y; returns its bottom.
qreal drawLine(QPainter* p, const QString& text, const QFont& f, qreal cx, qreal y)
{
    const QFontMetricsF m(f);
    const qreal w = m.horizontalAdvance(text);
    p->setFont(f);
    p->drawText(QPointF(cx - w / 2, y + m.ascent()), text);
    return y + m.height();
}
} // namespace

// The splash's status line and the hint under it, painted only when their text changes.
class LaunchStatusItem final : public QQuickPaintedItem {
public:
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
        const qreal width = std::min(kHintMaxWidth, area.width() - 2 * kHintMargin);
        p->setFont(statusFont());
        p->drawText(QRectF(cx - width / 2, y + kHintGap, width, area.bottom() - y - kHintGap),
            Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, hint);
    }

private:
    const LaunchSplash& _splash;
    QColor _color;
};

// The installed application icon, drawn at this size for the splash.
constexpr int kIconSourceSize = 256;

QImage launchIcon()
{
    const QString path = appAssetPath(QStringLiteral("assets/branding/tavelo-transfer.svg"));
    QImageReader reader(path);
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
    : QQuickPaintedItem(parent)
    , _palette(palette)
    , _statusText(std::move(statusText))
    , _icon(std::move(icon))
{
    setObjectName(QStringLiteral("launchSplash"));
    setZ(kZ);
    setAntialiasing(true);
    _status = new LaunchStatusItem(*this, _palette.secondaryText, this);
    _followParent();
    if (parent) {
        connect(parent, &QQuickItem::widthChanged, this, &LaunchSplash::_followParent);
        connect(parent, &QQuickItem::heightChanged, this, &LaunchSplash::_followParent);
    }

    auto* group = new QSequentialAnimationGroup(this);
    auto* up = new QPropertyAnimation(this, "pulse", group);
    up->setStartValue(kPulseLow);
    up->setEndValue(1.0);
    up->setDuration(kPulseMs);
    auto* down = new QPropertyAnimation(this, "pulse", group);
    down->setStartValue(1.0);
    down->setEndValue(kPulseLow);
    down->setDuration(kPulseMs);
    group->addAnimation(up);
    group->addAnimation(down);
    group->setLoopCount(-1);
    group->start();
    _pulseAnimation = group;
}

void LaunchSplash::_followParent()
{
    if (QQuickItem* p = parentItem())
        setSize(p->size());
}

void LaunchSplash::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    if (!_status)
        return;
    const qreal top = _statusTop();
    _status->setPosition(QPointF(0, top));
    _status->setSize(QSizeF(width(), std::max<qreal>(0, height() - top)));
}

qreal LaunchSplash::_statusTop() const
{
    const qreal titleTop = iconRectIn(boundingRect()).bottom() + kTitleGap;
    const qreal subtitleTop = titleTop + QFontMetricsF(titleFont()).height() + kSubtitleGap;
    return subtitleTop + QFontMetricsF(subtitleFont()).height() + kStatusGap;
}

void LaunchSplash::setPulse(qreal value)
{
    _pulse = value;
    _status->setOpacity(value);
}

void LaunchSplash::setWait(const QString& statusText, const QString& hint)
{
    _statusText = statusText;
    _hint = hint;
    if (_pulseAnimation)
        _pulseAnimation->stop();
    setPulse(1.0);
    _status->update();
}

void LaunchSplash::setStatus(const QString& statusText)
{
    _statusText = statusText;
    _hint.clear();
    if (_pulseAnimation && _state == State::shown)
        _pulseAnimation->start();
    _status->update();
}

bool LaunchSplash::pulsing() const
{
    return _pulseAnimation && _pulseAnimation->state() == QAbstractAnimation::Running;
}

void LaunchSplash::dismiss()
{
    if (_state != State::shown)
        return;
    _state = State::fading;
    auto* fade = new QPropertyAnimation(this, "opacity", this);
    fade->setStartValue(opacity());
    fade->setEndValue(0.0);
    fade->setDuration(kFadeMs);
    connect(fade, &QAbstractAnimation::finished, this, [this] {
        _state = State::gone;
        if (_pulseAnimation)
            _pulseAnimation->stop();
        setVisible(false);
        setParentItem(nullptr);
        Q_EMIT gone();
        deleteLater();
    });
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void LaunchSplash::paint(QPainter* p)
{
    const QRectF area = boundingRect();
    p->setRenderHint(QPainter::Antialiasing);
    p->setRenderHint(QPainter::SmoothPixmapTransform);
    p->setPen(Qt::NoPen);
    p->setBrush(_palette.background);
    p->drawRoundedRect(area, kCornerRadius, kCornerRadius);

    const qreal cx = area.center().x();
    const QRectF iconRect = iconRectIn(area);
    if (!_icon.isNull()) {
        p->save();
        QPainterPath clip;
        clip.addRoundedRect(iconRect, kIconRadius, kIconRadius);
        p->setClipPath(clip);
        const QSizeF fitted = QSizeF(_icon.size()).scaled(iconRect.size(), Qt::KeepAspectRatio);
        p->drawImage(QRectF(iconRect.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted), _icon);
        p->restore();
    }

    p->setPen(_palette.primaryText);
    const qreal y = drawLine(p, QStringLiteral("Tavelo"), titleFont(), cx, iconRect.bottom() + kTitleGap);
    p->setPen(_palette.secondaryText);
    drawLine(p, QStringLiteral("Transfer"), subtitleFont(), cx, y + kSubtitleGap);
    // The status line and its hint are the status item's.
}

} // namespace tavelo::host
