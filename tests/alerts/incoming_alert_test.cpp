// Incoming-request alerts: the alert texts, the announcement's four outcomes over the notifier and a window stand-in,
// the shell's reactions to pairs of transfer and visibility states, and the send dialog's choice of devices.
#include "../core/log_capture.h"
#include "app_localizations.h"
#include "fake_desktop_notifications.h"
#include "fake_transfer_service.h"
#include "features/transfer/transfer_notifier.h"
#include "notifications/app_notification.h"
#include "run_task.h"
#include "services/records/decline_reasons.h"
#include "shell/app_shell_listeners.h"
#include "shell/incoming_alert_provider.h"
#include "shell/incoming_alert_service.h"
#include "shell/open_files_host.h"

#include <gtest/gtest.h>

#include <chrono>

namespace tavelo::shell {
namespace {

using test::drainEvents;
using test::runTask;

// Fixes the language, so the expected texts do not depend on the machine's locale.
std::shared_ptr<const l10n::AppLocalizations> english()
{
    return l10n::lookupAppLocalizations(QStringLiteral("en"));
}

// Stands in for the app's window: the test sets the focus, and raises are counted. Both coroutines
// finish without suspending, so an announcement is not held up by the window.
class FakeAlertWindow final : public AlertWindow {
public:
    QCoro::Task<bool> isFocused() override { co_return focused; }
    QCoro::Task<void> raise() override
    {
        ++raises;
        co_return;
    }
    bool focused = false;
    int raises = 0;
};

// The notices on screen, oldest first, by title; clear() dismisses them all.
struct Notices {
    // Clears on entry as well as on exit, because the hub outlives each test and one that does not
    // use this helper may leave notices behind.
    Notices() { clear(); }
    ~Notices() { clear(); }
    static QStringList titles()
    {
        QStringList out;
        for (const auto& n : kit::NotificationHub::instance()->toasts())
            out.append(n->title());
        return out;
    }
    static void clear()
    {
        for (const auto& n : kit::NotificationHub::instance()->toasts())
            kit::NotificationHub::instance()->dismissToast(n.get());
    }
};

TEST(IncomingAlert, TextsOfBothKindsInEnglishAndGerman)
{
    const auto en = english();
    // The third value is the notification id: 1002 for transfers and 1003 for pairing. The click
    // test further down relies on these same numbers.
    EXPECT_EQ(IncomingAlert::forTransfer(*en, 3, "Laptop", "1.0 MB"),
        (IncomingAlert{"Incoming Transfer", "Laptop wants to send 3 files · 1.0 MB", 1002}));
    EXPECT_EQ(IncomingAlert::forTransfer(*en, 1, "Anna", "12 B").body, "Anna wants to send 1 file · 12 B");
    // Zero takes the plural form.
    EXPECT_EQ(IncomingAlert::forTransfer(*en, 0, "Anna", "0 B").body, "Anna wants to send 0 files · 0 B");
    EXPECT_EQ(IncomingAlert::forPairRequest(*en, "Pixel 8"),
        (IncomingAlert{"Pairing request", "Pixel 8 wants to pair with this device", 1003}));
    EXPECT_EQ(IncomingAlert::forPairRequest(*l10n::lookupAppLocalizations("de"), "Pixel").body,
        "Pixel möchte sich mit diesem Gerät koppeln");

    const IncomingAlert a{"T", "B", 1002};
    EXPECT_EQ(a.toString(), "IncomingAlert(1002, T, B)");
    // A difference in the id alone, or in the case of one letter of the body, makes two alerts
    // unequal.
    EXPECT_NE(a, (IncomingAlert{"T", "B", 1003}));
    EXPECT_NE(a, (IncomingAlert{"T", "b", 1002}));
}

// The decision over the real notifier: focus, whether the notification was posted, and the setting.
TEST(IncomingAlertController, FourOutcomes)
{
    // The last two differ in who is at fault: with absent, initialize ran and got no permission;
    // with notInitialized it was not called at all. Both must end in a raised window.
    enum class Server { answers, fails, absent, notInitialized };
    const struct {
        const char* name;
        bool focused;
        Server server;
        bool bringToFront;
        IncomingAlertOutcome outcome;
        // How many notifications reached the fake server, and how often the window was raised.
        int shown, raises;
    } cases[] = {
        {"focused", true, Server::answers, true, IncomingAlertOutcome::alreadyInFront, 0, 0},
        {"posted, setting off", false, Server::answers, false, IncomingAlertOutcome::notifiedOnly, 1, 0},
        {"posted, setting on", false, Server::answers, true, IncomingAlertOutcome::notifiedAndRaised, 1, 1},
        {"post fails, setting off", false, Server::fails, false, IncomingAlertOutcome::raisedOnly, 0, 1},
        {"no server, setting off", false, Server::absent, false, IncomingAlertOutcome::raisedOnly, 0, 1},
        {"not initialized, setting off", false, Server::notInitialized, false, IncomingAlertOutcome::raisedOnly, 0, 1},
    };
    // Each case gets its own server, window and notifier, so the counts start at zero. The first
    // row has the setting on and still expects neither a notification nor a raise, because focus
    // is looked at first. In the last three rows the setting is off, yet the window is raised
    // since nothing else would tell the user.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto notifications = std::make_shared<test::FakeDesktopNotifications>();
        notifications->permitted = c.server != Server::absent;
        // The server is present and permission is given, but posting the notification itself
        // fails.
        if (c.server == Server::fails)
            notifications->failure = "org.freedesktop.DBus.Error.NoReply";
        FakeAlertWindow window;
        window.focused = c.focused;
        LocalNotificationAlertNotifier notifier(notifications, window);
        if (c.server != Server::notInitialized)
            runTask(notifier.initialize());
        IncomingAlertController controller(notifier, window, [&] { return c.bringToFront; });

        test::DebugLogsOn debug;
        // Set up after initialize has run, so the lines found below come from the announcement.
        test::LogCapture log;
        EXPECT_EQ(
            runTask(controller.announce(IncomingAlert::forTransfer(*english(), 2, "Laptop", "1.0 MB"))), c.outcome);
        // A failed post is not counted as shown.
        EXPECT_EQ(notifications->shown.size(), c.shown);
        EXPECT_EQ(window.raises, c.raises);
        if (c.server == Server::fails) {
            EXPECT_TRUE(log.contains("[IncomingAlert] show failed: org.freedesktop.DBus.Error.NoReply"));
        }
        // Without permission or initialisation the notifier drops the alert before posting it,
        // hence a different log line from the failed post above.
        if (c.server == Server::absent || c.server == Server::notInitialized) {
            EXPECT_TRUE(log.contains("[IncomingAlert] cannot notify; \"Incoming Transfer\" dropped"));
        }
    }
}

TEST(IncomingAlertController, SettingReadAtEachCallAndNotificationsPostedWithSound)
{
    auto notifications = std::make_shared<test::FakeDesktopNotifications>();
    FakeAlertWindow window;
    LocalNotificationAlertNotifier notifier(notifications, window);
    test::DebugLogsOn debug;
    test::LogCapture log;
    runTask(notifier.initialize());
    runTask(notifier.initialize()); // once only
    EXPECT_EQ(notifications->initializeCalls, 1);
    EXPECT_TRUE(log.contains("[IncomingAlert] permission granted: true"));
    EXPECT_TRUE(log.contains("[IncomingAlert] initialized"));

    // Captured by reference, so the change between the two announcements reaches the controller
    // only if it asks for the setting each time. A value stored at construction would give
    // notifiedAndRaised twice.
    bool bringToFront = true;
    IncomingAlertController controller(notifier, window, [&] { return bringToFront; });
    const IncomingAlert pair = IncomingAlert::forPairRequest(*english(), "Pixel");
    EXPECT_EQ(runTask(controller.announce(pair)), IncomingAlertOutcome::notifiedAndRaised);
    bringToFront = false;
    EXPECT_EQ(runTask(controller.announce(pair)), IncomingAlertOutcome::notifiedOnly);
    ASSERT_EQ(notifications->shown.size(), 2);
    EXPECT_EQ(notifications->shown[0].id, 1003);
    EXPECT_EQ(notifications->shown[0].title, "Pairing request");
    EXPECT_TRUE(notifications->shown[0].sound);

    // Clicks on our notifications raise the window; the update notification's (1001) is not ours.
    const int before = window.raises;
    // 1002 raises the window although no transfer was announced here: the notifier goes by the id,
    // not by what it has shown.
    notifications->click(1002);
    notifications->click(1003);
    notifications->click(1001);
    // Lets the raises started by the clicks finish before they are counted.
    drainEvents();
    EXPECT_EQ(window.raises, before + 2);
}

TEST(IncomingAlertController, NoServerIsLoggedAsNotGranted)
{
    auto notifications = std::make_shared<test::FakeDesktopNotifications>();
    notifications->permitted = false;
    FakeAlertWindow window;
    LocalNotificationAlertNotifier notifier(notifications, window);
    test::DebugLogsOn debug;
    test::LogCapture log;
    runTask(notifier.initialize());
    // Being initialised and being permitted are separate: initialisation counts as done even when
    // the answer was no.
    EXPECT_TRUE(notifier.initialized());
    EXPECT_FALSE(notifier.permitted());
    EXPECT_TRUE(log.contains("[IncomingAlert] permission granted: false"));
}

// Dialogs in memory: open() records the offer and keeps its callback; finish() stands for the user's answer.
class FakeOfferDialogs final : public OfferDialogs {
public:
    struct Open {
        QString transferId;
        // Owns the object whose bare pointer open() hands out. The pointer stays good when the
        // vector grows, because only the unique_ptr moves.
        std::unique_ptr<QObject> dialog;
        // Empty once it has been called.
        std::function<void(std::optional<bool>)> done;
    };
    // The returned pointer is how the listeners name this dialog when they later call close().
    QObject* open(const lan::IncomingTransfer& offer, std::function<void(std::optional<bool>)> done) override
    {
        opened.append(offer.transferId);
        dialogs.push_back({offer.transferId, std::make_unique<QObject>(), std::move(done)});
        return dialogs.back().dialog.get();
    }
    // Closing from code ends in the callback with no answer, just as when the user dismisses the
    // dialog. The listeners therefore have to tell the two apart themselves, or a withdrawn offer
    // would be declined.
    void close(QObject* dialog) override
    {
        for (auto& d : dialogs) {
            if (d.dialog.get() == dialog) {
                closed.append(d.transferId);
                finish(d.transferId, std::nullopt);
            }
        }
    }
    // The user closes the dialog of `id` with `result`.
    void finish(const QString& id, std::optional<bool> result)
    {
        for (auto& d : dialogs) {
            // The callback is taken out before it runs, so it is called at most once, and a second
            // finish() for the same dialog does nothing.
            if (d.transferId == id && d.done)
                std::exchange(d.done, {})(result);
        }
    }
    QStringList opened, closed;
    std::vector<Open> dialogs;
};

using OfferPtr = std::shared_ptr<const lan::IncomingTransfer>;

// The total is set on its own and not summed from the files: 1,048,576 bytes over 3 files gives
// 349,525 each, one byte short in all. With no files the loop does not run, so there is no
// division by zero.
OfferPtr offer(const QString& id, const QString& sender = "Laptop", int files = 3, qint64 size = 1'048'576)
{
    auto o = std::make_shared<lan::IncomingTransfer>();
    o->transferId = id;
    o->senderName = sender;
    for (int i = 0; i < files; ++i)
        o->files.append(lan::FileEntry{.relativePath = QStringLiteral("f%1").arg(i), .size = size / files});
    o->totalSize = size;
    return o;
}

// A dashboard state with just the two fields the offer listener is tested on; the rest keep their
// defaults.
transfer::TransferDashboardState state(OfferPtr pending, OfferPtr withdrawn = nullptr)
{
    transfer::TransferDashboardState s;
    s.pendingIncoming = std::move(pending);
    s.withdrawnIncoming = std::move(withdrawn);
    return s;
}

// Connects the listeners to recorders in place of the app. The callbacks capture the address of
// this object, so it must not be copied or moved.
struct ListenerRig {
    FakeOfferDialogs dialogs;
    QList<IncomingAlert> announced;
    QStringList declined;
    QStringList answers; // "accept t1" / "decline t1"
    // What the listeners see as the current offer when a dialog is answered. It can be set by hand
    // to part from the last reported state.
    OfferPtr pending;
    // Declared last because it is given the dialogs' address and callbacks that use the members
    // above; it is also destroyed first.
    AppShellListeners listeners{AppShellListeners::Parts{
        .dialogs = &dialogs,
        .announce = [this](IncomingAlert a) { announced.append(a); },
        .declineById = [this](const QString& id) { declined.append(id); },
        .pendingOffer = [this] { return pending; },
        .answerPending
        = [this](bool accept) { answers.append((accept ? "accept " : "decline ") + pending->transferId); },
    }};

