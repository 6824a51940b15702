/*
 * Links two messenger sides in one process through a shared pair of handler tables. send() queues
 * a delivery that looks up the opposite side's handler when it runs, not when the message is sent,
 * and the answer returns as a second queued step. The sides and the queued steps hold the tables
 * weakly, so destroying the link cancels what is still waiting.
 */
#include "binary_messenger.h"

#include <QCoreApplication>
#include <QHash>

namespace tavelo {

struct InProcessMessenger::Shared {
    QHash<QString, BinaryMessenger::MessageHandler> handlers[2]; // by side: 0 host, 1 App
};

namespace {

// Runs f on a later turn of the event loop unless the link is gone by then.
template <typename F> void later(const std::weak_ptr<InProcessMessenger::Shared>& link, F f)
{
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [link, f = std::move(f)]() mutable {
            // The lock keeps the tables alive while f runs, even if f destroys the link.
            if (auto shared = link.lock())
                f(*shared);
        },
        Qt::QueuedConnection);
}

} // namespace

class InProcessMessenger::Side final : public BinaryMessenger {
public:
    Side(std::weak_ptr<Shared> shared, int self)
        : _shared(std::move(shared))
        , _self(self)
    {
    }

    void send(const QString& channel, const QByteArray& message, ReplyCallback onReply) override
    {
        // Side 0 sends to side 1 and side 1 to side 0.
        const int other = 1 - _self;
        const std::weak_ptr<Shared> link = _shared;
        later(link, [link, channel, message, onReply = std::move(onReply), other](Shared& shared) mutable {
            // The flag is shared because the callback can be copied, and all copies together may
            // answer once.
            auto answer = [link, onReply, answered = std::make_shared<bool>(false)](const QByteArray& reply) {
                if (*answered)
                    return;
                *answered = true;
                if (onReply)
                    later(link, [onReply, reply](Shared&) { onReply(reply); });
            };
            const auto it = shared.handlers[other].constFind(channel);
            if (it == shared.handlers[other].cend() || !*it) {
                // The empty reply takes the queued path too, so onReply does not run inside the
                // delivery.
                answer(QByteArray());
                return;
            }
            const MessageHandler handler = *it; // a copy: the handler may replace itself
            handler(message, answer);
        });
    }

    void setMessageHandler(const QString& channel, MessageHandler handler) override
    {
        // Once the link is gone there is no table left to change, so the call does nothing.
        auto shared = _shared.lock();
        if (!shared)
            return;
        if (handler)
            shared->handlers[_self].insert(channel, std::move(handler));
        else
            shared->handlers[_self].remove(channel);
    }

private:
    std::weak_ptr<Shared> _shared;
    int _self;
};

// The tables are declared before the sides, so they exist when the sides take their weak
// references.
InProcessMessenger::InProcessMessenger()
    : _shared(std::make_shared<Shared>())
    , _host(std::make_unique<Side>(_shared, 0))
    , _app(std::make_unique<Side>(_shared, 1))
{
}

InProcessMessenger::~InProcessMessenger() = default;

BinaryMessenger& InProcessMessenger::hostSide()
{
    return *_host;
}
BinaryMessenger& InProcessMessenger::appSide()
{
    return *_app;
}

} // namespace tavelo
