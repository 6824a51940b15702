// Text messages and clipboard sync alone: the connection comes from a fake connector over plain loopback, the rest
// of the engine is a handful of fakes.
#include "fake_clipboard.h"
#include "fake_clock.h"
#include "loopback_pair.h"
#include "memory_preference_store.h"
#include "qt_printers.h"
#include "run_task.h"
#include "services/records/errors.h"
#include "services/security/nonce_cache.h"
#include "services/security/protocol_security.h"
#include "services/texts/text_exchange.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace tavelo::lan;
using tavelo::test::LoopbackConnector;
using tavelo::test::loopbackDevice;

namespace {

// Holds a TextExchange whose ports read and write plain members, so a test sets up a situation by
// changing a field. The port functions capture this, so the fixture must stay where it was built.
// exchange comes last, since it needs the members above it and has to be destroyed before them.
struct TextFixture {
    tavelo::test::FakeClock clock;
    NonceCache nonces{std::make_shared<tavelo::test::MemoryPreferenceStore>(), clock};
    std::shared_ptr<tavelo::test::FakeClipboard> clipboard = std::make_shared<tavelo::test::FakeClipboard>();
    LoopbackConnector connections;
    // Together with discovered this gives three cases: "peer" is paired and discovered, "gone" is
    // only paired, "stranger" is only discovered. The stored name of "peer" differs from the
    // discovered one, so a test can tell which was used.
    QHash<QString, QString> paired{{"peer", "Atelier (stored)"}, {"gone", "Gone"}};
    QHash<QString, DeviceInfo> discovered{
        {"peer", loopbackDevice("peer", "Atelier")}, {"stranger", loopbackDevice("stranger", "X")}};
    bool syncOn = false;
    // Raised by the nonceAccepted port, so it shows how many messages got as far as having their
    // nonce accepted.
    int noncesAccepted = 0;
    TextExchange exchange{TextExchange::Ports{
                              .connector = connections.connector(),
                              .localDevice = [] { return loopbackDevice("self", "Bureau"); },
                              .isPaired = [this](const QString& id) { return paired.contains(id); },
                              .pairedName = [this](const QString& id) -> std::optional<QString> {
                                  if (!paired.contains(id))
                                      return std::nullopt;
                                  return paired.value(id);
                              },
                              .discoveredDevice = [this](const QString& id) -> std::optional<DeviceInfo> {
                                  if (!discovered.contains(id))
                                      return std::nullopt;
                                  return discovered.value(id);
                              },
                              .discoveredDevices = [this] { return discovered.values(); },
                              .clipboardSyncEnabled = [this] { return syncOn; },
                              .setClipboardSync = [this](bool on) { syncOn = on; },
                              .nonceCache = [this] { return &nonces; },
                              .nonceAccepted = [this] { ++noncesAccepted; },
                          },
        clock, clipboard};

