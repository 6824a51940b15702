// Text messages and clipboard sync between two engines over loopback.
#include "../../core/log_capture.h"
#include "fake_clipboard.h"
#include "fake_clock.h"
#include "fake_secure_store.h"
#include "loopback_engines.h"
#include "memory_preference_store.h"
#include "qt_printers.h"
#include "run_task.h"
#include "services/connections/transfer_server.h"
#include "services/native_transfer_service.h"
#include "services/records/errors.h"
#include "services/security/identity_service.h"
#include "services/security/protocol_security.h"
#include "services/texts/text_exchange.h"

#include <gtest/gtest.h>

using namespace tavelo;
using namespace tavelo::lan;
using tavelo::test::FakeClipboard;
using tavelo::test::FakeClock;
using tavelo::test::FakeSecureStore;
using tavelo::test::MemoryPreferenceStore;
using tavelo::test::pumpUntil;
using tavelo::test::runTask;

namespace {

// A whole engine together with a record of the texts and clipboard events it reports, so a test
// can wait for them and count them.
struct Engine : test::LoopbackEngine {
    std::shared_ptr<FakeClipboard> clipboard;
    QList<TextMessage> texts;
    QList<ClipboardUpdate> clipboardEvents;

    // The same clipboard object goes to the engine and to the member, which lets a test see what
    // the engine writes. The base is initialised before the member, so it has its copy before the
    // pointer is moved away.
    Engine(const QString& name, const Clock& clock,
        std::shared_ptr<FakeClipboard> systemClipboard = std::make_shared<FakeClipboard>())
        : LoopbackEngine(name, {.clock = &clock, .seams = {.clipboard = systemClipboard}, .withDownloads = false})
        , clipboard(std::move(systemClipboard))
    {
        // The handlers capture this, so an Engine has to stay at the address where it was built.
        QObject::connect(
            service.get(), &TransferService::textMessageReceived, [this](const TextMessage& m) { texts << m; });
        QObject::connect(service.get(), &TransferService::clipboardUpdated,
            [this](const ClipboardUpdate& u) { clipboardEvents << u; });
    }
    TextExchange& exchange() const { return internalsOf(*service).textExchange(); }
    // textMessages is what a sender looks at when it chooses between a text message and a
    // clipboard update for this device.
    DeviceInfo reachable(bool textMessages = true) const
    {
        DeviceInfo d = LoopbackEngine::reachable();
        d.textMessages = textMessages;
        return d;
    }
    // Puts the other engine straight into the discovery list, with no search on the network. It
    // works one way only: the other side learns nothing.
    void sees(const Engine& other, bool textMessages = true) const
    {
        internalsOf(*service).discovery().putDevice(other.reachable(textMessages));
    }
};

class TextExchangeTest : public ::testing::Test {
protected:
    // Declared before the engines because both keep a pointer to it. With one shared clock,
    // timestamps made by one side show no drift on the other.
    FakeClock clock{QDateTime::currentMSecsSinceEpoch()};
    Engine a{"Atelier", clock};
    Engine b{"Bureau", clock};

