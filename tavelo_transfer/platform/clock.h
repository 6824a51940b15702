#pragma once

#include <QDateTime>
#include <QtGlobal>

namespace tavelo {

// The wall clock, injectable so that rules measured in seconds or minutes can be tested instantly.
class Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds since 1970-01-01 UTC.
    virtual qint64 nowMs() const = 0;
    QDateTime now() const { return QDateTime::fromMSecsSinceEpoch(nowMs(), Qt::UTC); }
};

class SystemClock final : public Clock {
public:
    qint64 nowMs() const override { return QDateTime::currentMSecsSinceEpoch(); }
    // A process-wide instance for code that is not handed a clock.
    static const Clock& instance();
};

} // namespace tavelo
