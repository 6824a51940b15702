// The text rules (preview, UTF-8 limit), the clipboard and text-message holders over the recording fake service,
// and the notice of a received text with its actions.
#include "fake_clipboard.h"
#include "fake_transfer_service.h"
#include "features/app_settings/app_settings.h"
#include "features/clipboard/clipboard_notifier.h"
#include "features/clipboard/text_messages_notifier.h"
#include "features/clipboard/text_rules.h"
#include "memory_preference_store.h"
#include "notifications/notification_hub.h"
#include "qt_printers.h"
#include "run_task.h"

#include <gtest/gtest.h>

namespace tavelo::clipboard {
namespace {

using test::drainEvents;
using test::runTask;

TEST(TextRules, PreviewCutsAt200UnitsWithoutSplittingAPair)
{
    // QString counts UTF-16 units, and this letter takes a surrogate pair. Cutting between its
    // halves would leave a broken character at the end of the preview.
    const QString emoji = QString::fromUtf8("😀"); // two UTF-16 units
    // The limit is 200 units before the dots. With 199 letters the pair takes places 200 and 201,
    // so it is dropped whole and 199 letters remain; with 198 it ends exactly at 200 and stays.
    struct Case {
        const char* name;
        QString text;
        QString expected;
    } cases[] = {
        {"200 units whole", QString(200, u'a'), QString(200, u'a')},
        {"201 units cut", QString(201, u'a'), QString(200, u'a') + "..."},
        {"pair across the cut", QString(199, u'a') + emoji + "b", QString(199, u'a') + "..."},
        {"pair before the cut", QString(198, u'a') + emoji + "b", QString(198, u'a') + emoji + "..."},
        {"empty", QString(), QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(preview(c.text), c.expected) << c.name;
}

TEST(TextRules, TooLongCountsUtf8Bytes)
{
    // The limit is on encoded bytes, not on characters. 30000 letters of three bytes make 90000
    // and are too long although the count looks small, while 21845 * 3 + 1 is exactly 65536 and
    // still allowed.
    struct Case {
        const char* name;
        QString text;
        bool tooLong;
    } cases[] = {
        {"65536 bytes", QString(kMaxTextBytes, u'a'), false},
        {"65537 bytes", QString(kMaxTextBytes + 1, u'a'), true},
        {"30000 three-byte letters", QString(30000, QChar(0x20AC)), true},
        {"21845 three-byte letters and one byte", QString(21845, QChar(0x20AC)) + "a", false},
        {"16384 emoji are 65536 bytes", QString::fromUtf8("😀").repeated(16384), false},
        {"spaces only", QStringLiteral("   "), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isTooLong(c.text), c.tooLong) << c.name;
}

class ClipboardHolderTest : public ::testing::Test {
protected:
    // The members are in the order of their use: the settings hold the preference store, and the
    // tests build the notifier over the service, the settings and the clipboard. SetUp loads the
    // settings before a test can change them.
    test::FakeTransferService service;
    std::shared_ptr<test::MemoryPreferenceStore> prefs = std::make_shared<test::MemoryPreferenceStore>();
    shell::SettingsNotifier settings{prefs, QStringLiteral("host")};
    std::shared_ptr<test::FakeClipboard> system = std::make_shared<test::FakeClipboard>();

    void SetUp() override { settings.load(); }

    lan::ClipboardUpdate update(int i)
    {
        return lan::ClipboardUpdate{.content = QString::number(i), .fromDevice = QStringLiteral("Laptop")};
    }
};

TEST_F(ClipboardHolderTest, StartsSyncFromTheSettingAndKeepsTheNewest20)
{
    // Set before the notifier is built, because the constructor takes its first state from the
    // setting.
    settings.setEnableClipboardSync(true);
    ClipboardNotifier clipboard(service, settings, system);
    // The state is on at once, but the call to the service is made later from the event loop, so
    // the events are drained before the calls are checked.
    EXPECT_TRUE(clipboard.isEnabled());
    drainEvents();
    EXPECT_EQ(service.calls, QStringList{"enableClipboardSync"});

    // 21 updates are one more than the history keeps. New entries go in front, so "21" is first,
    // and "1" drops off the end and leaves "2" last.
    for (int i = 1; i <= 21; ++i)
        Q_EMIT service.clipboardUpdated(update(i));
    ASSERT_EQ(clipboard.history().size(), 20);
    EXPECT_EQ(clipboard.history().first().content, "21");
    EXPECT_EQ(clipboard.history().last().content, "2");

    clipboard.clearHistory();
    EXPECT_TRUE(clipboard.history().isEmpty());
}

TEST_F(ClipboardHolderTest, ToggleReachesServiceStateAndSettingOnlyOnSuccess)
{
    ClipboardNotifier clipboard(service, settings, system);
    drainEvents();
    EXPECT_TRUE(service.calls.isEmpty()); // off by the setting: nothing started
    // Arrives while sync is off and is recorded all the same. It is the one entry still counted at
    // the end of the test.
    Q_EMIT service.clipboardUpdated(update(1));

    runTask(clipboard.toggleSync());
    EXPECT_TRUE(clipboard.isEnabled());
    EXPECT_TRUE(settings.state().enableClipboardSync);

    // The service call comes first and the state and setting follow it. When it fails, both stay
    // on, so the switch keeps showing what the service really does.
    service.failures.insert(QStringLiteral("disableClipboardSync"), QStringLiteral("bus gone"));
    EXPECT_THROW(runTask(clipboard.toggleSync()), std::runtime_error);
    EXPECT_TRUE(clipboard.isEnabled());
    EXPECT_TRUE(settings.state().enableClipboardSync);

    service.failures.clear();
    runTask(clipboard.toggleSync());
    EXPECT_FALSE(clipboard.isEnabled());
    EXPECT_FALSE(settings.state().enableClipboardSync);
    // "disableClipboardSync" is listed twice because the fake records the failed attempt too.
    EXPECT_EQ(service.calls, (QStringList{"enableClipboardSync", "disableClipboardSync", "disableClipboardSync"}));
    EXPECT_EQ(clipboard.history().size(), 1); // switching off keeps the entries

    // The text goes to the clipboard as it stands, with its markup neither removed nor escaped.
    clipboard.copyToClipboard(QStringLiteral("<b>x</b>"));
    EXPECT_EQ(system->content, "<b>x</b>");
}

lan::TextMessage received(const QString& text, const QString& from = QStringLiteral("Phone"))
{
    return lan::TextMessage{.text = text, .otherDevice = from, .time = QDateTime::currentDateTime(), .received = true};
}

TEST(TextMessagesHolder, SendRecordsOnlyAfterSuccessAndKeepsTheNewest20)
{
    test::FakeTransferService service;
    TextMessagesNotifier texts(service);
    // A failed send must leave no entry, or the list would show a text that did not go out.
    service.failures.insert(QStringLiteral("sendText"), QStringLiteral("Device not found"));
    EXPECT_THROW(runTask(texts.send("d1", "Phone", "hello")), std::runtime_error);
    EXPECT_TRUE(texts.messages().isEmpty());

    service.failures.clear();
    // The fake now keeps the call open until resolve(), which makes the moment between sending and
    // success visible to the test.
    service.held = {QStringLiteral("sendText")};
    // Has three states: no value while the send is running, a null pointer after success, and an
    // exception after failure.
    std::optional<std::exception_ptr> outcome;
    // The lambda object is gone after this statement while its coroutine is still suspended.
    // Captures would dangle at that point, so the two objects are passed as reference parameters,
    // which refer to locals of the test.
    [](TextMessagesNotifier& t, std::optional<std::exception_ptr>& out) -> QCoro::Task<void> {
        try {
            co_await t.send("d1", "Phone", "hello");
            out = std::exception_ptr();
        } catch (...) {
            out = std::current_exception();
        }
    }(texts, outcome);
    EXPECT_TRUE(texts.messages().isEmpty()); // not before the service has sent it
    // The waiting coroutine resumes inside resolve(), so the outcome can be checked right away
    // without running events.
    service.pendingCall(QStringLiteral("sendText"))->resolve();
    ASSERT_TRUE(outcome.has_value());
    ASSERT_EQ(texts.messages().size(), 1);
    EXPECT_FALSE(texts.messages().first()->received);
    EXPECT_EQ(texts.messages().first()->otherDevice, "Phone");
    EXPECT_EQ(service.transferCallLines("sendText").last(), "sendText d1 hello");

    // With the sent text there are 22 messages for 20 places. The numbering starts at 0, so the
    // newest is "20", and sent and received texts share the one limit.
    for (int i = 0; i < 21; ++i)
        Q_EMIT service.textMessageReceived(received(QString::number(i)));
    ASSERT_EQ(texts.messages().size(), 20);
    EXPECT_EQ(texts.messages().first()->text, "20");
    texts.clear();
    EXPECT_TRUE(texts.messages().isEmpty());
}

TEST(TextMessagesHolder, NewlyReceivedComparesMessageIdentity)
{
    const auto in = std::make_shared<const lan::TextMessage>(received("a"));
    // Two texts with the same words are two arrivals and both deserve a notice, so the comparison
    // is by pointer and not by content.
    const auto copy = std::make_shared<const lan::TextMessage>(*in); // equal content, another message
    auto sentMessage = received("b");
    sentMessage.received = false;
    const auto sent = std::make_shared<const lan::TextMessage>(sentMessage);
    // The result is the front message of the next list when it was received and was not already in
    // front. A sent message in front gives null, even with a received one behind it.
    struct Case {
        const char* name;
        QList<MessagePtr> previous, next;
        MessagePtr expected;
    } cases[] = {
        {"first arrival", {}, {in}, in},
        {"same message in front", {in}, {in}, nullptr},
        {"an equal copy is new", {in}, {copy, in}, copy},
        {"a sent message in front", {in}, {sent, in}, nullptr},
        {"empty next", {in}, {}, nullptr},
    };
    // A static function over two lists, so it can be checked without a service or an event loop.
    for (const auto& c : cases)
        EXPECT_EQ(TextMessagesNotifier::newlyReceived(c.previous, c.next), c.expected) << c.name;
}

TEST(ReceivedText, NoticeOffersOpenOnlyForALinkAloneAndCopiesTheFullText)
{
    auto* hub = kit::NotificationHub::instance();
    // An empty "opened" means that the notice must have no Open action. One word beside the
    // address is enough for that.
    struct Case {
        const char* name;
        QString text;
        QString description;
        std::optional<QString> opened;
    } cases[] = {
        {"address alone", "  https://example.org/a?b=1 \n", "https://example.org/a?b=1", "https://example.org/a?b=1"},
        {"word before the address", "see https://example.org", "see https://example.org", std::nullopt},
        {"markup stays text", "<img src=x>", "<img src=x>", std::nullopt},
        {"long text previewed", QString(250, u'x'), QString(200, u'x') + "...", std::nullopt},
    };
    for (const auto& c : cases) {
        auto clipboard = std::make_shared<test::FakeClipboard>();
        QStringList opened;
        showReceivedText(received(c.text, "Anna"),
            {.clipboard = clipboard, .openUrl = [&](const QUrl& url) { opened << url.toString(); }});
        // The notice just posted is the newest one in the shared hub.
        const auto notice = hub->toasts().last();
        EXPECT_EQ(notice->title(), "Text from Anna") << c.name;
        EXPECT_EQ(notice->description(), c.description) << c.name;
        EXPECT_EQ(notice->lifetimeMsOrZero(), 15000) << c.name;
        ASSERT_EQ(notice->actions().size(), c.opened ? 2 : 1) << c.name;
        EXPECT_EQ(notice->actions().first().label, "Copy");
        notice->actions().first().onPressed();
        // Compared with the untouched text: Copy gives the surrounding spaces and all 250 letters,
        // while the description is trimmed and cut.
        EXPECT_EQ(clipboard->content, c.text) << c.name;
        if (c.opened) {
            EXPECT_EQ(notice->actions().last().label, "Open");
            notice->actions().last().onPressed();
            EXPECT_EQ(opened, QStringList{*c.opened}) << c.name;
        }
        // The hub outlives the test, so the notice is removed and does not reach the next case or
        // another test.
        hub->dismissToast(notice.get());
    }
}

TEST(ReceivedText, AnnouncedOncePerArrivalNotForSentOrCleared)
{
    test::FakeTransferService service;
    TextMessagesNotifier texts(service);
    auto* hub = kit::NotificationHub::instance();
    int posted = 0;
    // The texts holder is the context object, so the connection ends with it. The hub lives on,
    // and without this a later change would write to a counter that no longer exists.
    QObject::connect(hub, &kit::NotificationHub::changed, &texts, [&] { ++posted; });
    announceReceivedTexts(texts, {.clipboard = std::make_shared<test::FakeClipboard>(), .openUrl = [](const QUrl&) {}});

    Q_EMIT service.textMessageReceived(received("one"));
    ASSERT_EQ(posted, 1);
    EXPECT_EQ(hub->toasts().last()->description(), "one");
    // Sending and clearing both change the message list, which is what the announcer follows. The
    // count must stay at 1 after both.
    runTask(texts.send("d1", "Phone", "out"));
    texts.clear();
    EXPECT_EQ(posted, 1);
    // Done after the last check of the counter, because removing a notice changes the hub too.
    hub->dismissToast(hub->toasts().last().get());
}

} // namespace
} // namespace tavelo::clipboard
