#pragma once

#include "services/records/transfer_status.h"

#include <QObject>

namespace tavelo::lan {

// The progress stream of one transfer, as screens see it: any number of listeners connect to its signals;
// a listener gets only the events delivered after it connected, each after the emitting code has reached
// its next wait. The last event is the final one (state completed, failed or cancelled), followed by ended();
// nothing follows ended(). A stream asked for an unknown or finished transfer ends at once, without events.
class TransferProgressStream final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Whether ended() has been delivered.
    bool isEnded() const { return _ended; }

Q_SIGNALS:
    void progressed(const tavelo::lan::TransferProgress& progress);
    void ended();

private:
    friend class ProgressSource;
    bool _ended = false;
};

} // namespace tavelo::lan
