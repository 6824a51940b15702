#pragma once

#include "notifications/tv_notification.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace tavelo {
class Clock;
}

namespace tavelo::kit {

// The lifetime of one toast as plain rules over a clock's milliseconds. Set up per severity: none for progress,
// else the notice's own lifetime or the severity's. Held (hovered or selecting) it stops where it is; released it
// continues with the time that was left, never from the start.
class ToastLifetime {
public:
    // Does nothing when `severity` is the one set up already; otherwise restarts from 0 (unless held).
    void setUp(TvNotificationSeverity::Value severity, std::optional<int> ownLifetimeMs, qint64 nowMs);
    void setHeld(bool held, qint64 nowMs);

    bool hasDuration() const { return _durationMs.has_value(); }
    bool running() const { return _startedAtMs.has_value(); }
    qint64 elapsedMs(qint64 nowMs) const;
    // The remaining share, 1 − elapsed / lifetime (1 without a lifetime).
    qreal remainingShare(qint64 nowMs) const;
    bool expired(qint64 nowMs) const;
    // Until the end while running; none when stopped or without a lifetime.
    std::optional<qint64> msUntilExpiry(qint64 nowMs) const;

private:
    std::optional<TvNotificationSeverity::Value> _severity;
    std::optional<qint64> _durationMs;
    qint64 _elapsedBeforeMs = 0; // run time before the current start
    std::optional<qint64> _startedAtMs; // set while running
    bool _held = false;
};

// A toast's timer for QML: follows the notice's severity, pauses while `hovered` or `selecting`, exposes the
// remaining share for the bar and emits `expired` once when the lifetime has run out.
class ToastTimer : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(
        tavelo::kit::TvNotification* notification READ notification WRITE setNotification NOTIFY notificationChanged)
    Q_PROPERTY(bool hovered READ hovered WRITE setHovered NOTIFY heldChanged)
    Q_PROPERTY(bool selecting READ selecting WRITE setSelecting NOTIFY heldChanged)
    Q_PROPERTY(qreal remaining READ remaining NOTIFY remainingChanged)
    Q_PROPERTY(bool running READ running NOTIFY remainingChanged)

public:
    static constexpr int kTickMs = 33; // how often the bar moves

    explicit ToastTimer(QObject* parent = nullptr);

    // For tests: a clock of their own (not owned); the timers only prompt `poll`.
    void setClock(const Clock* clock);

    TvNotification* notification() const { return _notification; }
    void setNotification(TvNotification* notification);
    bool hovered() const { return _hovered; }
    void setHovered(bool hovered);
    bool selecting() const { return _selecting; }
    void setSelecting(bool selecting);
    qreal remaining() const { return _remaining; }
    bool running() const { return _lifetime.running(); }

    // Reads the clock: updates `remaining` and emits `expired` when the time is up.
    Q_INVOKABLE void poll();

Q_SIGNALS:
    void notificationChanged();
    void heldChanged();
    void remainingChanged();
    void expired();

private:
    void sync();
    void applyHeld();
    void schedule();
    qint64 now() const;

    const Clock* _clock;
    QPointer<TvNotification> _notification;
    QMetaObject::Connection _changedConnection;
    ToastLifetime _lifetime;
    bool _hovered = false;
    bool _selecting = false;
    bool _expired = false;
    qreal _remaining = 1;
    QTimer _tick;
};

} // namespace tavelo::kit
