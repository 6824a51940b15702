#pragma once

#include "platform/clock.h"
#include "services/transfers/transfer_progress_stream.h"

#include <QTimer>

#include <memory>
#include <optional>

namespace tavelo::lan {

// The sending end of one transfer's progress stream. Events are delivered queued, in order. A fast
// transfer reports far more often than a screen can show, so events are thinned to one per interval: an
// event that arrives sooner is held, replaced by newer ones, and delivered when the interval is over. An
// event whose state or preparing flag differs from the last delivered one, and the final event, are never
// held or dropped. After the final event the source is closed and takes nothing more.
class ProgressSource final : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kDefaultIntervalMs = 33; // about 30 events per second

    ProgressSource(const Clock& clock, qint64 intervalMs, QObject* parent = nullptr);
    ~ProgressSource() override;

    const std::shared_ptr<TransferProgressStream>& stream() const { return _stream; }
    bool isClosed() const { return _closed; }

    // Adds an event; a final event closes the source after it.
    void add(const TransferProgress& progress);
    // Ends the stream without a further event.
    void close();

    // A stream that ends at once, for a transfer that has no source.
    static std::shared_ptr<TransferProgressStream> endedStream();

private:
    void _deliver(const TransferProgress& progress);
    void _deliverEnd();
    void _flushHeld();

    const Clock& _clock;
    qint64 _intervalMs;
    std::shared_ptr<TransferProgressStream> _stream;
    std::optional<TransferProgress> _lastDelivered;
    std::optional<TransferProgress> _held;
    qint64 _lastDeliveredAtMs = 0;
    QTimer _holdTimer;
    bool _closed = false;
};

} // namespace tavelo::lan
