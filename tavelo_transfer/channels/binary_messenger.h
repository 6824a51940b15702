#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

namespace tavelo {

// One side of the message link between the host executable and the App library. Messages are bytes on a
// named channel (see method_codec.h for what they hold). Both sides live in one process and on one thread:
// a message is delivered on a later turn of the event loop, never inside send().
class BinaryMessenger {
public:
    // The reply to one message; the empty reply means that the other side has no handler for the channel.
    using ReplyCallback = std::function<void(const QByteArray& reply)>;
    // Gets one message; must call reply once (later calls are ignored).
    using MessageHandler = std::function<void(const QByteArray& message, ReplyCallback reply)>;

    virtual ~BinaryMessenger() = default;

    // Sends to the other side's handler of the channel; onReply (may be empty) gets its answer.
    virtual void send(const QString& channel, const QByteArray& message, ReplyCallback onReply) = 0;
    // Installs (or, with an empty handler, removes) this side's handler of the channel.
    virtual void setMessageHandler(const QString& channel, MessageHandler handler) = 0;
};

// The link itself: its two sides, one for the host and one for the App. A message sent on one side reaches
// the handler installed on the other. Messages and replies still queued when the link is destroyed are dropped.
class InProcessMessenger {
public:
    InProcessMessenger();
    ~InProcessMessenger();
    InProcessMessenger(const InProcessMessenger&) = delete;
    InProcessMessenger& operator=(const InProcessMessenger&) = delete;

    BinaryMessenger& hostSide();
    BinaryMessenger& appSide();

    struct Shared; // the handlers of both sides; queued deliveries hold it weakly

private:
    class Side;
    std::shared_ptr<Shared> _shared;
    std::unique_ptr<Side> _host;
    std::unique_ptr<Side> _app;
};

} // namespace tavelo
