// The desktop's light or dark preference read from the settings portal, over a private message bus with a
// stand-in portal service.
#include "theme/system_appearance.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QProcess>
#include <QSignalSpy>

#include <memory>

namespace tavelo::kit {
namespace {

constexpr int kSignalWaitMs = 5000; // an upper bound for a local bus; the waits end at the signal

// org.freedesktop.portal.Settings with the appearance's colour scheme and the desktop's animations switch.
class FakeSettingsPortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    // The tests set these two values before publishing, so the first read already finds them.
    uint colorScheme = 0;
    bool enableAnimations = true;

public Q_SLOTS:
    // Older portals wrap the value in a second variant; answer that way to cover the unwrapping.
    QDBusVariant Read(const QString& group, const QString& key)
    {
        if (group == QLatin1String("org.freedesktop.appearance") && key == QLatin1String("color-scheme")) {
            // The return type is the outer variant and the value sits in an inner one, so the
            // reader has to unwrap twice.
            return QDBusVariant(QVariant::fromValue(QDBusVariant(colorScheme)));
        }
        if (group == QLatin1String("org.gnome.desktop.interface") && key == QLatin1String("enable-animations")) {
            return QDBusVariant(QVariant::fromValue(QDBusVariant(enableAnimations)));
        }
        return QDBusVariant(QVariant());
    }
};

class PortalAppearanceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        _daemon.setProgram(QStringLiteral("dbus-daemon"));
        // Without forking, the daemon stays the direct child of this process, so kill() in
        // TearDown reaches it. The address is printed to descriptor 1, standard output, where it
        // is read below.
        _daemon.setArguments(
            {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        _daemon.start();
        // A machine without the daemon skips the test instead of failing it. TearDown still runs
        // then, with both pointers empty, which reset() accepts.
        if (!_daemon.waitForStarted() || !_daemon.waitForReadyRead(kSignalWaitMs)) {
            GTEST_SKIP() << "dbus-daemon is not available";
        }
        // The line ends in a line break, which must not become part of the address.
        _address = QString::fromUtf8(_daemon.readLine()).trimmed();
        // The two connection names differ, so Qt opens two separate connections instead of handing
        // out the same one twice.
        _portalBus
            = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(_address, QStringLiteral("portal")));
        _clientBus
            = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(_address, QStringLiteral("client")));
        ASSERT_TRUE(_portalBus->isConnected() && _clientBus->isConnected());
    }

    void TearDown() override
    {
        // The named connections close once no QDBusConnection object refers to them, so the
        // objects go before the disconnect calls, and the daemon is stopped last.
        _portalBus.reset();
        _clientBus.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("portal"));
        QDBusConnection::disconnectFromBus(QStringLiteral("client"));
        _daemon.kill();
        // Waits until the process has ended, so the QProcess is not destroyed while its child
        // still runs.
        _daemon.waitForFinished();
    }

    // The object is registered before the service name is claimed, so whoever sees the name can
    // already call Read. Tests publish before they create the object under test, whose first read
    // would otherwise find no portal.
    void publishPortal()
    {
        ASSERT_TRUE(_portalBus->registerObject(
            QStringLiteral("/org/freedesktop/portal/desktop"), &_portal, QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(_portalBus->registerService(QStringLiteral("org.freedesktop.portal.Desktop")));
    }

    // Takes an unsigned number because that is the type Read gives for the colour scheme.
    void announce(const QString& key, uint value)
    {
        announceIn(QStringLiteral("org.freedesktop.appearance"), key, value);
    }

    void announceIn(const QString& group, const QString& key, const QVariant& value)
    {
        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/portal/desktop"),
            QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("SettingChanged"));
        // The signal carries group, key and a variant. The value is wrapped just once here, unlike
        // the answer of Read, so both forms are covered.
        signal << group << key << QVariant::fromValue(QDBusVariant(value));
        ASSERT_TRUE(_portalBus->send(signal));
    }

    QProcess _daemon;
    QString _address;
    FakeSettingsPortal _portal;
    std::unique_ptr<QDBusConnection> _portalBus;
    std::unique_ptr<QDBusConnection> _clientBus;
};

TEST_F(PortalAppearanceTest, ReadsThePreferenceAndFollowsItsChanges)
{
    _portal.colorScheme = 1; // prefer dark
    publishPortal();
    PortalSystemAppearance appearance(*_clientBus);
    EXPECT_FALSE(appearance.prefersDark()) << "light until the portal answers";
    // Created after the object but before the event loop runs again. The answer can only be
    // delivered once wait() turns the loop, so the first change is not missed.
    QSignalSpy changed(&appearance, &SystemAppearance::changed);
    ASSERT_TRUE(changed.wait(kSignalWaitMs));
    EXPECT_TRUE(appearance.prefersDark());

    announce(QStringLiteral("accent-color"), 2); // another key: ignored
    announce(QStringLiteral("color-scheme"), 2); // prefer light
    ASSERT_TRUE(changed.wait(kSignalWaitMs));
    EXPECT_FALSE(appearance.prefersDark());
    // One change from the first answer and one from the switch to light.
    EXPECT_EQ(changed.count(), 2);

    // Back to dark first, because 0 also reads as light and would bring no change if the
    // appearance were light already.
    announce(QStringLiteral("color-scheme"), 1);
    ASSERT_TRUE(changed.wait(kSignalWaitMs));
    EXPECT_TRUE(appearance.prefersDark());
    announce(QStringLiteral("color-scheme"), 0); // no preference reads as light
    ASSERT_TRUE(changed.wait(kSignalWaitMs));
    EXPECT_FALSE(appearance.prefersDark());
}

TEST_F(PortalAppearanceTest, ReducedMotionFollowsTheDesktopsAnimationsSwitch)
{
    // The switch has the opposite sense: animations off means reduced motion on.
    _portal.enableAnimations = false;
    publishPortal();
    PortalSystemMotion motion(*_clientBus);
    EXPECT_FALSE(motion.reducedMotion()) << "motion allowed until the portal answers";
    QSignalSpy changed(&motion, &SystemMotion::changed);
    ASSERT_TRUE(changed.wait(kSignalWaitMs));
    EXPECT_TRUE(motion.reducedMotion());

    // This key lives in a different group from the colour scheme, so the test names the group
    // itself instead of using announce().
    const QString group = QStringLiteral("org.gnome.desktop.interface");
    announceIn(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("enable-animations"), true); // other group
    announceIn(group, QStringLiteral("enable-animations"), true);
    ASSERT_TRUE(changed.wait(kSignalWaitMs));
    EXPECT_FALSE(motion.reducedMotion());
    // One change from the first answer and one when the animations are switched on.
    EXPECT_EQ(changed.count(), 2);
}

} // namespace
} // namespace tavelo::kit

#include "portal_appearance_test.moc"
