// Incoming-request alerts against python3-dbusmock's notification server on a private bus: what Notify carries, a
// peer's name that looks like markup, the second alert replacing the first, a click bringing the window forward, and
// no server at all (the window raised instead).
#include "../core/log_capture.h"
#include "app_localizations.h"
#include "desktop_bus_fixture.h"
#include "platform/desktop_notifications.h"
#include "shell/incoming_alert_service.h"
#include "shell/main_window.h"

#include <QDBusConnection>

namespace tavelo::shell {
namespace {

using test::runTask;

// The window's operations, counted.
class CountingOps final : public MainWindowOps {
public:
    QCoro::Task<void> show() override
    {
        ++shows;
        co_return;
    }
    QCoro::Task<void> focus() override
    {
        ++focuses;
        co_return;
    }
    QCoro::Task<void> removeSplash() override { co_return; }
    int shows = 0, focuses = 0;
};

class AlertsOnTheBus : public test::DesktopBusFixture {
protected:
    void SetUp() override
    {
        DesktopBusFixture::SetUp();
        if (IsSkipped())
            return;
        bus = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address, QStringLiteral("alerts")));
        ASSERT_TRUE(bus->isConnected());
        (void)mainWindow.revealAtStartup(); // past the start-up: a reveal only shows and focuses
        test::drainEvents();
        ops.shows = ops.focuses = 0;
    }
    void TearDown() override
    {
        bus.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("alerts"));
        DesktopBusFixture::TearDown();
    }
    QString calls() const { return QString::fromUtf8(readAll(mockLog())); }

    std::unique_ptr<QDBusConnection> bus;
    CountingOps ops;
    MainWindow mainWindow{ops};
};

TEST_F(AlertsOnTheBus, NotifyCarriesTheAlertEscapedAndReplacesTheLastOneAndAClickRaises)
{
    startNotificationDaemon();
    if (IsSkipped() || HasFatalFailure())
        return;
    auto notifications = std::make_shared<FreedesktopNotifications>(*bus);
    WindowManagerAlertWindow window(nullptr, mainWindow); // no window: never focused
    LocalNotificationAlertNotifier notifier(notifications, window);
    runTask(notifier.initialize());
    ASSERT_TRUE(notifier.permitted());
    IncomingAlertController controller(notifier, window, [] { return false; });
    const auto en = l10n::lookupAppLocalizations(QStringLiteral("en"));

    EXPECT_EQ(runTask(controller.announce(IncomingAlert::forTransfer(*en, 1, "<b>Eve & co</b>", "10 B"))),
        IncomingAlertOutcome::notifiedOnly);
    EXPECT_EQ(runTask(controller.announce(IncomingAlert::forTransfer(*en, 2, "Laptop", "1.0 MB"))),
        IncomingAlertOutcome::notifiedOnly);
    ASSERT_TRUE(test::pumpUntil([&] { return calls().count("Notify") == 2; }, kStartMs)) << calls().toStdString();
    const QString log = calls();
    // The server reads markup, so the name travels escaped and shows as written.
    EXPECT_TRUE(log.contains("\"Tavelo Transfer\" 0 \"\" \"Incoming Transfer\" "
                             "\"&lt;b&gt;Eve &amp; co&lt;/b&gt; wants to send 1 file · 10 B\""))
        << log.toStdString();
    EXPECT_TRUE(log.contains("\"default\"")) << log.toStdString();
    EXPECT_TRUE(log.contains("message-new-instant")) << log.toStdString();
    // The second offer's notification replaces the first (the server's id 1).
    EXPECT_TRUE(
        log.contains("\"Tavelo Transfer\" 1 \"\" \"Incoming Transfer\" \"Laptop wants to send 2 files · 1.0 MB\""))
        << log.toStdString();
    EXPECT_EQ(ops.focuses, 0);

    // The user clicks it (the server kept id 1 for the replacement): the window comes forward.
    QDBusMessage click = QDBusMessage::createMethodCall(FreedesktopNotifications::kService,
        FreedesktopNotifications::kPath, QStringLiteral("org.freedesktop.DBus.Mock"), QStringLiteral("EmitSignal"));
    click << FreedesktopNotifications::kInterface << QStringLiteral("ActionInvoked") << QStringLiteral("us")
          << QVariant::fromValue(QVariantList{1u, QStringLiteral("default")});
    const QDBusMessage reply = bus->call(click);
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    EXPECT_TRUE(test::pumpUntil([&] { return ops.focuses == 1; }, kStartMs));
    EXPECT_EQ(ops.shows, 1);
}

TEST_F(AlertsOnTheBus, WithoutAServerTheWindowIsRaised)
{
    auto notifications = std::make_shared<FreedesktopNotifications>(*bus);
    WindowManagerAlertWindow window(nullptr, mainWindow);
    LocalNotificationAlertNotifier notifier(notifications, window);
    test::DebugLogsOn debug;
    test::LogCapture log;
    runTask(notifier.initialize());
    IncomingAlertController controller(notifier, window, [] { return false; });
    const auto en = l10n::lookupAppLocalizations(QStringLiteral("en"));
    EXPECT_EQ(
        runTask(controller.announce(IncomingAlert::forPairRequest(*en, "Pixel"))), IncomingAlertOutcome::raisedOnly);
    EXPECT_TRUE(log.contains("[IncomingAlert] permission granted: false"));
    EXPECT_TRUE(log.contains("[IncomingAlert] cannot notify; \"Pairing request\" dropped"));
    EXPECT_EQ(ops.shows, 1);
    EXPECT_EQ(ops.focuses, 1);
}

} // namespace
} // namespace tavelo::shell