    // Pairing and discovery are each one-sided, so both have to be done from both ends.
    void pairBoth()
    {
        a.pairWith(b);
        b.pairWith(a);
        a.sees(b);
        b.sees(a);
    }
    // A text message from `from` as it arrives at a handler.
    Json message(const Engine& from, const QString& text) const
    {
        // Addressed to b with text messages on, so the type is the one handleTextMessage expects.
        // Tests change the result and give it to the handler directly, without a connection.
        return TextExchange::textEnvelope(from.service->localDevice(), text, b.reachable(), clock.nowMs());
    }
};

// Returns the text a user would see, or an empty string when the send succeeds. Errors of other
// kinds are not caught and fail the test.
QString sendError(NativeTransferService& service, const QString& id, const QString& text)
{
    try {
        runTask(service.sendText(id, text));
    } catch (const LanError& e) {
        return e.displayText();
    }
    return {};
}

TEST_F(TextExchangeTest, SendTextRefusesWhatCannotGo)
{
    Engine c{"Cave", clock};
    a.pairWith(b);
    a.sees(c); // discovered, not paired; b is paired, not discovered
    // The limit counts UTF-8 bytes, not characters: 65,535 x's plus one two-byte character make
    // 65,537 bytes in 65,536 characters. The first two rows name b, which is not discovered, and
    // still report the text, so the text is checked before the device is looked up.
    const struct {
        QString id;
        QString text;
        QString error;
    } cases[] = {
        {b.id(), "", "Invalid argument(s): Nothing to send"},
        {b.id(), QString(65'535, u'x') + QChar(0xE9), "Invalid argument(s): Text larger than 65536 bytes"},
        {c.id(), "hi", "Bad state: Device " + c.id() + " is not paired"},
        {b.id(), "hi", "Exception: Device not found"},
    };
    // Inside the loop, c is a table row and hides the engine of the same name. The engine's id was
    // copied into the table before.
    for (const auto& c : cases)
        EXPECT_EQ(sendError(*a.service, c.id, c.text), c.error) << c.error.toStdString();
}

TEST_F(TextExchangeTest, TextArrivesAsTextMessageOrAsClipboardText)
{
    pairBoth();
    // 65,536 bytes of UTF-8 exactly (a two-byte character at the end): the largest text that goes.
    const QString largest = QString(65'534, u'y') + QChar(0xE9);
    ASSERT_EQ(largest.toUtf8().size(), 65'536);
    runTask(a.service->sendText(b.id(), largest));
    ASSERT_TRUE(pumpUntil([&] { return !b.texts.isEmpty(); }));
    EXPECT_EQ(b.texts.first().text, largest);
    EXPECT_EQ(b.texts.first().otherDevice, "Atelier");
    EXPECT_TRUE(b.texts.first().received);
    // A text message is only reported; it must not overwrite the receiver's clipboard.
    EXPECT_EQ(b.clipboard->writes, 0);

    // A peer that takes no text messages gets the text for its clipboard (taken only while its sync is on).
    a.sees(b, /*textMessages=*/false);
    // Only the receiver switches sync on. A sends the text on request, so its own sync setting
    // plays no part.
    runTask(b.service->enableClipboardSync());
    runTask(a.service->sendText(b.id(), "  https://example.org/x  "));
    ASSERT_TRUE(pumpUntil([&] { return b.clipboard->writes == 1; }));
    // The spaces around the address arrive unchanged; nothing on the way trims the text.
    EXPECT_EQ(b.clipboard->content, "  https://example.org/x  ");
    ASSERT_TRUE(pumpUntil([&] { return !b.clipboardEvents.isEmpty(); }));
    EXPECT_EQ(b.clipboardEvents.first().fromDevice, "Atelier");
    // Still the one message from before: the second text came as a clipboard update and was not
    // reported as a message too.
    EXPECT_EQ(b.texts.size(), 1);
}

TEST_F(TextExchangeTest, ReceivedTextMessagesThatAreDropped)
{
    pairBoth();
    Engine stranger{"Stranger", clock};
    // One byte over the limit. textEnvelope does not check the size, so this shows that the
    // receiver enforces the limit itself and does not rely on the sender.
    Json oversized = message(a, QString(65'537, u'z'));
    Json unpaired = message(stranger, "hello");
    Json badName = message(a, "hello");
    // A name of the wrong type drops the message, whereas a missing name, tried further down, is
    // filled in from the pairing.
    badName["sender"]["name"] = 7;
    Json empty = message(a, "");
    Json noSender = message(a, "hello");
    noSender.erase("sender");
    Json stale = message(a, "hello");
    // One millisecond beyond the allowed drift of five minutes.
    stale["timestamp"] = clock.nowMs() - 300'001;
    for (const Json& m : {oversized, unpaired, badName, empty, noSender, stale})
        b.exchange().handleTextMessage(m);

    Json once = message(a, "once");
    once["sender"].erase("name"); // the paired record's name stands in
    b.exchange().handleTextMessage(once);
    b.exchange().handleTextMessage(once); // the same nonce again
    // Lets signals still under way arrive before counting. Stopping at the first message would not
    // show that the others were dropped.
    tavelo::test::drainEvents();
    ASSERT_EQ(b.texts.size(), 1);
    EXPECT_EQ(b.texts.first().text, "once");
    EXPECT_EQ(b.texts.first().otherDevice, "Atelier");
}

TEST_F(TextExchangeTest, ClipboardUpdateWhileSyncIsOffIsIgnoredWithALogLine)
{
    pairBoth();
    tavelo::test::LogCapture log;
    // The line is logged at debug level, so the category is switched on for this one call. The
    // rules apply to the whole process, which is why they are reset right after it.
    QLoggingCategory::setFilterRules("tavelo.lan.debug=true");
    b.exchange().handleClipboardUpdate(TextExchange::clipboardEnvelope(a.service->localDevice(), "x", clock.nowMs()));
    QLoggingCategory::setFilterRules({});
    EXPECT_TRUE(log.contains("[Clipboard] update from " + a.id() + " ignored: clipboard sync is off on this device"));
    EXPECT_EQ(b.clipboard->writes, 0);
    tavelo::test::drainEvents();
    EXPECT_TRUE(b.clipboardEvents.isEmpty());
}

// Both sides have sync on, the case in which a text could bounce back and forth without end. Each
// engine remembers the last text it sent or received, and a poll that finds that same text does
// nothing.
TEST_F(TextExchangeTest, ClipboardSyncPushesNewTextsAndNeverEchoesThem)
{
    pairBoth();
    runTask(a.service->enableClipboardSync());
    runTask(b.service->enableClipboardSync());
    EXPECT_TRUE(a.service->config().enableClipboardSync);
    EXPECT_TRUE(a.exchange().isPolling());

    a.clipboard->content = "from A";
    // Polls by hand instead of waiting for the timer, so the moment of sending is under the test's
    // control.
    a.exchange().pollClipboard();
    ASSERT_TRUE(pumpUntil([&] { return b.clipboard->content == "from A"; }));
    // The sender reports its own push as well, under its own name, so each side gets one event for
    // each text.
    ASSERT_TRUE(pumpUntil([&] { return !a.clipboardEvents.isEmpty() && !b.clipboardEvents.isEmpty(); }));
    EXPECT_EQ(a.clipboardEvents.first().fromDevice, "Atelier");
    EXPECT_EQ(b.clipboardEvents.first().fromDevice, "Atelier");

    // B's poll finds the received text and sends nothing back; A's next poll finds nothing new either.
    b.exchange().pollClipboard();
    a.exchange().pollClipboard();
    b.clipboard->content = "from B";
    b.exchange().pollClipboard();
    ASSERT_TRUE(pumpUntil([&] { return a.clipboard->content == "from B"; }));
    tavelo::test::drainEvents();
    // Setting content in the test does not count as a write, so each side shows one write: the
    // text it received. An echo would raise these numbers.
    EXPECT_EQ(a.clipboard->writes, 1);
    EXPECT_EQ(b.clipboard->writes, 1);
    EXPECT_EQ(a.clipboardEvents.size(), 2); // its own text, then B's
    EXPECT_EQ(b.clipboardEvents.size(), 2);

    runTask(a.service->disableClipboardSync());
    EXPECT_FALSE(a.service->config().enableClipboardSync);
    EXPECT_FALSE(a.exchange().isPolling());
    // Switching sync off stops the polling but keeps the last text.
    EXPECT_EQ(a.exchange().lastClipboardText(), "from B");
}

TEST(TextEnvelope, KeysInTheOrderEachSenderWritesThem)
{
    DeviceInfo local;
    local.id = "0123456789abcdef";
    local.name = "Atelier";
    // Lists the top-level keys in the order the JSON object holds them, which is the order they
    // are sent in.
    const auto keys = [](const Json& m) {
        QStringList k;
        for (const auto& [key, value] : m.items())
            k << QString::fromStdString(key);
        return k.join(u',');
    };
    const Json text = TextExchange::textEnvelope(local, "hi", local, 42);
    EXPECT_EQ(keys(text), "magic,type,sender,content,fromDevice,timestamp,nonce");
    EXPECT_EQ(text["type"], "clipboard_update"); // the peer record says it takes no text messages
    EXPECT_EQ(text["fromDevice"], "Atelier");
    EXPECT_EQ(text["timestamp"], 42);
    EXPECT_EQ(text["nonce"].get<std::string>().size(), 32u);
    // Both kinds carry the same keys, but here type comes before magic. textEnvelope puts magic
    // first even when it falls back to the clipboard_update type, as above.
    EXPECT_EQ(
        keys(TextExchange::clipboardEnvelope(local, "hi", 42)), "type,magic,sender,content,fromDevice,timestamp,nonce");
}

TEST(TextMessageLink, OnlyOneWebAddressIsALink)
{
    const struct {
        QString text;
        std::optional<QString> link;
    } cases[] = {
        {"  https://example.org/a?b=1  ", "https://example.org/a?b=1"},
        {"HTTP://Example.org", "http://example.org"},
        {"see https://example.org", std::nullopt},
        {"ftp://example.org/file", std::nullopt},
        {"https://", std::nullopt},
        {"example.org", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        const std::optional<QUrl> link = TextMessage{c.text}.link();
        // Turns the optional URL into an optional string, so "no link" and a wrong link are told
        // apart in the comparison.
        EXPECT_EQ(link ? std::optional<QString>(link->toString()) : std::nullopt, c.link) << c.text.toStdString();
    }
}

} // namespace
