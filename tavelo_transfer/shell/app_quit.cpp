/*
 * Runs quitting as a race between the release coroutine and a timer. Whichever ends first calls
 * _finish, which saves and exits; the other then finds _finished set and does nothing.
 */
#include "shell/app_quit.h"

#include "tavelo_shell_log.h"

#include <QPointer>

namespace tavelo::shell {

AppQuit::AppQuit(Release releaseUsb, std::function<void()> save, std::function<void()> exit,
    std::chrono::milliseconds releaseLimit, QObject* parent)
    : QObject(parent)
    , _releaseUsb(std::move(releaseUsb))
    , _save(std::move(save))
    , _exit(std::move(exit))
{
    _limit.setSingleShot(true);
    _limit.setInterval(releaseLimit);
    connect(&_limit, &QTimer::timeout, this, [this] {
        qCWarning(lcTaveloShell) << "[Quit] the USB release did not finish in time; exiting without it";
        Q_EMIT releaseTimedOut();
        _finish();
    });
}

void AppQuit::request()
{
    if (std::exchange(_requested, true))
        return;
    qCInfo(lcTaveloShell) << "[Quit] releasing USB devices";
    // The timer starts before the release, which runs at once up to its first suspension. A
    // release that completes immediately can so stop the timer; started afterwards, it would still
    // report a time-out.
    _limit.start();
    // Detached: a release that hangs keeps its frame, never this object.
    (void)_release();
}

QCoro::Task<void> AppQuit::_release()
{
    QPointer<AppQuit> self(this);
    try {
        if (_releaseUsb)
            co_await _releaseUsb();
    } catch (...) {
        // Ignored: quitting goes on.
    }
    // The object may be gone by the time the release ends.
    if (self)
        self->_finish();
}

void AppQuit::_finish()
{
    if (std::exchange(_finished, true))
        return;
    _limit.stop();
    if (_save)
        _save();
    qCInfo(lcTaveloShell) << "[Quit] exiting";
    if (_exit)
        _exit();
}

} // namespace tavelo::shell
