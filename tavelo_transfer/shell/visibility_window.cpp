/*
 * Runs a limited period of visibility to everyone. choose() stores the lasting setting and opens
 * or closes the period; while it is open, a timer polls expireIfDue, and state changes are
 * announced by stateChanged.
 */
#include "shell/visibility_window.h"

#include "tavelo_shell_log.h"

namespace tavelo::shell {

EveryoneWindow::EveryoneWindow(
    const Clock& wall, const MonotonicClock& monotonic, std::function<void(bool)> setVisiblePairedOnly, QObject* parent)
    : QObject(parent)
    , _wall(wall)
    , _monotonic(monotonic)
    , _setVisiblePairedOnly(std::move(setVisiblePairedOnly))
{
    _timer.setInterval(kTickPeriod);
    connect(&_timer, &QTimer::timeout, this, &EveryoneWindow::expireIfDue);
}

void EveryoneWindow::open()
{
    // Opening again while open restarts the full length and the tick.
    _timer.stop();
    _openedAtMonotonicMs = _monotonic.elapsedMs();
    _setState({_wall.now().addSecs(kLength.count()), false});
    _timer.start();
}

void EveryoneWindow::close()
{
    _timer.stop();
    // Closing when nothing is open leaves the state alone and signals nothing.
    if (_state.expiresAt)
        _setState({std::nullopt, false});
}

void EveryoneWindow::expireIfDue()
{
    if (!_state.expiresAt)
        return;
    const bool wallReached = _wall.now() >= *_state.expiresAt;
    // Either clock can end the period: if the wall clock is set back, the monotonic one still ends
    // it after kLength.
    const bool lengthPassed = _monotonic.elapsedMs() - _openedAtMonotonicMs
        >= std::chrono::duration_cast<std::chrono::milliseconds>(kLength).count();
    if (!wallReached && !lengthPassed)
        return;
    _timer.stop();
    qCInfo(lcTaveloShell) << "[Visibility] the visible-to-everyone window ended";
    _setState({std::nullopt, true});
    Q_EMIT expired();
}

void EveryoneWindow::choose(VisibleTo choice)
{
    // everyoneForNow also stores paired-only as true, so that is the setting left when the period
    // ends.
    if (_setVisiblePairedOnly)
        _setVisiblePairedOnly(choice != VisibleTo::everyone);
    if (choice == VisibleTo::everyoneForNow)
        open();
    else
        close();
}

void EveryoneWindow::_setState(EveryoneWindowState state)
{
    _state = std::move(state);
    Q_EMIT stateChanged();
}

} // namespace tavelo::shell