    // One change of the state; `pending` follows it, as the holder's state would.
    void change(const transfer::TransferDashboardState& before, const transfer::TransferDashboardState& after)
    {
        // Set before the listeners are told, so a callback that runs during the change already
        // sees the new offer.
        pending = after.pendingIncoming;
        listeners.onTransferState(before, after);
    }
};

TEST(AppShellListeners, NewOfferAnnouncesAndOpensOneDialogAnsweredWhileStillPending)
{
    Notices notices;
    ListenerRig rig;
    const OfferPtr t1 = offer("t1");
    // From no offer to t1 is what counts as a new offer.
    rig.change(state(nullptr), state(t1));
    ASSERT_EQ(rig.announced.size(), 1);
    EXPECT_EQ(rig.announced[0].body, "Laptop wants to send 3 files · 1.0 MB");
    EXPECT_EQ(rig.dialogs.opened, QStringList{"t1"});
    EXPECT_EQ(rig.listeners.openOfferDialogs(), QStringList{"t1"});

    // Another change with the same offer pending (a progress event) is not a new offer.
    rig.change(state(t1), state(t1));
    EXPECT_EQ(rig.announced.size(), 1);
    EXPECT_EQ(rig.dialogs.opened.size(), 1);

    const struct {
        std::optional<bool> result;
        const char* answer;
    } answers[] = {{true, "accept t1"}, {false, "decline t1"}, {std::nullopt, "decline t1"}};
    // A dialog dismissed without an answer counts as a decline, so the sender is not left waiting.
    for (const auto& a : answers) {
        rig.answers.clear();
        // Drops the dialogs of earlier rounds together with their callbacks, without running them,
        // so finish() below reaches the dialog opened in this round alone.
        rig.dialogs.dialogs.clear();
        rig.dialogs.opened.clear();
        rig.change(state(nullptr), state(t1));
        rig.dialogs.finish("t1", a.result);
        EXPECT_EQ(rig.answers, QStringList{a.answer});
        EXPECT_TRUE(rig.listeners.openOfferDialogs().isEmpty());
    }
    EXPECT_TRUE(Notices::titles().isEmpty());
}

TEST(AppShellListeners, WithdrawalsCloseTheirDialogAndAlwaysTellTheUser)
{
    Notices notices;
    ListenerRig rig;
    const OfferPtr t1 = offer("t1", "Eve");
    rig.change(state(nullptr), state(t1));

    // The open offer withdrawn: its dialog closes and answers nothing.
    rig.change(state(t1), state(nullptr, t1));
    EXPECT_EQ(rig.dialogs.closed, QStringList{"t1"});
    // Closing the dialog ran its callback with no answer, which from a user would be a decline.
    // Nothing may be sent here, as the sender has already taken the offer back.
    EXPECT_TRUE(rig.answers.isEmpty());
    EXPECT_TRUE(rig.listeners.openOfferDialogs().isEmpty());
    EXPECT_EQ(Notices::titles(), QStringList{"Eve cancelled the transfer."});

    // The same withdrawal object in the next state as well: nothing more.
    rig.change(state(nullptr, t1), state(nullptr, t1));
    // The state keeps the withdrawn offer until another replaces it. The listeners react to the
    // change, so an unrelated update does not repeat the notice.
    EXPECT_EQ(Notices::titles().size(), 1);

    // A withdrawn offer that had no dialog open (it waited behind another): the notice still comes.
    Notices::clear();
    const OfferPtr queued = offer("t2", "Bob");
    // No offer is pending before or after; only the withdrawn one changes from t1 to t2.
    rig.change(state(nullptr, t1), state(nullptr, queued));
    // Still the single entry from before: t2 had no dialog to close.
    EXPECT_EQ(rig.dialogs.closed, QStringList{"t1"});
    EXPECT_EQ(Notices::titles(), QStringList{"Bob cancelled the transfer."});
}

// An offer replaced by another without a state in between: the second is announced and gets its dialog; the first's
// dialog closes and that offer is declined by its id. A late answer of the old dialog reaches neither offer.
TEST(AppShellListeners, ReplacedOfferIsDeclinedByIdAndTheNewOneShown)
{
    Notices notices;
    ListenerRig rig;
    const OfferPtr t1 = offer("t1", "Anna", 1, 10);
    const OfferPtr t2 = offer("t2", "Bob", 2, 2048);
    rig.change(state(nullptr), state(t1));
    rig.change(state(t1), state(t2));
    EXPECT_EQ(rig.dialogs.closed, QStringList{"t1"});
    // Declined by id because the pending offer is already t2, so an answer to "the pending offer"
    // would hit the wrong one.
    EXPECT_EQ(rig.declined, QStringList{"t1"});
    ASSERT_EQ(rig.announced.size(), 2);
    // 2048 bytes are shown as "2.0 KB", so the units step by 1024.
    EXPECT_EQ(rig.announced[1].body, "Bob wants to send 2 files · 2.0 KB");
    EXPECT_EQ(rig.dialogs.opened, QStringList({"t1", "t2"}));
    EXPECT_EQ(rig.listeners.openOfferDialogs(), QStringList{"t2"});
    // Closing t1's dialog ran its callback while t2 was pending, and t2 was not declined by it.
    EXPECT_TRUE(rig.answers.isEmpty());

    // A replacement whose first offer had no dialog (answered meanwhile): nothing is declined.
    const OfferPtr t3 = offer("t3");
    // The user answers t2 first, which closes its dialog. When t3 then takes its place there is no
    // open dialog left, and the listeners take t2 as settled.
    rig.dialogs.finish("t2", true);
    ASSERT_EQ(rig.answers, QStringList{"accept t2"});
    rig.change(state(t2), state(t3));
    // Unchanged since the first replacement: declining t2 here would contradict the acceptance
    // just sent.
    EXPECT_EQ(rig.declined, QStringList{"t1"});
    EXPECT_EQ(rig.dialogs.opened.last(), "t3");
    EXPECT_TRUE(Notices::titles().isEmpty());
}

TEST(AppShellListeners, AnswerAfterTheOfferWasReplacedSendsNothing)
{
    ListenerRig rig;
    const OfferPtr t1 = offer("t1");
    rig.change(state(nullptr), state(t1));
    // The state moves on without the listener closing the dialog (as a stand-in would not): the pending offer is t2.
    rig.pending = offer("t2");
    // The dialog's own id is compared with the pending offer's; as they differ, the acceptance is
    // dropped and t2 is not accepted by mistake.
    rig.dialogs.finish("t1", true);
    EXPECT_TRUE(rig.answers.isEmpty());
}

TEST(AppShellListeners, VisibilityWindowEndNoticeOnlyAfterAnEndTime)
{
    Notices notices;
    ListenerRig rig;
    // Any fixed moment would do: the cases depend on an end time being there, not on its value.
    const QDateTime end = QDateTime::fromSecsSinceEpoch(1'800'000'000);
    const struct {
        const char* name;
        // Each state is an optional end time followed by a flag for having expired.
        EveryoneWindowState previous, next;
        bool notice;
    } cases[] = {
        {"expired after an end time", {end, false}, {std::nullopt, true}, true},
        {"expired without an end time before", {std::nullopt, false}, {std::nullopt, true}, false},
        {"closed by the user", {end, false}, {std::nullopt, false}, false},
        {"opened", {std::nullopt, true}, {end, false}, false},
    };
    // The notice needs both an end time before and the expired flag after. The second case lacks
    // the first, the third lacks the second, and the last goes the other way, from expired to
    // open.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Notices::clear();
        rig.listeners.onEveryoneWindow(c.previous, c.next);
        EXPECT_EQ(Notices::titles(), c.notice ? QStringList{"Visible to paired devices only again"} : QStringList{});
    }
}

// Through the real holder: offers queue, so each gets its dialog after the previous one is answered or withdrawn.
TEST(AppShellListeners, QueuedOffersOfTheHolderOpenOneDialogEach)
{
    Notices notices;
    test::FakeTransferService service;
    // An hour between refreshes keeps the periodic refresh out of the test.
    transfer::TransferNotifier transfers(service, {.refreshInterval = std::chrono::hours(1)});
    drainEvents();
    FakeOfferDialogs dialogs;
    QStringList announced;
    // No callbacks for answers are given, so the answers go to the holder passed to listenTo and
    // from there to the service, where they are checked.
    AppShellListeners listeners({.dialogs = &dialogs, .announce = [&](IncomingAlert a) { announced.append(a.body); }});
    // There is no visibility source in this test, so the second argument is null.
    listeners.listenTo(&transfers, nullptr);

    // Both offers arrive before any events run, so the second one has to wait in the holder's
    // queue.
    Q_EMIT service.incomingTransfer(*offer("t1", "Anna", 1, 10));
    Q_EMIT service.incomingTransfer(*offer("t2", "Bob", 2, 20));
    drainEvents();
    // Bob's offer is neither shown nor announced until Anna's is answered.
    EXPECT_EQ(dialogs.opened, QStringList{"t1"});
    dialogs.finish("t1", true);
    drainEvents();
    EXPECT_EQ(service.transferCallLines("acceptTransfer"), QStringList{"acceptTransfer t1"});
    // Accepting t1 makes t2 the pending offer, and that change opens its dialog with no further
    // signal from the service.
    EXPECT_EQ(dialogs.opened, QStringList({"t1", "t2"}));
    EXPECT_EQ(announced, QStringList({"Anna wants to send 1 file · 10 B", "Bob wants to send 2 files · 20 B"}));

    Q_EMIT service.offerWithdrawn("t2");
    drainEvents();
    EXPECT_EQ(dialogs.closed, QStringList{"t2"});
    EXPECT_EQ(Notices::titles(), QStringList{"Bob cancelled the transfer."});
    // The withdrawal closed t2's dialog without accepting it, so the list still holds t1 alone.
    EXPECT_EQ(service.transferCallLines("acceptTransfer"), QStringList{"acceptTransfer t1"});

    // Files that cannot be written here: an error notice names the folder and why.
    Notices::clear();
    // A reason the listeners do not recognise, such as this one with a path in it, is put into the
    // notice as it is.
    Q_EMIT service.receiveRefused("Carla", "/home/me/Downloads is not a folder");
    drainEvents();
    EXPECT_EQ(
        Notices::titles(), QStringList{"Files from Carla could not be received: /home/me/Downloads is not a folder"});
    // A reason in the engine's own words is told in the user's language.
    Notices::clear();
    Q_EMIT service.receiveRefused("Carla", lan::kDeclineNoFreeSpace);
    drainEvents();
    // In English the wording shown to the user is the same as the engine's constant, so the
    // constant can serve as the expected text.
    EXPECT_EQ(Notices::titles(), QStringList{"Files from Carla could not be received: " + lan::kDeclineNoFreeSpace});
    // Still the dialogs of t1 and t2: a refused offer leaves the user nothing to decide.
    EXPECT_EQ(dialogs.opened.size(), 2) << "no dialog for a refused offer";
}

TEST(SendToDevice, PairedAndSharingDevicesInRingOrder)
{
    using lan::DeviceStatus;
    QList<lan::DeviceInfo> ring;
    // A device's position in this list becomes its id, so the ids expected below can be read off
    // it: sharing is d1, and the two paired ones are d3 and d5.
    const QList<DeviceStatus> statuses{DeviceStatus::discovered, DeviceStatus::sharing, DeviceStatus::offline,
        DeviceStatus::paired, DeviceStatus::transferring, DeviceStatus::paired};
    for (int i = 0; i < statuses.size(); ++i)
        ring.append(lan::DeviceInfo{.id = QStringLiteral("d%1").arg(i), .status = statuses[i]});
    QStringList ids;
    for (const auto& d : sendableDevices(ring))
        ids.append(d.id);
    // The ring's order is kept and the devices are not grouped by status, so the sharing d1 stays
    // ahead of the paired ones. A device in the middle of a transfer (d4) is left out.
    EXPECT_EQ(ids, QStringList({"d1", "d3", "d5"}));
    EXPECT_TRUE(sendableDevices({}).isEmpty());
}

} // namespace
} // namespace tavelo::shell
