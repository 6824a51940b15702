#pragma once

#include "platform/clock.h"

namespace tavelo::test {

// A clock that stands still until a test moves it.
class FakeClock final : public Clock {
public:
    explicit FakeClock(qint64 startMs = 1'750'000'000'000)
        : _now(startMs)
    {
    }
    qint64 nowMs() const override { return _now; }
    void setMs(qint64 ms) { _now = ms; }
    void advanceMs(qint64 ms) { _now += ms; }

private:
    qint64 _now;
};

} // namespace tavelo::test
