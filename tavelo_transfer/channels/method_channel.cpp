/*
 * Turns method calls into messages on one named channel and the replies back into results.
 * invokeMethod() encodes a call and decodes its reply, while the wrapper installed by
 * setMethodCallHandler() does the reverse for incoming calls. call() is the coroutine form, built
 * on invokeMethod() with an awaiter that its result callback resumes.
 */
#include "method_channel.h"

#include <QCoreApplication>

#include <coroutine>

namespace tavelo {

MethodChannel::MethodChannel(BinaryMessenger& messenger, QString name)
    : _messenger(messenger)
    , _name(std::move(name))
{
}

void MethodChannel::setMethodCallHandler(Handler handler)
{
    if (!handler) {
        _messenger.setMessageHandler(_name, {});
        return;
    }
    // The wrapper holds the handler but not this channel object, so it stays installed until it is
    // replaced or removed by name.
    _messenger.setMessageHandler(
        _name, [handler = std::move(handler)](const QByteArray& message, BinaryMessenger::ReplyCallback reply) {
            const auto call = method_codec::decodeMethodCall(message);
            if (!call) {
                reply(method_codec::encodeEnvelope(MethodResult::notImplemented()));
                return;
            }
            handler(*call, [reply](const MethodResult& result) { reply(method_codec::encodeEnvelope(result)); });
        });
}

void MethodChannel::invokeMethod(const QString& method, const QVariant& arguments, Reply onResult) const
{
    const auto message = method_codec::encodeMethodCall({method, arguments});
    if (!message) {
        if (onResult) {
            const MethodResult failed
                = MethodResult::error(QStringLiteral("bad-arguments"), QStringLiteral("arguments cannot be encoded"));
            // Queued so that onResult runs after invokeMethod() has returned, just as with a real
            // reply; CallAwaiter relies on this.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [onResult, failed] { onResult(failed); }, Qt::QueuedConnection);
        }
        return;
    }
    // Stays empty when nobody wants the result, and the reply is then not decoded.
    BinaryMessenger::ReplyCallback onReply;
    if (onResult)
        onReply = [onResult](const QByteArray& reply) { onResult(method_codec::decodeEnvelope(reply)); };
    _messenger.send(_name, *message, std::move(onReply));
}

namespace {

// Awaits the reply of one call. The messenger answers every call on a later turn of the event loop, so the
// awaiting coroutine is always resumed from the event loop, never inside await_suspend.
class CallAwaiter {
public:
    CallAwaiter(const MethodChannel& channel, QString method, QVariant arguments)
        : _channel(channel)
        , _method(std::move(method))
        , _arguments(std::move(arguments))
    {
    }

    bool await_ready() const noexcept { return false; }

    void await_suspend(std::coroutine_handle<> waiter)
    {
        // The awaiter lives in the suspended coroutine's frame, so this remains valid until the
        // resume.
        _channel.invokeMethod(_method, _arguments, [this, waiter](const MethodResult& result) {
            // Stored first, because resume() goes straight into await_resume(), which moves the
            // result out.
            _result = result;
            waiter.resume();
        });
    }

    MethodResult await_resume() { return std::move(_result); }

private:
    const MethodChannel& _channel;
    QString _method;
    QVariant _arguments;
    MethodResult _result;
};

} // namespace

QCoro::Task<MethodResult> MethodChannel::call(QString method, QVariant arguments) const
{
    // Both parameters are taken by value, so the coroutine owns them whatever happens to the
    // caller's variables.
    co_return co_await CallAwaiter(*this, std::move(method), std::move(arguments));
}

} // namespace tavelo
