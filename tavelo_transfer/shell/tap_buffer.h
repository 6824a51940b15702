#pragma once

#include <chrono>
#include <functional>
#include <optional>

namespace tavelo::shell {

// Splits the taps on a row into single and double taps. The first tap acts at once; a second one less than
// `window` after it is a double tap; a third quick tap counts as a new first tap. Measured on a monotonic clock,
// so a wall clock set back cannot turn one tap into a double tap.
class TapBuffer {
public:
    using Clock = std::function<std::chrono::microseconds()>;
    static constexpr std::chrono::milliseconds kWindow{300};

    explicit TapBuffer(Clock clock = steadyNow, std::chrono::microseconds window = kWindow)
        : _clock(std::move(clock))
        , _window(window)
    {
    }

    // Runs exactly one of the two, synchronously.
    void handle(const std::function<void()>& onTap, const std::function<void()>& onDoubleTap);

    static std::chrono::microseconds steadyNow();

private:
    Clock _clock;
    std::chrono::microseconds _window;
    std::optional<std::chrono::microseconds> _last;
};

} // namespace tavelo::shell
