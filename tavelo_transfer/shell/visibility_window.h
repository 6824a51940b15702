#pragma once

#include "platform/clock.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>
#include <optional>

namespace tavelo::shell {

// The three visibility choices of the settings page, in this order.
enum class VisibleTo { everyone, pairedOnly, everyoneForNow };

// The visibility window's state. expiresAt is present exactly while the window is open; justExpired is true only
// in the state that the window's own expiry produced.
struct EveryoneWindowState {
    std::optional<QDateTime> expiresAt;
    bool justExpired = false;
};

// A clock that only goes forward (never set back); milliseconds from an arbitrary start.
class MonotonicClock {
public:
    virtual ~MonotonicClock() = default;
    virtual qint64 elapsedMs() const = 0;
};

class SteadyMonotonicClock final : public MonotonicClock {
public:
    SteadyMonotonicClock() { _timer.start(); }
    qint64 elapsedMs() const override { return _timer.elapsed(); }

private:
    QElapsedTimer _timer;
};

// The visible-to-everyone window: a device that is visible to paired devices only becomes visible to everyone
// for kLength, then falls back by itself. Nothing of it is stored: after a restart it is closed.
//   EveryoneWindow window(SystemClock::instance(), steady, [&](bool v) { settings.setVisiblePairedOnly(v); });
//   window.choose(VisibleTo::everyoneForNow);   // stores paired-only, opens for 600 s
//
// The window ends at the first tick (every kTickPeriod) at which the wall clock has reached expiresAt or kLength
// has passed on the monotonic clock, whichever comes first: a wall clock set back does not lengthen it, one set
// forward past the end ends it at the next tick.
class EveryoneWindow : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(bool isOpen READ isOpen NOTIFY stateChanged)
    Q_PROPERTY(QDateTime expiresAt READ expiresAtValue NOTIFY stateChanged)
    Q_PROPERTY(bool justExpired READ justExpired NOTIFY stateChanged)

public:
    static constexpr std::chrono::seconds kLength{600};
    static constexpr std::chrono::seconds kTickPeriod{5};

    EveryoneWindow(const Clock& wall, const MonotonicClock& monotonic, std::function<void(bool)> setVisiblePairedOnly,
        QObject* parent = nullptr);

    const EveryoneWindowState& state() const { return _state; }
    bool isOpen() const { return _state.expiresAt.has_value(); }
    QDateTime expiresAtValue() const { return _state.expiresAt.value_or(QDateTime()); }
    bool justExpired() const { return _state.justExpired; }
    bool timerActive() const { return _timer.isActive(); }

    // Opens for kLength from now, or restarts for kLength from now when open.
    Q_INVOKABLE void open();
    // Ends at once, without the expiry notice; a closed window stays as it is.
    Q_INVOKABLE void close();
    // Ends the window when its time has come; called by the window's timer.
    Q_INVOKABLE void expireIfDue();
    // A choice of the settings page: stores visiblePairedOnly (true for pairedOnly and everyoneForNow), then opens
    // the window for everyoneForNow and closes it for the others.
    void choose(VisibleTo choice);
    Q_INVOKABLE void choose(int choice) { choose(static_cast<VisibleTo>(choice)); }

Q_SIGNALS:
    void stateChanged();
    // The window ended by its own expiry (the state now has justExpired).
    void expired();

private:
    void _setState(EveryoneWindowState state);

    const Clock& _wall;
    const MonotonicClock& _monotonic;
    std::function<void(bool)> _setVisiblePairedOnly;
    EveryoneWindowState _state;
    qint64 _openedAtMonotonicMs = 0;
    QTimer _timer;
};

} // namespace tavelo::shell
