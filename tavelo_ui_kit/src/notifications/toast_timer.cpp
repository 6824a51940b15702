/*
 * Counts down how long a toast stays on screen. ToastLifetime does the arithmetic on millisecond
 * values passed to it, and ToastTimer feeds it from a clock and turns the results into signals.
 * Changes of the notice, hover or selection go through sync or applyHeld into poll, which
 * publishes the remaining share, starts or stops the tick and reports expiry. The tick only
 * prompts poll, so late ticks do not distort the measured time.
 */
#include "notifications/toast_timer.h"

#include "platform/clock.h"

#include <QElapsedTimer>

namespace tavelo::kit {

namespace {

// A monotonic clock for the timers on screen (the wall clock may jump).
class MonotonicClock final : public Clock {
public:
    MonotonicClock() { _timer.start(); }
    qint64 nowMs() const override { return _timer.elapsed(); }

private:
    QElapsedTimer _timer;
};

const Clock& monotonicClock()
{
    static const MonotonicClock clock;
    return clock;
}

} // namespace

void ToastLifetime::setUp(TvNotificationSeverity::Value severity, std::optional<int> ownLifetimeMs, qint64 nowMs)
{
    // The notice also emits changed for its actioned flag; returning here keeps that from
    // restarting the countdown.
    if (_severity == severity) {
        return;
    }
    _severity = severity;
    _durationMs.reset();
    if (severity != TvNotificationSeverity::Progress) {
        // A progress notice with an own lifetime of 10000 gets no duration yet; once completed as
        // Success it runs the full 10000 from then.
        _durationMs = ownLifetimeMs ? ownLifetimeMs : severityLifetimeMs(severity);
    }
    _startedAtMs.reset();
    _elapsedBeforeMs = 0;
    if (_durationMs && !_held) {
        _startedAtMs = nowMs;
    }
}

void ToastLifetime::setHeld(bool held, qint64 nowMs)
{
    // Stored even without a duration, so a progress notice completed while held is set up paused.
    _held = held;
    if (!_durationMs) {
        return;
    }
    if (held && _startedAtMs) {
        // Bank the run time before clearing the start, which elapsedMs still reads. With 4000 ms,
        // a start at 1000 and a hold at 2500, 1500 is banked; released at 9000, the toast stands
        // at 2500 at time 10000, a share of 0.375.
        _elapsedBeforeMs = elapsedMs(nowMs);
        _startedAtMs.reset();
    } else if (!held && !_startedAtMs && !expired(nowMs)) {
        _startedAtMs = nowMs;
    }
}

qint64 ToastLifetime::elapsedMs(qint64 nowMs) const
{
    // A clock reading earlier than the start, possible after setClock, counts as no progress.
    qint64 elapsed = _elapsedBeforeMs + (_startedAtMs ? qMax<qint64>(0, nowMs - *_startedAtMs) : 0);
    return _durationMs ? qMin(elapsed, qint64(*_durationMs)) : elapsed;
}

qreal ToastLifetime::remainingShare(qint64 nowMs) const
{
    if (!_durationMs || *_durationMs <= 0) {
        return _durationMs ? 0 : 1;
    }
    return 1.0 - qreal(elapsedMs(nowMs)) / qreal(*_durationMs);
}

bool ToastLifetime::expired(qint64 nowMs) const
{
    return _durationMs && elapsedMs(nowMs) >= *_durationMs;
}

std::optional<qint64> ToastLifetime::msUntilExpiry(qint64 nowMs) const
{
    if (!_durationMs || !_startedAtMs) {
        return std::nullopt;
    }
    return *_durationMs - elapsedMs(nowMs);
}

ToastTimer::ToastTimer(QObject* parent)
    : QObject(parent)
    , _clock(&monotonicClock())
{
    _tick.setInterval(kTickMs);
    connect(&_tick, &QTimer::timeout, this, &ToastTimer::poll);
}

void ToastTimer::setClock(const Clock* clock)
{
    _clock = clock ? clock : &monotonicClock();
}

qint64 ToastTimer::now() const
{
    return _clock->nowMs();
}

void ToastTimer::setNotification(TvNotification* notification)
{
    if (notification == _notification) {
        return;
    }
    disconnect(_changedConnection);
    _notification = notification;
    if (notification) {
        _changedConnection = connect(notification, &TvNotification::changed, this, &ToastTimer::sync);
    }
    Q_EMIT notificationChanged();
    sync();
}

void ToastTimer::setHovered(bool hovered)
{
    if (hovered != _hovered) {
        _hovered = hovered;
        Q_EMIT heldChanged();
        applyHeld();
    }
}

void ToastTimer::setSelecting(bool selecting)
{
    if (selecting != _selecting) {
        _selecting = selecting;
        Q_EMIT heldChanged();
        applyHeld();
    }
}

void ToastTimer::sync()
{
    if (!_notification) {
        return;
    }
    const bool wasRunning = _lifetime.running();
    // The held state goes first because setUp reads it to decide whether the new countdown starts
    // at once.
    _lifetime.setHeld(_hovered || _selecting, now());
    _lifetime.setUp(_notification->severity(), _notification->lifetimeMs(), now());
    _expired = false;
    if (wasRunning != _lifetime.running()) {
        Q_EMIT remainingChanged();
    }
    poll();
}

void ToastTimer::applyHeld()
{
    _lifetime.setHeld(_hovered || _selecting, now());
    poll();
    // The running property shares this signal, and a pause can leave the share itself unchanged,
    // so poll alone might not announce it.
    Q_EMIT remainingChanged();
}

void ToastTimer::poll()
{
    const qint64 t = now();
    const qreal remaining = _lifetime.remainingShare(t);
    if (remaining != _remaining) {
        _remaining = remaining;
        Q_EMIT remainingChanged();
    }
    schedule();
    if (!_expired && _lifetime.expired(t)) {
        // Set before the signal, so a slot that calls poll again does not emit expired twice.
        _expired = true;
        _tick.stop();
        Q_EMIT expired();
    }
}

void ToastTimer::schedule()
{
    if (_lifetime.msUntilExpiry(now()).value_or(0) > 0) {
        if (!_tick.isActive()) {
            _tick.start();
        }
    } else {
        _tick.stop();
    }
}

} // namespace tavelo::kit
