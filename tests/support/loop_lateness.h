#pragma once

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>

namespace tavelo::test {

// A repeating timer on this thread's event loop that notes how late each of its ticks came: a loop that keeps
// turning shows small figures, one blocked by work shows the length of the work.
//
//   LoopLateness watch;             // ticks every 50 ms from now on
//   ...                             // run the work, pumping events
//   watch.stop();                   // watch.worstMs(), watch.ticks()
class LoopLateness {
public:
    explicit LoopLateness(int intervalMs = 50)
        : _intervalMs(intervalMs)
    {
        _timer.setTimerType(Qt::PreciseTimer);
        _timer.setInterval(intervalMs);
        QObject::connect(&_timer, &QTimer::timeout, [this] {
            const qint64 now = _clock.elapsed();
            if (now - _last - _intervalMs > _worst) {
                _worst = now - _last - _intervalMs;
                _worstAt = now;
            }
            _last = now;
            ++_ticks;
        });
        _clock.start();
        _timer.start();
    }
    void stop()
    {
        // The wait since the last tick counts too: work that blocked the loop up to now shows.
        _worst = std::max(_worst, _clock.elapsed() - _last - _intervalMs);
        _timer.stop();
    }
    qint64 worstMs() const { return _worst; }
    // When the worst-late tick came, from the start.
    qint64 worstAtMs() const { return _worstAt; }
    qint64 elapsedMs() const { return _clock.elapsed(); }
    int ticks() const { return _ticks; }

private:
    int _intervalMs;
    QTimer _timer;
    QElapsedTimer _clock;
    qint64 _last = 0;
    qint64 _worst = 0;
    qint64 _worstAt = 0;
    int _ticks = 0;
};

} // namespace tavelo::test
