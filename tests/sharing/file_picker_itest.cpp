// The file picker's portal client against a stand-in portal (tests/support/fake_file_portal.py) on a private bus:
// picked paths come back as local paths, a start folder is passed, a cancel gives an empty list, and a bus without
// the portal "cannot ask".
#include "desktop_bus_fixture.h"
#include "features/sharing/file_picker.h"
#include "qt_printers.h"
#include "run_task.h"

#include <QDBusConnectionInterface>

namespace tavelo::sharing {
namespace {

// Runs the portal client against a Python process that claims the portal's name on the fixture's
// bus. A test first starts that process with a scripted answer, then makes a picker on the same
// bus and runs its task to the end. The answer travels by environment variable and the received
// options come back through a log file, so both directions can be checked. A present but empty
// result means the user cancelled; no result at all means nobody could be asked.
class PortalPickerTest : public test::DesktopBusFixture {
protected:
    QProcess portal;

    void TearDown() override
    {
        // The process is ended and the named connection dropped before the base class takes down
        // the bus they both use.
        if (portal.state() != QProcess::NotRunning) {
            portal.kill();
            portal.waitForFinished();
        }
        QDBusConnection::disconnectFromBus(QStringLiteral("picker-test"));
        DesktopBusFixture::TearDown();
    }

    // Qt returns the existing connection when the name is already taken, so repeated calls share
    // one connection until TearDown drops it.
    QDBusConnection bus() { return QDBusConnection::connectToBus(address, QStringLiteral("picker-test")); }

    void startPortal(const QString& answer)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Points the child at the private bus, so it does not claim the portal name on the
        // desktop's own session bus.
        env.insert("DBUS_SESSION_BUS_ADDRESS", address);
        env.insert("FAKE_PORTAL_PATHS", answer);
        env.insert("FAKE_PORTAL_LOG", QDir(scratch.path()).filePath("portal.log"));
        portal.setProcessEnvironment(env);
        portal.setProcessChannelMode(QProcess::ForwardedChannels);
        portal.start("/usr/bin/python3", {TAVELO_TESTS_DIR "/support/fake_file_portal.py"});
        ASSERT_TRUE(portal.waitForStarted(kStartMs));
        QDBusConnection b = bus();
        ASSERT_TRUE(test::pumpUntil(
            [&] {
                // The wait also ends when the process exits, so a missing Python module fails at
                // once instead of using up the time limit.
                return b.interface()->isServiceRegistered("org.freedesktop.portal.Desktop").value()
                    || portal.state() == QProcess::NotRunning;
            },
            kStartMs));
        ASSERT_EQ(portal.state(), QProcess::Running) << "python3-dbus is not available";
    }
};

TEST_F(PortalPickerTest, PickedFilesComeBackAsLocalPaths)
{
    // A newline separates the scripted paths. The blank, the "ü" and the "#" would be escaped in a
    // file URI, and an undecoded or badly split one would not match the local path.
    startPortal("/home/me/a b.txt\n/home/me/ü#1.png");
    PortalFilePicker picker(bus());
    const auto picked = test::runTask(picker.pick({.title = "Choose the files to share by link", .multiple = true}));
    ASSERT_TRUE(picked.has_value());
    EXPECT_EQ(*picked, (QStringList{"/home/me/a b.txt", "/home/me/ü#1.png"}));
    // A start folder goes as the path's bytes with their NUL; none given, none sent.
    const auto inFolder = test::runTask(picker.pick({.title = "Send Files", .startFolder = "/home/me/Bilder ü"}));
    ASSERT_TRUE(inFolder.has_value());
    // The log holds one line per request in order, so it also shows that the first one sent no
    // folder and that `multiple` is off unless asked for.
    EXPECT_EQ(QString::fromUtf8(readAll(QDir(scratch.path()).filePath("portal.log"))),
        "Choose the files to share by link multiple=True directory=False\n"
        "Send Files multiple=False directory=False current_folder=/home/me/Bilder ü\n");
}

TEST_F(PortalPickerTest, CancelGivesNothingAndAMissingPortalFallsBack)
{
    startPortal("CANCEL");
    PortalFilePicker picker(bus());
    const auto cancelled = test::runTask(picker.pick({.title = "Share a Directory", .folder = true}));
    ASSERT_TRUE(cancelled.has_value());
    // The list must be present and empty, so the caller does not open another dialog after a
    // cancel.
    EXPECT_TRUE(cancelled->isEmpty());

    portal.kill();
    portal.waitForFinished();
    // The bus notices the lost connection a little later than the process ends, so the test waits
    // for the name to vanish before it asks again.
    ASSERT_TRUE(test::pumpUntil(
        [&] { return !bus().interface()->isServiceRegistered("org.freedesktop.portal.Desktop").value(); }));
    EXPECT_FALSE(test::runTask(picker.pick({.title = "Share a Directory", .folder = true})).has_value());
}

} // namespace
} // namespace tavelo::sharing