    // A message from `senderId` as its exchange would send it, with the sender's name left out when empty.
    Json incoming(const QString& type, const QString& senderId, const QString& name, const QString& text)
    {
        Json m = type == "text_message"
            ? TextExchange::textEnvelope(
                loopbackDevice(senderId, name), text, loopbackDevice("self", "Bureau"), clock.nowMs())
            : TextExchange::clipboardEnvelope(loopbackDevice(senderId, name), text, clock.nowMs());
        // An empty name would still be a name, so the key is removed to make the receiver look up
        // the stored one.
        if (name.isEmpty())
            m["sender"].erase("name");
        return m;
    }
};

// Runs the task to its end and returns the error as text, or an empty string on success. LanError
// is caught first because its displayText() is the wording the tests compare; anything else falls
// back to what().
QString failureOf(QCoro::Task<void> task)
{
    try {
        tavelo::test::runTask(std::move(task));
    } catch (const LanError& e) {
        return e.displayText();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}

} // namespace

TEST(TextExchangeAloneTest, SendsOneEnvelopeOnAConnectionOfItsOwn)
{
    TextFixture f;
    EXPECT_EQ(failureOf(f.exchange.sendText("peer", "hello there")), "");
    EXPECT_EQ(f.connections.attempts, QStringList{"peer"});
    // The connection must present this device's identity and check the peer's pinned certificate,
    // since the text is meant for one paired device.
    EXPECT_FALSE(f.connections.anonymous);
    EXPECT_TRUE(f.connections.pinCheck);
    // Reads from the peer's end of the loopback pair, so this is what really went over the
    // connection: one line holding one JSON object.
    const Json line = f.connections.pair.nextLine();
    ASSERT_TRUE(line.is_object());
    EXPECT_EQ(line["type"], "text_message");
    EXPECT_EQ(line["content"], "hello there");
    EXPECT_EQ(line["sender"]["id"], "self");
    EXPECT_EQ(line["timestamp"], f.clock.nowMs());
}

TEST(TextExchangeAloneTest, SendFailures)
{
    // connects is the number of connection attempts expected. It is 0 where the text or the device
    // is refused beforehand, and 1 only where the connection itself fails.
    struct Case {
        const char* name;
        QString deviceId;
        QString text;
        bool refuse;
        QString error;
        int connects;
    };
    for (const Case& c : {
             Case{"empty", "peer", "", false, "Invalid argument(s): Nothing to send", 0},
             Case{"too large", "peer", QString(TextExchange::kMaxTextBytes + 1, u'x'), false,
                 "Invalid argument(s): Text larger than 65536 bytes", 0},
             Case{"not paired", "stranger", "hi", false, "Bad state: Device stranger is not paired", 0},
             Case{"not discovered", "gone", "hi", false, "Exception: Device not found", 0},
             Case{"refused", "peer", "hi", true, "Connection refused", 1},
         }) {
        SCOPED_TRACE(c.name);
        // A new fixture for each row keeps the attempts of one case out of the count of the next.
        TextFixture f;
        f.connections.refuse = c.refuse;
        EXPECT_EQ(failureOf(f.exchange.sendText(c.deviceId, c.text)), c.error);
        EXPECT_EQ(f.connections.attempts.size(), c.connects);
    }
}

TEST(TextExchangeAloneTest, TakesFreshTextsFromPairedDevicesOnly)
{
    TextFixture f;
    QSignalSpy texts(&f.exchange, &TextExchange::textMessageReceived);
    // Kept in a variable because the replay needs the same nonce. A second call to incoming()
    // would build a new message.
    const Json fromPeer = f.incoming("text_message", "peer", "", "hi");
    f.exchange.handleTextMessage(fromPeer);
    f.exchange.handleTextMessage(fromPeer); // replayed: dropped
    f.exchange.handleTextMessage(f.incoming("text_message", "stranger", "X", "hi")); // not paired: dropped
    ASSERT_EQ(texts.count(), 1);
    const auto text = texts.at(0).at(0).value<TextMessage>();
    EXPECT_EQ(text.text, "hi");
    EXPECT_EQ(text.otherDevice, "Atelier (stored)"); // the stored name where the sender gives none
    // Neither the replay nor the message from the unpaired device had its nonce accepted.
    EXPECT_EQ(f.noncesAccepted, 1);

    // Clipboard texts only while sync is on here.
    f.exchange.handleClipboardUpdate(f.incoming("clipboard_update", "peer", "Atelier", "off"));
    EXPECT_EQ(f.clipboard->writes, 0);
    // The switch goes through the setClipboardSync port, so syncOn changes here, and
    // clipboardSyncEnabled reports the new value when the next update comes in.
    f.exchange.enableClipboardSync();
    EXPECT_TRUE(f.syncOn);
    f.exchange.handleClipboardUpdate(f.incoming("clipboard_update", "peer", "Atelier", "on"));
    EXPECT_EQ(f.clipboard->content, "on");
    EXPECT_EQ(f.exchange.lastClipboardText(), "on"); // not pushed back by the next poll
    f.exchange.disableClipboardSync();
    EXPECT_FALSE(f.syncOn);
    // Switching off has to stop the poll timer as well as clear the setting.
    EXPECT_FALSE(f.exchange.isPolling());
}
