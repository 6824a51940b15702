/*
 * Tells single from double taps by remembering the time of the last unpaired tap.
 */
#include "tap_buffer.h"

namespace tavelo::shell {

void TapBuffer::handle(const std::function<void()>& onTap, const std::function<void()>& onDoubleTap)
{
    const auto now = _clock();
    // With a 300 ms window, taps at 0, 200 and 350 ms give tap, double tap, tap.
    if (!_last || now - *_last >= _window) {
        _last = now;
        if (onTap)
            onTap();
        return;
    }
    _last.reset();
    if (onDoubleTap)
        onDoubleTap();
}

std::chrono::microseconds TapBuffer::steadyNow()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch());
}

} // namespace tavelo::shell
