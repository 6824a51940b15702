// System notifications against python3-dbusmock's notification daemon on a private message bus.
#include "platform/desktop_notifications.h"
#include "run_task.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <memory>

namespace tavelo {
namespace {

// Starts a private dbus-daemon for each test and, where a test asks for it, a mock notification
// server on that bus, then drives FreedesktopNotifications over it. What the class sends is read
// back from the call log the mock writes; what a server would send is produced by telling the mock
// to emit signals. The bus has to come first, because the mock finds it by the address the daemon
// prints. Where either program is unavailable the test is skipped rather than failed.
constexpr int kStartWaitMs = 10000; // an upper bound for starting a local bus and the mock; the waits end early

class DesktopNotificationsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        _daemon.setProgram(QStringLiteral("dbus-daemon"));
        // Without forking, the daemon stays this QProcess's own child and can be killed in
        // TearDown. It prints its address to descriptor 1, the standard output read below.
        _daemon.setArguments({"--session", "--nofork", "--print-address=1"});
        _daemon.start();
        if (!_daemon.waitForStarted() || !_daemon.waitForReadyRead(kStartWaitMs)) {
            GTEST_SKIP() << "dbus-daemon is not available";
        }
        _address = QString::fromUtf8(_daemon.readLine()).trimmed();
        // A connection of its own under the name "client", so the tests stay off the user's
        // session bus. TearDown closes it by the same name.
        _bus = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(_address, "client"));
        ASSERT_TRUE(_bus->isConnected());
    }

    // Also runs after a skip in SetUp, when _bus may be null and the mock was never started.
    void TearDown() override
    {
        if (_mock.state() != QProcess::NotRunning) {
            _mock.kill();
            _mock.waitForFinished();
        }
        // Qt closes a named connection only when its last QDBusConnection is gone, so ours is
        // dropped before the disconnect, and the daemon is killed last.
        _bus.reset();
        QDBusConnection::disconnectFromBus("client");
        _daemon.kill();
        _daemon.waitForFinished();
    }

    // A skip in here returns only from this helper, so the caller has to check IsSkipped() before
    // it goes on.
    void startMock()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DBUS_SESSION_BUS_ADDRESS", _address);
        _mock.setProcessEnvironment(env);
        // The system's Python, where Debian installs python3-dbusmock.
        _mock.setProgram(QFile::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3");
        _mock.setArguments({"-m", "dbusmock", "--template", "notification_daemon", "-l", _log.filePath("calls.log")});
        _mock.start();
        ASSERT_TRUE(_mock.waitForStarted());
        const bool up = test::pumpUntil(
            [&] {
                // A mock that exits early, for instance because its Python module is absent, ends
                // the wait too instead of using up the full limit.
                return _mock.state() == QProcess::NotRunning
                    || _bus->interface()->isServiceRegistered(FreedesktopNotifications::kService).value();
            },
            kStartWaitMs);
        if (!up || _mock.state() == QProcess::NotRunning) {
            GTEST_SKIP() << "python3-dbusmock is not available: " << _mock.readAllStandardError().toStdString();
        }
    }

    // Empty while the log cannot be opened, so a wait may call this before the first entry.
    QString calls() const
    {
        QFile f(_log.filePath("calls.log"));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    void emitMockSignal(const QString& name, const QString& signature, const QVariantList& args)
    {
        QDBusMessage m = QDBusMessage::createMethodCall(FreedesktopNotifications::kService,
            FreedesktopNotifications::kPath, "org.freedesktop.DBus.Mock", "EmitSignal");
        // The arguments travel as one list, and the signature gives their types: "us" goes with
        // {2u, "default"}.
        m << FreedesktopNotifications::kInterface << name << signature << QVariant::fromValue(args);
        const QDBusMessage reply = _bus->call(m);
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    }

    QProcess _daemon;
    QProcess _mock;
    QTemporaryDir _log;
    QString _address;
    std::unique_ptr<QDBusConnection> _bus;
};

TEST_F(DesktopNotificationsTest, NotifyArgumentsReplacingAndClicks)
{
    startMock();
    if (IsSkipped()) {
        return;
    }
    FreedesktopNotifications notifications(*_bus);
    ASSERT_TRUE(test::runTask(notifications.initialize()));

    const Status first = test::runTask(notifications.show(1001, "Update available", "Version <2.0> & more", false));
    ASSERT_TRUE(first.isOk()) << first.error();
    // The mock writes its log in another process, so the entry may come a little after show() has
    // finished.
    test::pumpUntil([&] { return calls().contains("Notify"); });
    QString log = calls();
    // The values in order are the application, the id to replace (0 for none), an empty icon and
    // the title.
    EXPECT_TRUE(log.contains("\"Tavelo Transfer\" 0 \"\" \"Update available\"")) << log.toStdString();
    // The mock reads markup, so the body travels escaped and shows as written.
    EXPECT_TRUE(log.contains("Version &lt;2.0&gt; &amp; more")) << log.toStdString();
    EXPECT_TRUE(log.contains("\"default\"")) << log.toStdString();
    EXPECT_TRUE(log.contains("suppress-sound")) << log.toStdString();

    // The second 1001 replaces the first: it carries the server's id of the first (the mock counts from 1).
    ASSERT_TRUE(test::runTask(notifications.show(1001, "Update available", "Version 2.1", true)).isOk());
    ASSERT_TRUE(test::runTask(notifications.show(1002, "Incoming Transfer", "Anna wants to send 1 file", true)).isOk());
    test::pumpUntil([&] { return calls().count("Notify") == 3; });
    log = calls();
    EXPECT_TRUE(log.contains("\"Tavelo Transfer\" 1 \"\" \"Update available\" \"Version 2.1\"")) << log.toStdString();
    EXPECT_TRUE(log.contains("\"Tavelo Transfer\" 0 \"\" \"Incoming Transfer\"")) << log.toStdString();
    EXPECT_TRUE(log.contains("message-new-instant")) << log.toStdString();

    QSignalSpy clicked(&notifications, &DesktopNotifications::clicked);
    // The server's ids are 1 for 1001, kept when it was replaced, and 2 for 1002. A click on 2
    // therefore has to come out as 1002.
    emitMockSignal("ActionInvoked", "us", {2u, QStringLiteral("default")});
    ASSERT_TRUE(clicked.wait(kStartWaitMs));
    EXPECT_EQ(clicked.takeFirst().at(0).toInt(), 1002);

    // Once closed, 1002 has no notice to replace any more.
    emitMockSignal("NotificationClosed", "uu", {2u, 2u});
    test::drainEvents();
    ASSERT_TRUE(test::runTask(notifications.show(1002, "Incoming Transfer", "again", true)).isOk());
    test::pumpUntil([&] { return calls().count("Notify") == 4; });
    // The id to replace is 0 again; without the closing signal it would be 2.
    EXPECT_TRUE(calls().contains("\"Tavelo Transfer\" 0 \"\" \"Incoming Transfer\" \"again\""))
        << calls().toStdString();
}

TEST_F(DesktopNotificationsTest, WithoutAServerNothingIsPermittedAndShowFailsWithTheBusError)
{
    // The bus runs but startMock() was not called, so nobody owns the notification service's name.
    // initialize() reports that as false, and show() as a failed Status.
    FreedesktopNotifications notifications(*_bus);
    EXPECT_FALSE(test::runTask(notifications.initialize()));
    const Status shown = test::runTask(notifications.show(1001, "t", "b", false));
    ASSERT_FALSE(shown.isOk());
    EXPECT_NE(shown.error().find("org.freedesktop.Notifications"), std::string::npos) << shown.error();
}

} // namespace
} // namespace tavelo
