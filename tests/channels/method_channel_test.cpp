/*
 * Sends method calls between the two ends of an in-process messenger and checks what comes back. A
 * call is encoded and queued, the handler on the opposite side runs once events are processed, and
 * its reply travels back the same way. Tests therefore either wait for the call's task or drain
 * the event loop before they look at results. Success, error and "not implemented" must stay
 * distinct, and nothing may be delivered after the link is gone.
 */
#include "channels/method_channel.h"
#include "run_task.h"

#include <gtest/gtest.h>

#include <QDateTime>

using namespace tavelo;

namespace {

struct Link {
    // The messenger is declared first because both channels are built from its sides. Members are
    // destroyed in reverse, so the channels go before the messenger they use.
    InProcessMessenger messenger;
    MethodChannel host{messenger.hostSide(), "test/channel"};
    MethodChannel app{messenger.appSide(), "test/channel"};
};

MethodResult callAndWait(const MethodChannel& channel, const QString& method, const QVariant& args = {})
{
    return test::runTask(channel.call(method, args));
}

} // namespace

TEST(MethodChannel, RepliesKeepSuccessErrorAndNotImplementedApart)
{
    Link link;
    EXPECT_TRUE(callAndWait(link.app, "echo").isNotImplemented()); // no handler on the host side yet

    link.host.setMethodCallHandler([](const MethodCall& call, const MethodChannel::Reply& reply) {
        if (call.method == "echo")
            reply(MethodResult::success(call.arguments));
        else if (call.method == "fail")
            reply(MethodResult::error("E1", "went wrong"));
        else
            reply(MethodResult::notImplemented());
    });
    // The list mixes a byte array and a text to show that arguments keep their types on the way
    // there and back.
    const MethodResult echoed = callAndWait(link.app, "echo", QVariantList{QByteArray("\x01", 1), "x"});
    ASSERT_TRUE(echoed.isSuccess());
    EXPECT_EQ(echoed.value, QVariant(QVariantList{QByteArray("\x01", 1), "x"}));
    const MethodResult failed = callAndWait(link.app, "fail");
    ASSERT_TRUE(failed.isError());
    EXPECT_EQ(failed.errorCode, "E1");
    EXPECT_TRUE(callAndWait(link.app, "other").isNotImplemented());

    // The two sides have separate handlers on the same channel name.
    EXPECT_TRUE(callAndWait(link.host, "echo").isNotImplemented());

    // An empty function takes the handler away, and the channel answers as it did before one was
    // set.
    link.host.setMethodCallHandler({});
    EXPECT_TRUE(callAndWait(link.app, "echo").isNotImplemented());
}

TEST(MethodChannel, DeliveryIsLaterAndEachCallIsAnsweredOnce)
{
    Link link;
    int calls = 0;
    int replies = 0;
    link.host.setMethodCallHandler([&](const MethodCall&, const MethodChannel::Reply& reply) {
        ++calls;
        reply(MethodResult::success(1));
        reply(MethodResult::success(2)); // ignored
    });
    link.app.invokeMethod("x", {}, [&](const MethodResult& r) {
        ++replies;
        EXPECT_EQ(r.value.toLongLong(), 1);
    });
    // The handler has not run yet, so a caller can finish its own set-up after invokeMethod before
    // any reply arrives.
    EXPECT_EQ(calls, 0); // never inside invokeMethod
    test::drainEvents();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(replies, 1);
}

TEST(MethodChannel, MalformedMessagesAndUnsendableArguments)
{
    Link link;
    bool reached = false;
    link.host.setMethodCallHandler([&](const MethodCall&, const MethodChannel::Reply& reply) {
        reached = true;
        reply(MethodResult::success());
    });
    // Starts with a value that is not empty, so the check below also proves that the reply
    // callback was called.
    QByteArray reply("unset");
    // Sends raw bytes past the codec. They do not decode as a call, so the handler is passed over
    // and the sender gets the empty reply.
    link.messenger.appSide().send("test/channel", QByteArray("\x09junk"), [&](const QByteArray& r) { reply = r; });
    test::drainEvents();
    EXPECT_FALSE(reached);
    EXPECT_TRUE(reply.isEmpty()); // "not implemented"

    // A date has no wire form. The call fails on the sending side with an error result, and the
    // handler is not reached.
    const MethodResult r = callAndWait(link.app, "x", QVariant(QDateTime::currentDateTimeUtc()));
    EXPECT_TRUE(r.isError());
    EXPECT_FALSE(reached);
}

TEST(MethodChannel, QueuedMessagesDieWithTheLink)
{
    bool replied = false;
    {
        Link link;
        link.host.setMethodCallHandler(
            [](const MethodCall&, const MethodChannel::Reply& reply) { reply(MethodResult::success()); });
        // The message is still queued when the scope ends. Its callback holds references to
        // locals, so running it after the link is destroyed would be wrong even where it did no
        // visible harm.
        link.app.invokeMethod("x", {}, [&](const MethodResult&) { replied = true; });
    }
    test::drainEvents();
    EXPECT_FALSE(replied);
}
