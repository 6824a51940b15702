// The phone's drive mounted for real: our device simulator as the phone, the App's session with its WebDAV server on
// this test's event loop, and gio with GVfs (its daemon, the dav back end and the FUSE view) on a private session
// bus whose runtime folder is fresh. Every look into the FUSE folder runs in a child process, so that the server
// can answer it on this loop. Skipped, with the reason, when GVfs's daemon or /dev/fuse is missing.
#include "adb_device_simulator.h"
#include "linked_core.h"
#include "qt_printers.h"
#include "run_task.h"
#include "simulated_phone.h"
#include "usb_poll_doubles.h"

#include "usb/application/android_explorer_providers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>

namespace tavelo::usb {
namespace {

using tavelo::test::pumpUntil;
using tavelo::test::runTask;
namespace ta = tavelo::adb;

// Googletest runs SetUp of a registered environment once, before the first test of the program, so
// the wiring is in place before any fixture below creates a provider.
class LinkedCore : public ::testing::Environment {
public:
    void SetUp() override { tavelo::test::wireLinkedCore(); }
};
// Registered while the program's globals are initialised, so no main of its own is needed.
// Googletest takes ownership of the object and deletes it; the constant only gives the call a
// place at namespace scope.
const auto* const kCore = ::testing::AddGlobalTestEnvironment(new LinkedCore);

constexpr int kGuardMs = 60'000; // against a hang only; every wait ends at its event

// An exitCode of -1 means that the program did not start or ended by a crash, so a check for 0
// fails in both cases.
struct Child {
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs a program to its end while this loop keeps serving.
Child runChild(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted(10'000))
        return {};
    // QProcess's own blocking wait would stop this loop, and a child reading from the FUSE folder
    // would then wait for a WebDAV answer that cannot come. Pumping the loop lets the server reply
    // while the child runs.
    pumpUntil([&] { return process.state() == QProcess::NotRunning; }, kGuardMs);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
        QString::fromLocal8Bit(process.readAllStandardOutput()),
        QString::fromLocal8Bit(process.readAllStandardError())};
}

// Tells whether something listens on the port of the loopback interface. The kernel completes the
// handshake for a listening socket, so this blocking wait works even though the server itself
// lives on this thread.
bool accepts(quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    return socket.waitForConnected(2000);
}

// Returns the first of the two install locations that holds an executable, or an empty string,
// which SetUp turns into a skip.
QString gvfsDaemon()
{
    for (const char* path : {"/usr/libexec/gvfsd", "/usr/lib/gvfs/gvfsd"})
        if (QFileInfo(QString::fromLatin1(path)).isExecutable())
            return QString::fromLatin1(path);
    return QString();
}

class GvfsMount : public ::testing::Test {
protected:
    // The order matters: the environment is changed before the bus starts, the bus runs before
    // anything can mount, and the simulator is up before the providers that look for a phone. A
    // skip or a failed assertion leaves early, with the later members still null.
    void SetUp() override
    {
        if (gvfsDaemon().isEmpty() || QStandardPaths::findExecutable(QStringLiteral("gio")).isEmpty())
            GTEST_SKIP() << "GVfs is not installed (gvfsd, gio: the gvfs, gvfs-backends and gvfs-fuse packages)";
        if (!QFileInfo::exists(QStringLiteral("/dev/fuse")))
            GTEST_SKIP() << "/dev/fuse is missing: GVfs cannot offer its FUSE folder here";

        ASSERT_TRUE(_runtime.isValid());
        // A runtime folder is expected to be open to its owner alone, which is mode 0700.
        QFile::setPermissions(_runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // For a variable that is not set, qgetenv returns a null array, which differs from an
        // empty one. TearDown relies on this to unset the variable instead of setting it to an
        // empty value.
        _saved = {{"XDG_RUNTIME_DIR", qgetenv("XDG_RUNTIME_DIR")},
            {"DBUS_SESSION_BUS_ADDRESS", qgetenv("DBUS_SESSION_BUS_ADDRESS")}, {"PATH", qgetenv("PATH")},
            {"GIO_USE_VOLUME_MONITOR", qgetenv("GIO_USE_VOLUME_MONITOR")}};
        // Set before the bus starts, so the bus, GVfs's daemons and gio all use the fresh runtime folder.
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(_runtime.path()));
        qputenv("GIO_USE_VOLUME_MONITOR", "unix"); // no disk, phone or camera monitors on this bus
        // A stand-in opener that records what it was asked to open.
        QDir(_scratch.path()).mkpath(QStringLiteral("bin"));
        const QString opener = _scratch.filePath(QStringLiteral("bin/xdg-open"));
        QFile script(opener);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // Each argument is appended on a line of its own, so a single opening of one path leaves
        // exactly one line, and a second opening would show up as another.
        script.write("#!/bin/sh\nprintf '%s\\n' \"$@\" >> \"" + QFile::encodeName(openerRecord()) + "\"\n");
        script.close();
        QFile::setPermissions(opener, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("PATH", QFile::encodeName(_scratch.filePath(QStringLiteral("bin"))) + ":" + _saved["PATH"]);

        // With --nofork the bus stays the direct child of this process, so killing _bus in
        // TearDown really ends it. The address arrives as one line on standard output, which the
        // wait below needs before readLine.
        _bus.start(QStringLiteral("dbus-daemon"), {"--session", "--nofork", "--print-address=1"});
        if (!_bus.waitForStarted(10'000) || !_bus.waitForReadyRead(10'000))
            GTEST_SKIP() << "dbus-daemon is not available";
        qputenv("DBUS_SESSION_BUS_ADDRESS", _bus.readLine().trimmed());

        ASSERT_TRUE(QDir().mkpath(root()));
        ta::test::AdbDeviceSimulator::Options options;
        options.storage = "/";
        _sim = std::make_unique<ta::test::AdbDeviceSimulator>(options);
        ta::test::useSimulatorAsPhone(_sim->port(), "sim");
        _usb = std::make_unique<UsbProviders>(UsbProviders::Options{
            .probe = std::make_shared<test::ScriptedProbe>(),
            .adbClient = std::make_shared<const AdbClient>(_keys.path()),
            .timer = std::make_shared<test::ManualPollTimer>(),
        });
        // The explorers hold a plain pointer to _usb, so they must be destroyed before it. Their
        // storage root is a folder on this computer, which lets the tests plant and inspect the
        // phone's files directly.
        _explorers = std::make_unique<AndroidExplorerProviders>(
            AndroidExplorerProviders::Options{.usb = _usb.get(), .storageRoot = root()});
    }

    // Also runs after SetUp has skipped or failed, hence the checks for null. It takes things down
    // in the reverse of their use: mounts while the server and the bus still live, then the
    // providers, the simulator, the bus, and last the environment.
    void TearDown() override
    {
        if (_explorers) {
            // Reached with a mount point only when a test ended before unmounting, for example at
            // a failed assertion.
            for (AndroidExplorerSession* session : _explorers->sessions())
                if (session->state().mountPoint)
                    runTask(session->unmount());
            _explorers.reset();
        }
        _usb.reset();
        if (_sim) {
            ta::test::removeSimulatedPhone();
            _sim.reset();
        }
        if (_bus.state() != QProcess::NotRunning) {
            _bus.kill();
            _bus.waitForFinished();
        }
        // GVfs's FUSE view ends with its daemon; make sure nothing stays mounted in the runtime folder.
        const QString fuse = _runtime.filePath(QStringLiteral("gvfs"));
        // Asks for a lazy unmount, which succeeds even while the folder is in use, and looks at
        // the mount table again before each of at most 50 tries. Normally the first look ends the
        // loop.
        for (int i = 0; i < 50 && isMountPoint(fuse); ++i)
            QProcess::execute(QStringLiteral("fusermount"), {"-u", "-z", "-q", fuse});
        for (auto it = _saved.cbegin(); it != _saved.cend(); ++it) {
            if (it.value().isNull())
                qunsetenv(it.key().toLatin1());
            else
                qputenv(it.key().toLatin1(), it.value());
        }
    }

    // Reads the kernel's table instead of touching the folder, which could block on a FUSE view
    // whose server is on this thread. The spaces around the path make it match a whole field: a
    // mount at /run/a/gvfs2 does not count as /run/a/gvfs.
    static bool isMountPoint(const QString& path)
    {
        QFile mounts(QStringLiteral("/proc/self/mounts"));
        return mounts.open(QIODevice::ReadOnly) && mounts.readAll().contains(" " + QFile::encodeName(path) + " ");
    }

    QString root() const { return _base.filePath(QStringLiteral("sdcard")); }
    QString openerRecord() const { return _scratch.filePath(QStringLiteral("opener-record")); }
    // Writes straight into the folder behind the phone's storage, creating parent folders as
    // needed. A failed assertion here leaves only this helper; the calling test goes on.
    void plant(const QString& relative, const QByteArray& content) const
    {
        const QString path = root() + QLatin1Char('/') + relative;
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    QStringList davMounts() const
    {
        const Child list = runChild(QStringLiteral("gio"), {"mount", "-l"});
        return QStringList(list.out.split('\n')).filter(QStringLiteral("dav://"));
    }

    // Each folder is deleted with its contents when the fixture is destroyed, which is after
    // TearDown. Nothing may still be mounted in _runtime by then, or the deletion would reach
    // through the mount.
    QTemporaryDir _runtime, _scratch, _base, _keys;
    QHash<QString, QByteArray> _saved;
    QProcess _bus;
    std::unique_ptr<ta::test::AdbDeviceSimulator> _sim;
    std::unique_ptr<UsbProviders> _usb;
    std::unique_ptr<AndroidExplorerProviders> _explorers;
};

// Walks one session through its whole life: sweep, listing, reading, copying in, revealing,
// unmounting, mounting again and release. The second mount must show the file copied during the
// first, which proves that it reached the storage and not just a GVfs cache.
TEST_F(GvfsMount, mountsListsTakesAFileUnmountsAndMountsAgainOnANewPort)
{
    // The apostrophe, space and parentheses need care in URLs and in shell commands, so a slip in
    // quoting on the way shows up as a missing file.
    plant(QStringLiteral("DCIM/it's (1).txt"), "hello phone");
    // An upload of an earlier run stopped half-way in Download, which that run wrote down; beside its staging file a
    // file of the user's own with the same suffix.
    plant(QStringLiteral("Download/.0123456789ab.tavelo-part"), "half an upload");
    plant(QStringLiteral("Download/x.tavelo-part"), "the user's own");
    // The journal is a flat list here: the phone's id followed by the folder to look in. It has to
    // be set before the mount, after which the leftover is expected to go.
    const QStringList journal{QStringLiteral("sim"), root() + QStringLiteral("/Download")};
    AdbFs::setStagingJournal({.load = [journal] { return journal; }, .save = {}});
    AndroidExplorerSession& phone = _explorers->androidExplorerSessionProvider({"sim", "Pixel 7"});

    runTask(phone.mount());
    // Fatal, because the mount point is dereferenced right after it.
    ASSERT_EQ(phone.state().stage, AndroidExplorerStage::mounted)
        << (phone.state().failure ? phone.state().failure->detail.value_or("").toStdString() : "");
    const QString point = *phone.state().mountPoint;
    EXPECT_TRUE(point.startsWith(_runtime.filePath(QStringLiteral("gvfs/")))) << point.toStdString();
    // The mount does not promise that the sweep is over, so this polls, and it looks at the
    // storage itself instead of going through the drive.
    EXPECT_TRUE(pumpUntil([&] { return !QFileInfo::exists(root() + "/Download/.0123456789ab.tavelo-part"); }, kGuardMs))
        << "the earlier run's staging file is swept";
    EXPECT_TRUE(QFileInfo::exists(root() + "/Download/x.tavelo-part")) << "a user's file is not";
    // The journal is shared by all of AdbFs and would otherwise carry over into later tests.
    AdbFs::setStagingJournal({});

    const Child listed = runChild(QStringLiteral("ls"), {"-1", point, point + "/DCIM"});
    EXPECT_EQ(listed.exitCode, 0) << listed.err.toStdString();
    // With two folders, ls prints a heading for each that ends in a colon, as in ".../DCIM:". Only
    // the entry in the root listing can therefore match "DCIM" directly followed by a line break.
    EXPECT_TRUE(listed.out.contains("DCIM\n")) << listed.out.toStdString();
    EXPECT_TRUE(listed.out.contains("it's (1).txt\n")) << listed.out.toStdString();
    EXPECT_EQ(runChild(QStringLiteral("cat"), {point + "/DCIM/it's (1).txt"}).out, "hello phone");

    const QString local = _scratch.filePath(QStringLiteral("from the computer.txt"));
    QFile file(local);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("copied in");
    file.close();
    const Child copied = runChild(QStringLiteral("cp"), {local, point + "/DCIM/"});
    EXPECT_EQ(copied.exitCode, 0) << copied.err.toStdString();
    // GVfs may finish the upload after cp has closed the file.
    const QString landed = root() + "/DCIM/from the computer.txt";
    EXPECT_TRUE(pumpUntil(
        [&] {
            QFile file(landed);
            return file.open(QIODevice::ReadOnly) && file.readAll() == "copied in";
        },
        kGuardMs))
        << "the copy lands in the phone's storage";

    runTask(phone.reveal());
    QFile record(openerRecord());
    ASSERT_TRUE(record.open(QIODevice::ReadOnly));
    // Comparing the whole record proves that the folder was opened once, with the mount point as
    // the only argument.
    EXPECT_EQ(record.readAll(), QFile::encodeName(point) + "\n");

    // Copied before unmounting, to be compared with the values of the next mount.
    const QString url = phone.server()->mountUrl();
    const quint16 port = phone.server()->port();
    EXPECT_TRUE(runTask(phone.unmount()));
    EXPECT_EQ(phone.state(), AndroidExplorerState::idle());
    EXPECT_FALSE(accepts(port));
    EXPECT_FALSE(QFileInfo::exists(point));
    EXPECT_EQ(davMounts(), QStringList());

    runTask(phone.mount());
    ASSERT_EQ(phone.state().stage, AndroidExplorerStage::mounted);
    EXPECT_NE(phone.server()->port(), port);
    EXPECT_NE(phone.server()->mountUrl().section('/', 3, 3), url.section('/', 3, 3)) << "a new prefix";
    EXPECT_EQ(
        runChild(QStringLiteral("cat"), {*phone.state().mountPoint + "/DCIM/from the computer.txt"}).out, "copied in");

    // Quitting leaves no mount behind.
    runTask(_explorers->releaseUsbDevices());
    EXPECT_EQ(davMounts(), QStringList());
    EXPECT_TRUE(phone.isDisposed());
}

// Covers two ways in which gio and the session can disagree: a mount removed behind the session's
// back, and credentials that the server refuses.
TEST_F(GvfsMount, aDriveEjectedElsewhereUnmountsAndAWrongPasswordFailsWithoutTheUrl)
{
    AndroidExplorerSession& phone = _explorers->androidExplorerSessionProvider({"sim", "Pixel 7"});
    runTask(phone.mount());
    ASSERT_EQ(phone.state().stage, AndroidExplorerStage::mounted);
    // Gio knows the mount by its dav form, not by the URL the server hands out, so the address is
    // converted before ejecting.
    const QString uri = GioDavMount::davUriOf(phone.server()->mountUrl());
    const Child ejected = runChild(QStringLiteral("gio"), {"mount", "-u", uri});
    ASSERT_EQ(ejected.exitCode, 0) << ejected.err.toStdString();

    EXPECT_TRUE(runTask(phone.unmount())) << "gone already counts as unmounted";
    EXPECT_EQ(phone.state(), AndroidExplorerState::idle());

    // Starts the server without mounting, so that the next step can call gio directly with a wrong
    // password.
    ASSERT_TRUE(runTask(phone.ensureServer()));
    GioDavMount gio;
    const MountResult refused
        = runTask(gio.mount(phone.server()->mountUrl(), {DavServer::kUser, QStringLiteral("not the password")}));
    ASSERT_FALSE(refused.isMounted());
    EXPECT_EQ(enumName(refused.failure().kind), "gioFailed");
    const QString detail = refused.failure().detail.value_or(QString());
    // Port and path prefix are the parts of the URL that change from mount to mount; neither may
    // appear in the text kept for the failure.
    EXPECT_FALSE(detail.contains(QString::number(phone.server()->port()))) << detail.toStdString();
    EXPECT_FALSE(detail.contains(phone.server()->mountUrl().section('/', 3, 3))) << detail.toStdString();
    EXPECT_EQ(davMounts(), QStringList());
}

TEST_F(GvfsMount, withoutGioTheMountFailsAsGioMissing)
{
    // Changed only after SetUp has found gio, so the test is not skipped for its absence. TearDown
    // puts the saved PATH back.
    qputenv("PATH", QFile::encodeName(_scratch.filePath(QStringLiteral("bin")))); // only the stand-in opener
    AndroidExplorerSession& phone = _explorers->androidExplorerSessionProvider({"sim", "Pixel 7"});
    runTask(phone.mount());
    ASSERT_EQ(phone.state().stage, AndroidExplorerStage::failed);
    // Compares the whole failure, so a detail text next to the right kind would also fail.
    EXPECT_EQ(phone.state().failure, (MountFailure{MountFailureKind::gioMissing, std::nullopt}));
}

} // namespace
} // namespace tavelo::usb
