#include "progress_source.h"

namespace tavelo::lan {

namespace {

// Queued emission on the stream. The stream is its own context: once every holder has let it go, nobody
// listens any more and the event is dropped with it.
template <typename F> void post(const std::shared_ptr<TransferProgressStream>& stream, F&& emitter)
{
    TransferProgressStream* s = stream.get();
    QMetaObject::invokeMethod(
        s, [s, emitter = std::forward<F>(emitter)] { emitter(*s); }, Qt::QueuedConnection);
}

} // namespace

ProgressSource::ProgressSource(const Clock& clock, qint64 intervalMs, QObject* parent)
    : QObject(parent)
    , _clock(clock)
    , _intervalMs(intervalMs)
    , _stream(std::make_shared<TransferProgressStream>())
{
    _holdTimer.setSingleShot(true);
    connect(&_holdTimer, &QTimer::timeout, this, &ProgressSource::_flushHeld);
}

ProgressSource::~ProgressSource()
{
    // A source dropped without its final event still ends its stream, so no listener waits forever.
    close();
}

void ProgressSource::add(const TransferProgress& progress)
{
    if (_closed)
        return;
    if (progress.isFinal()) {
        _held.reset();
        _holdTimer.stop();
        _deliver(progress);
        _deliverEnd();
        return;
    }
    const bool changesKind
        = !_lastDelivered || _lastDelivered->state != progress.state || _lastDelivered->preparing != progress.preparing;
    const qint64 now = _clock.nowMs();
    const qint64 since = now - _lastDeliveredAtMs;
    // A clock that went back counts as a full interval.
    if (changesKind || since >= _intervalMs || since < 0) {
        if (changesKind && _held)
            _deliver(*_held); // keep the order: what was held belongs before the new kind
        _held.reset();
        _holdTimer.stop();
        _deliver(progress);
        return;
    }
    _held = progress;
    if (!_holdTimer.isActive())
        _holdTimer.start(int(_intervalMs - since));
}

void ProgressSource::close()
{
    if (_closed)
        return;
    _held.reset();
    _holdTimer.stop();
    _deliverEnd();
}

void ProgressSource::_flushHeld()
{
    if (_closed || !_held)
        return;
    const TransferProgress held = *_held;
    _held.reset();
    _deliver(held);
}

void ProgressSource::_deliver(const TransferProgress& progress)
{
    _lastDelivered = progress;
    _lastDeliveredAtMs = _clock.nowMs();
    post(_stream, [progress](TransferProgressStream& s) { Q_EMIT s.progressed(progress); });
}

void ProgressSource::_deliverEnd()
{
    _closed = true;
    post(_stream, [](TransferProgressStream& s) {
        s._ended = true;
        Q_EMIT s.ended();
    });
}

std::shared_ptr<TransferProgressStream> ProgressSource::endedStream()
{
    auto stream = std::make_shared<TransferProgressStream>();
    post(stream, [](TransferProgressStream& s) {
        s._ended = true;
        Q_EMIT s.ended();
    });
    return stream;
}

} // namespace tavelo::lan
