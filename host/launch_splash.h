#pragma once

#include "launch_palette.h"

#include <QImage>
#include <QPointer>
#include <QQuickPaintedItem>

class QAbstractAnimation;

namespace tavelo::host {

// The launch splash: a top layer over the whole main window with the application's icon, "Tavelo",
// "Transfer" and a pulsing status line, on the launch palette's background. It takes no input, so clicks
// reach the window below. dismiss() fades it out over 0.22 s and removes it; it can be dismissed once.
// While start-up waits for the user (setWait), the status line stands still with a hint under it: nothing
// moves, so no frame is drawn until something changes. The status line and its hint are a child item of their own,
// and the pulse is that item's opacity: a pulse frame paints nothing again, it only blends the two pictures.
class LaunchSplash final : public QQuickPaintedItem {
    Q_OBJECT
    Q_PROPERTY(qreal pulse READ pulse WRITE setPulse)
public:
    enum class State { shown, fading, gone };

    static constexpr int kFadeMs = 220;
    static constexpr int kPulseMs = 1400;
    static constexpr qreal kPulseLow = 0.45;
    static constexpr qreal kZ = 1e6; // above everything the App adds

    // icon may be null; then no icon is drawn.
    LaunchSplash(const LaunchPalette& palette, QString statusText, QImage icon, QQuickItem* parent);

    void dismiss();
    State state() const { return _state; }
    const QString& statusText() const { return _statusText; }
    const QString& hint() const { return _hint; }

    // A still status line with a hint under it (wrapped to the splash's width), in place of the pulsing line.
    void setWait(const QString& statusText, const QString& hint);
    // The pulsing status line again.
    void setStatus(const QString& statusText);
    bool waiting() const { return !_hint.isEmpty(); }
    bool pulsing() const;

    qreal pulse() const { return _pulse; }
    void setPulse(qreal value);

    void paint(QPainter* painter) override;

    // The status line with its hint: a child that covers the splash's width from the line's top down.
    QQuickPaintedItem* statusItem() const { return _status; }

Q_SIGNALS:
    void gone();

protected:
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

private:
    void _followParent();
    // The status item's top in the splash: below the icon, the title and the subtitle.
    qreal _statusTop() const;

    LaunchPalette _palette;
    QString _statusText;
    QString _hint;
    QImage _icon;
    qreal _pulse = 1.0;
    State _state = State::shown;
    QPointer<QAbstractAnimation> _pulseAnimation;
    QQuickPaintedItem* _status = nullptr;
};

// The splash's icon: the App's "assets/branding/app_icon_256.png", else the application's icon (its window
// icon, else the icon theme's "tavelo-transfer", else the generic program icon).
QImage launchIcon();

} // namespace tavelo::host
