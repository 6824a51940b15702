#pragma once

#include "launch_palette.h"

#include <QElapsedTimer>
#include <QImage>
#include <QQuickPaintedItem>
#include <QTimer>

namespace tavelo::host {

// The launch splash: a top layer over the whole main window with the application's icon, "Tavelo", "Transfer" and a
// pulsing status line, on the launch palette's background. The background is a flat colour, drawn opaque and with
// square corners (the window's own corners are square here, so rounded ones would show the page beneath); nothing
// under it is shaded while it is up, and only the icon with its two texts and the status line are painted, each as
// a child as large as itself. It takes no input, so clicks reach the window below. dismiss() fades it out over
// 0.22 s and removes it; it can be dismissed once. While start-up waits for the user (setWait), the status line
// stands still with a hint under it: nothing moves, so no frame is drawn until something changes. The pulse is the
// status child's opacity, so a pulse frame paints nothing again; it steps kPulseStepMs apart rather than at the
// render loop's pace: where frames are not held to the display's refresh (software GL, a virtual display), an
// animation redraws the window as fast as it can and takes the CPU that start-up needs.
class LaunchSplash final : public QQuickItem {
    Q_OBJECT
public:
    enum class State { shown, fading, gone };

    static constexpr int kFadeMs = 220;
    static constexpr int kPulseMs = 1400;
    static constexpr qreal kPulseLow = 0.45;
    static constexpr int kPulseStepMs = 50;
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

    // The pulse's opacity `elapsedMs` into it: from kPulseLow up to 1 over kPulseMs, then down again, and so on.
    static qreal pulseAt(qint64 elapsedMs);

    // The status line with its hint: a child as wide as the splash and as tall as its text.
    QQuickPaintedItem* statusItem() const { return _status; }

Q_SIGNALS:
    void gone();

protected:
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData*) override;

private:
    void _followParent();
    void _startPulse();
    // The icon with its texts and the status item, centred; the status item as tall as its text.
    void _place();

    LaunchPalette _palette;
    QString _statusText;
    QString _hint;
    State _state = State::shown;
    QTimer _pulseTimer;
    QElapsedTimer _pulseClock;
    QQuickPaintedItem* _art = nullptr;
    QQuickPaintedItem* _status = nullptr;
};

// The splash's icon: the App's "assets/branding/app_icon_256.png", else the application's icon (its window
// icon, else the icon theme's "tavelo-transfer", else the generic program icon).
QImage launchIcon();

} // namespace tavelo::host
