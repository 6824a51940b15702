// Texts and clipboard sync between two real engines on loopback: B's link reaches A as a notice with Open (a
// recording opener), A's holder sends to B, and A's sync switch makes B's clipboard text arrive in A's history and
// on A's clipboard.
#include "fake_clipboard.h"
#include "features/app_settings/app_settings.h"
#include "features/clipboard/clipboard_notifier.h"
#include "features/clipboard/text_messages_notifier.h"
#include "loopback_engines.h"
#include "memory_preference_store.h"
#include "notifications/notification_hub.h"
#include "qt_printers.h"
#include "run_task.h"

#include <gtest/gtest.h>

namespace tavelo::clipboard {
namespace {

using test::pumpUntil;
using test::runTask;

// Two engines that know and see each other. The clipboards are declared first because the engines'
// initialisers use them. Pairing and sighting are done in both directions, since each engine keeps
// its own view of the other.
struct Peers {
    std::shared_ptr<test::FakeClipboard> clipboardA = std::make_shared<test::FakeClipboard>();
    std::shared_ptr<test::FakeClipboard> clipboardB = std::make_shared<test::FakeClipboard>();
    test::LoopbackEngine a{"Atelier", {.seams = {.clipboard = clipboardA}}};
    test::LoopbackEngine b{"Bureau", {.seams = {.clipboard = clipboardB}}};
    Peers()
    {
        a.pairWith(b);
        b.pairWith(a);
        a.sees(b);
        b.sees(a);
    }
};

TEST(TextsOverEngines, LinkFromBShowsWithOpenOnAAndAsTextGoesToB)
{
    Peers peers;
    TextMessagesNotifier textsA(*peers.a.service);
    // Opened addresses are collected here in place of starting a browser.
    QStringList opened;
    announceReceivedTexts(
        textsA, {.clipboard = peers.clipboardA, .openUrl = [&](const QUrl& url) { opened << url.toString(); }});
    auto* hub = kit::NotificationHub::instance();

    // The link is sent with spaces around it. The notice and the opened address both have to come
    // without them.
    runTask(peers.b.service->sendText(peers.a.id(), QStringLiteral(" https://example.org/list?id=7 ")));
    ASSERT_TRUE(pumpUntil([&] { return !textsA.messages().isEmpty(); }));
    // The hub is shared by the whole process and may hold older notices, so the newest one is
    // taken. The shared pointer keeps it alive while its actions are used.
    const auto notice = hub->toasts().last();
    EXPECT_EQ(notice->title(), "Text from Bureau");
    EXPECT_EQ(notice->description(), "https://example.org/list?id=7");
    ASSERT_EQ(notice->actions().size(), 2);
    // Open stands last, after Copy, and is offered because the text is nothing but a link.
    notice->actions().last().onPressed();
    EXPECT_EQ(opened, QStringList{"https://example.org/list?id=7"});

    QList<lan::TextMessage> atB;
    QObject::connect(peers.b.service.get(), &lan::TransferService::textMessageReceived,
        [&](const lan::TextMessage& m) { atB << m; });
    // Markup and letters outside ASCII show that the text crosses as plain UTF-8 and is not
    // interpreted on the way.
    runTask(textsA.send(peers.b.id(), QStringLiteral("Bureau"), QStringLiteral("<b>plain</b> ünïcode")));
    ASSERT_TRUE(pumpUntil([&] { return !atB.isEmpty(); }));
    EXPECT_EQ(atB.first().text, "<b>plain</b> ünïcode");
    EXPECT_EQ(atB.first().otherDevice, "Atelier");
    // A's holder now has the received link and the text it sent. The newest is in front, so the
    // first entry is the sent one.
    ASSERT_EQ(textsA.messages().size(), 2);
    EXPECT_FALSE(textsA.messages().first()->received);
}

TEST(TextsOverEngines, SyncSwitchBringsBsClipboardToA)
{
    Peers peers;
    auto prefs = std::make_shared<test::MemoryPreferenceStore>();
    shell::SettingsNotifier settings(prefs, QStringLiteral("host"));
    // The settings are loaded before the notifier is built, because it reads the sync switch when
    // it starts.
    settings.load();
    ClipboardNotifier clipboardA(*peers.a.service, settings, peers.clipboardA);
    // Lets start-up work that the notifier has queued run first, so that it does not mix with the
    // toggle below.
    test::drainEvents();
    runTask(clipboardA.toggleSync());
    EXPECT_TRUE(settings.state().enableClipboardSync);
    // B has no notifier in this test, so its sync is switched on at the service. A's own switch
    // does not turn on the other device.
    runTask(peers.b.service->enableClipboardSync());

    peers.clipboardB->setText(QStringLiteral("copied on Bureau"));
    ASSERT_TRUE(pumpUntil([&] { return peers.clipboardA->content == "copied on Bureau"; }, 30'000));
    // The clipboard and the history are filled by separate steps, so the entry is waited for as
    // well and not assumed to be there once the clipboard has changed.
    ASSERT_TRUE(pumpUntil([&] {
        for (const auto& u : clipboardA.history())
            if (u.content == "copied on Bureau" && u.fromDevice == "Bureau")
                return true;
        return false;
    }));

    // The second toggle switches off again. Both sides stop syncing before the engines are
    // destroyed.
    runTask(clipboardA.toggleSync());
    EXPECT_FALSE(settings.state().enableClipboardSync);
    runTask(peers.b.service->disableClipboardSync());
}

} // namespace
} // namespace tavelo::clipboard
