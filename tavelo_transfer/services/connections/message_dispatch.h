#pragma once

#include "services/records/models.h"

#include <QString>

#include <functional>

namespace tavelo::lan {

class PeerConnection;

// Where a collaborator hooks into the TLS server: a handler per message type, and closing a connection. The server
// answers it; tests give a fake that records the handlers and the closed connections.
class MessageDispatch {
public:
    using Handler = std::function<void(PeerConnection*, const Json&)>;

    virtual ~MessageDispatch() = default;
    // Handlers of message types; a type without one is ignored.
    virtual void registerHandler(const QString& type, Handler handler) = 0;
    // Forgets a connection and closes it.
    virtual void dropConnection(PeerConnection* connection) = 0;
};

} // namespace tavelo::lan
