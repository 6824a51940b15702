// The splash and the App read the desktop's colour scheme from the same settings portal: over a private message
// bus with a stand-in portal (served on its own thread, since the splash's read blocks), both take it as dark.
#include "launch_palette.h"
#include "theme/system_appearance.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusVariant>
#include <QProcess>
#include <QSignalSpy>
#include <QThread>

#include <memory>

namespace tavelo::host {
namespace {

constexpr int kWaitMs = 5000; // an upper bound for a local bus; the waits end at the answer

class FakeSettingsPortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    uint colorScheme = 0;

public Q_SLOTS:
    QDBusVariant Read(const QString& group, const QString& key)
    {
        if (group != QLatin1String("org.freedesktop.appearance") || key != QLatin1String("color-scheme"))
            return QDBusVariant(QVariant());
        // The value sits in a variant inside the reply's variant, so a reader has to unwrap it
        // twice to get at the number.
        return QDBusVariant(QVariant::fromValue(QDBusVariant(colorScheme)));
    }
};

// Gives each test its own bus daemon and a thread for the portal, but publishes no portal until
// the test asks for it, so that its absence can be tested too.
class LaunchPortalTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        _daemon.start(QStringLiteral("dbus-daemon"), {"--session", "--nofork", "--print-address=1"});
        // Skipping here leaves out the test body, but TearDown() still runs, so it has to cope
        // with a thread that never started and no portal.
        if (!_daemon.waitForStarted(kWaitMs) || !_daemon.waitForReadyRead(kWaitMs))
            GTEST_SKIP() << "dbus-daemon is not available";
        _address = QString::fromUtf8(_daemon.readLine()).trimmed();
        _thread.start();
    }

    void TearDown() override
    {
        // Qt keeps connections by name, and connecting again under a known name returns the old
        // one. Without these calls the next test would get connections to this test's dead bus.
        QDBusConnection::disconnectFromBus(QStringLiteral("portal"));
        QDBusConnection::disconnectFromBus(QStringLiteral("client"));
        if (_portal) {
            QMetaObject::invokeMethod(
                _portal.get(), [p = _portal.release()] { delete p; }, Qt::BlockingQueuedConnection);
        }
        // The thread has to be finished before the fixture is destroyed, as a QThread must not be
        // destroyed while it runs.
        _thread.quit();
        _thread.wait();
        _daemon.kill();
        _daemon.waitForFinished();
    }

    void publishPortal(uint colorScheme)
    {
        _portal = std::make_unique<FakeSettingsPortal>();
        _portal->colorScheme = colorScheme;
        // The move comes before the registration, so calls from the bus are handled in the
        // thread's loop from the first one on.
        _portal->moveToThread(&_thread);
        QDBusConnection bus = QDBusConnection::connectToBus(_address, QStringLiteral("portal"));
        ASSERT_TRUE(bus.isConnected());
        ASSERT_TRUE(bus.registerObject(
            QStringLiteral("/org/freedesktop/portal/desktop"), _portal.get(), QDBusConnection::ExportAllSlots));
        // The name is claimed last, so a client that finds the service also finds its object.
        ASSERT_TRUE(bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));
    }

    // Repeated calls return the same connection, because the name is the same.
    QDBusConnection client() { return QDBusConnection::connectToBus(_address, QStringLiteral("client")); }

    QProcess _daemon;
    QString _address;
    QThread _thread;
    std::unique_ptr<FakeSettingsPortal> _portal;
};

TEST_F(LaunchPortalTest, TheSplashAndTheAppAgreeOnADarkDesktop)
{
    publishPortal(1);
    const std::optional<bool> splashDark = readPortalPrefersDark(client(), kWaitMs);
    ASSERT_TRUE(splashDark.has_value());
    EXPECT_TRUE(*splashDark);
    EXPECT_EQ(resolveLaunchPalette(0, *splashDark), LaunchPalette::dark());

    kit::PortalSystemAppearance app(client());
    QSignalSpy changed(&app, &kit::SystemAppearance::changed);
    // This reader gets its answer asynchronously, so the value is looked at only after the signal.
    ASSERT_TRUE(changed.wait(kWaitMs));
    EXPECT_TRUE(app.prefersDark());
}

TEST_F(LaunchPortalTest, LightWithoutAPortalAsTheAppReadsIt)
{
    // No answer is kept apart from an answer of "light": nullopt here, false once a portal replies
    // with 2.
    EXPECT_EQ(readPortalPrefersDark(client(), kWaitMs), std::nullopt) << "nobody serves the portal";
    EXPECT_EQ(readPortalPrefersDark(QDBusConnection(QStringLiteral("not connected")), kWaitMs), std::nullopt);
    publishPortal(2); // prefer light
    EXPECT_EQ(readPortalPrefersDark(client(), kWaitMs), false);
}

} // namespace
} // namespace tavelo::host

#include "launch_portal_test.moc"
