// A phone's session over a scripted ADB native layer and a mounter that mounts nothing: every row of its state
// table, the automatic mount's flags, the failed unmount that keeps the drive, and the release of every phone at
// exit. The drive's server is real (loopback).
#include "fake_adb_native.h"
#include "fake_dav_mount.h"
#include "qt_printers.h"
#include "run_task.h"
#include "usb_poll_doubles.h"

#include "usb/application/android_explorer_providers.h"
#include "usb/application/android_explorer_session.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <QTcpSocket>

namespace tavelo::usb {
namespace {

using tavelo::test::drainEvents;
using tavelo::test::runTask;
using Stage = AndroidExplorerStage;

// Each session test drives one AndroidExplorerSession for this phone. The fake native layer
// answers the session's checks by this serial, the fake mounter records what it is asked to do,
// and the emitted states are compared as text. The provider tests at the end use two other serials
// and reach their sessions through AndroidExplorerProviders. Most steps depend on the state the
// step before left behind, so their order matters.
const AndroidDeviceRef kPhone{QStringLiteral("R5CT"), QStringLiteral("Pixel 7")};

struct SessionFixture {
    std::shared_ptr<test::FakeAdbNative> native = std::make_shared<test::FakeAdbNative>();
    std::shared_ptr<tavelo::test::FakeDavMount> mounter = std::make_shared<tavelo::test::FakeDavMount>();
    // Empty by default, which means the real server.start() runs. The session's option looks at
    // this member only when it starts a server, so a test can set it after the fixture is built,
    // as long as that is before mount().
    std::function<QCoro::Task<Status>(DavServer&)> startServer;
    std::unique_ptr<AndroidExplorerSession> session;
    QStringList seen; // every state emitted, as "<stage>[ <detail>]"

    // The phone is listed before the session exists. Both lambdas below capture this, so a fixture
    // has to stay at the address where it was built.
    explicit SessionFixture(AdbAvailability phone = AdbAvailability::ready)
    {
        setPhone(phone);
        session = std::make_unique<AndroidExplorerSession>(kPhone,
            AndroidExplorerSession::Options{.client = AdbClient(QStringLiteral("/nonexistent-keys"), native),
                .mounter = mounter,
                .startServer = [this](DavServer& server) -> QCoro::Task<Status> {
                    return startServer ? startServer(server) : server.start();
                }});
        // There is no receiver object, so the lambda runs directly inside the emit and the lines
        // are stored in the order of the states. An unauthorized phone gives "unavailable
        // deviceUnauthorized". A failure adds only its kind, so its detail has to be read from
        // state().
        QObject::connect(session.get(), &AndroidExplorerSession::changes, [this](const AndroidExplorerState& s) {
            QString line = enumName(s.stage);
            if (s.availability)
                line += QLatin1Char(' ') + enumName(*s.availability);
            if (s.mountPoint)
                line += QLatin1Char(' ') + *s.mountPoint;
            if (s.failure)
                line += QLatin1Char(' ') + enumName(s.failure->kind);
            seen << line;
        });
    }

    // A missing phone is an empty device list, while every other availability is a record carrying
    // it. This changes only what the next check finds: the session is not told, and a poll has to
    // be passed in separately through onPolledAvailability().
    void setPhone(AdbAvailability availability)
    {
        native->devices.clear();
        if (availability != AdbAvailability::deviceNotFound)
            native->devices << AdbDeviceRecord{kPhone.serial, availability};
    }

    Stage stage() const { return session->state().stage; }
    // Hands over the lines and leaves the list empty, so each expectation covers only the states
    // since the previous take().
    QStringList take() { return std::exchange(seen, {}); }
};

// Whether something still accepts connections on the port.
bool accepts(quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    // The system completes the handshake for a listening socket by itself, so this blocking wait
    // does not need the server to handle the connection. A closed port gives false.
    return socket.waitForConnected(2000);
}

TEST(AndroidExplorerSession, mountChecksStartsTheServerAndMountsItsUrlWithItsPassword)
{
    SessionFixture f;
    runTask(f.session->mount());

    ASSERT_NE(f.session->server(), nullptr);
    const QString url = f.session->server()->mountUrl();
    // Split at the slashes, the URL is scheme, empty, host:port, prefix. Section 2 onwards is
    // therefore everything behind the double slash, and the mount point differs from the URL only
    // in its scheme.
    const QString point = QStringLiteral("dav://") + url.section(QLatin1Char('/'), 2);
    // A successful check ends in "idle" before the mount goes on, so that state appears in the
    // middle of a single mount() call.
    EXPECT_EQ(f.take(), QStringList({"checking", "idle", "mounting", "mounted " + point}));
    EXPECT_EQ(f.mounter->calls, QStringList({"mount " + url + " tavelo"}));
    // The password is recorded apart from the calls, so this is what ties it to the running
    // server.
    EXPECT_EQ(f.mounter->passwords, QStringList({f.session->server()->password()}));
    ASSERT_NE(f.session->fileSystem(), nullptr);
    EXPECT_EQ(f.session->fileSystem()->root(), "/sdcard");
    // Nothing was uploaded to this phone in this run: no sweep, and never a search of the whole storage.
    EXPECT_FALSE(f.native->commands.join('\n').contains("find '/sdcard' "))
        << f.native->commands.join('\n').toStdString();

    runTask(f.session->mount()); // mounted: nothing happens
    EXPECT_EQ(f.take(), QStringList());
    EXPECT_EQ(f.mounter->calls.size(), 1);
}

TEST(AndroidExplorerSession, aPhoneThatIsNotReadyEndsUnavailableWithoutAServer)
{
    SessionFixture f(AdbAvailability::deviceUnauthorized);
    runTask(f.session->mount());
    EXPECT_EQ(f.take(), QStringList({"checking", "unavailable deviceUnauthorized"}));
    EXPECT_EQ(f.session->server(), nullptr);
    EXPECT_EQ(f.session->fileSystem(), nullptr);
    EXPECT_TRUE(f.mounter->calls.isEmpty());

    // check() can be called again from the unavailable state. It passes through "checking" even
    // when it ends unavailable once more, and it returns what it found.
    f.setPhone(AdbAvailability::deviceNotFound);
    EXPECT_EQ(runTask(f.session->check()), AdbAvailability::deviceNotFound);
    EXPECT_EQ(f.take(), QStringList({"checking", "unavailable deviceNotFound"}));
}

TEST(AndroidExplorerSession, aFailedMountKeepsTheServerAndTheNextMountSkipsTheCheck)
{
    SessionFixture f;
    // One scripted result serves one mount: the first attempt uses it up and the second one
    // succeeds.
    f.mounter->mountResults.push_back(MountResult::failed({MountFailureKind::gioFailed, QStringLiteral("refused")}));
    runTask(f.session->mount());
    EXPECT_EQ(f.take(), QStringList({"checking", "idle", "mounting", "failed gioFailed"}));
    ASSERT_NE(f.session->server(), nullptr);
    const quint16 port = f.session->server()->port();

    runTask(f.session->mount());
    // Neither "checking" nor "idle" comes first here. A failed session that still has its server
    // goes straight to mounting.
    EXPECT_EQ(f.take(), QStringList({"mounting", "mounted " + *f.session->state().mountPoint}))
        << "no new check of the phone";
    EXPECT_EQ(f.session->server()->port(), port);
}

TEST(AndroidExplorerSession, unmountStopsTheServerAndTheNextMountHasANewPrefixAndPort)
{
    // The second round starts from a failed mount. There the session has a server but no mount
    // point, so unmount() must stop the server without calling the mounter.
    for (const bool failedFirst : {false, true}) {
        SessionFixture f;
        if (failedFirst)
            f.mounter->mountResults.push_back(MountResult::failed({MountFailureKind::finderRefused, std::nullopt}));
        runTask(f.session->mount());
        const QString url = f.session->server()->mountUrl();
        // URL, port and mount point are copied now because server() is null after the unmount and
        // the state no longer holds the point.
        const quint16 port = f.session->server()->port();
        const auto point = f.session->state().mountPoint;
        f.take();

        EXPECT_TRUE(runTask(f.session->unmount()));
        EXPECT_EQ(f.take(), QStringList({"idle"}));
        EXPECT_EQ(f.session->server(), nullptr);
        EXPECT_EQ(f.session->fileSystem(), nullptr);
        EXPECT_FALSE(accepts(port)) << "the stopped server's port refuses";
        // filter() with a string matches substrings, and "unmount" does not occur in a recorded
        // "mount" call, so only real unmounts are counted.
        EXPECT_EQ(f.mounter->calls.filter("unmount").size(), failedFirst ? 0 : 1);
        if (point) {
            EXPECT_EQ(f.mounter->calls.last(), "unmount " + *point);
        }

        runTask(f.session->mount());
        EXPECT_EQ(f.take().value(0), "checking") << "the phone is checked again";
        EXPECT_NE(f.session->server()->mountUrl(), url);
        // Section 3 is the first path segment, the one behind host:port. It is compared by itself
        // because a different port alone would already make the whole URLs differ.
        EXPECT_NE(f.session->server()->mountUrl().section('/', 3, 3), url.section('/', 3, 3)) << "a new prefix";
    }
}

TEST(AndroidExplorerSession, anUnmountTheMounterRefusesKeepsTheDriveAndTheServer)
{
    SessionFixture f;
    runTask(f.session->mount());
    const quint16 port = f.session->server()->port();
    f.take();
    // A single refusal, so the second unmount() below goes through.
    f.mounter->unmountResults = {false};

    // A refused unmount returns false and emits nothing. The server has to keep running because
    // the drive that is still mounted is served by it.
    EXPECT_FALSE(runTask(f.session->unmount()));
    EXPECT_EQ(f.stage(), Stage::mounted);
    EXPECT_TRUE(f.take().isEmpty());
    ASSERT_NE(f.session->server(), nullptr);
    EXPECT_TRUE(accepts(port));

    EXPECT_TRUE(runTask(f.session->unmount())) << "a retry works";
    EXPECT_EQ(f.stage(), Stage::idle);
}

TEST(AndroidExplorerSession, aServerThatCannotStartEndsFailed)
{
    SessionFixture f;
    f.startServer = [](DavServer&) -> QCoro::Task<Status> { co_return Status::fail("could not listen on 127.0.0.1"); };
    runTask(f.session->mount());
    // "mounting" is missing: the server is started before that state is emitted, so a failed start
    // goes from "idle" directly to "failed" and the mounter is never asked.
    EXPECT_EQ(f.take(), QStringList({"checking", "idle", "failed unexpected"}));
    EXPECT_EQ(f.session->state().failure->detail, "could not listen on 127.0.0.1");
    EXPECT_EQ(f.session->server(), nullptr);
    EXPECT_TRUE(f.mounter->calls.isEmpty());
}

TEST(AndroidExplorerSession, pollsChangeOnlyTheUnavailableState)
{
    SessionFixture f(AdbAvailability::unreachable);
    runTask(f.session->check());
    f.take();
    // The rows run in order on one session, each from the state the row before left. After the
    // ready row the session is idle, which is why the second unreachable poll emits nothing
    // although the first one followed an unavailable state.
    const struct {
        AdbAvailability poll;
        QStringList emitted;
    } steps[] = {
        {AdbAvailability::unreachable, {}}, // the same as shown
        {AdbAvailability::heldByAnotherProgram, {"unavailable heldByAnotherProgram"}},
        {AdbAvailability::ready, {"idle"}}, {AdbAvailability::unreachable, {}}, // idle: polls change nothing
    };
    for (const auto& step : steps) {
        // The result tells whether the automatic mount was armed again, not whether the state
        // changed. It is false even for the row that emits "idle", since no automatic mount has
        // been tried here.
        EXPECT_FALSE(f.session->onPolledAvailability(step.poll)) << "nothing re-armed";
        EXPECT_EQ(f.take(), step.emitted) << enumName(step.poll).toStdString();
    }

    // mount() checks the phone through the native layer, so the ready poll above is not enough;
    // the device list must say ready too.
    f.setPhone(AdbAvailability::ready);
    runTask(f.session->mount());
    f.take();
    EXPECT_FALSE(f.session->onPolledAvailability(AdbAvailability::deviceNotFound));
    EXPECT_EQ(f.stage(), Stage::mounted) << "a phone pulled out stays mounted until unmounted";
}

TEST(AndroidExplorerSession, theAutomaticMountIsReArmedOnceThePhoneIsAllowed)
{
    SessionFixture f(AdbAvailability::deviceUnauthorized);
    // autoMountOnce() returns true only when it mounted the drive. An attempt that ends
    // unavailable is spent as well, so the next call returns false until a poll arms it again.
    EXPECT_FALSE(runTask(f.session->autoMountOnce()));
    EXPECT_EQ(f.session->state(), AndroidExplorerState::unavailable(AdbAvailability::deviceUnauthorized));
    EXPECT_FALSE(runTask(f.session->autoMountOnce())) << "done: no second attempt";

    // Gives the ready poll below a poll before it that was not ready; the change between the two
    // is what arms the automatic mount.
    EXPECT_FALSE(f.session->onPolledAvailability(AdbAvailability::deviceUnauthorized));
    f.setPhone(AdbAvailability::ready);
    EXPECT_TRUE(f.session->onPolledAvailability(AdbAvailability::ready));
    EXPECT_EQ(f.stage(), Stage::idle);
    EXPECT_TRUE(runTask(f.session->autoMountOnce()));
    EXPECT_EQ(f.stage(), Stage::mounted);
}

TEST(AndroidExplorerSession, reArmNeedsAPollThatWasNotReadyBefore)
{
    SessionFixture f(AdbAvailability::deviceUnauthorized);
    EXPECT_TRUE(f.session->onPolledAvailability(AdbAvailability::ready) == false); // idle: ignored, but remembered
    EXPECT_FALSE(runTask(f.session->autoMountOnce()));
    // The polls say ready twice while the native layer still reports the phone as unauthorized.
    // The state goes back to idle, but without a change from not ready to ready the spent attempt
    // stays spent, so such a phone is not tried again at every poll.
    EXPECT_FALSE(f.session->onPolledAvailability(AdbAvailability::ready)) << "the previous poll was ready already";
    EXPECT_EQ(f.stage(), Stage::idle);
}

TEST(AndroidExplorerSession, noAutomaticMountAfterAManualUnmount)
{
    SessionFixture f;
    EXPECT_TRUE(runTask(f.session->autoMountOnce()));
    runTask(f.session->unmount());
    EXPECT_FALSE(runTask(f.session->autoMountOnce()));
    EXPECT_EQ(f.stage(), Stage::idle);
    // The anchor is needed because "unmount " contains "mount ". The one match is the first
    // automatic mount.
    EXPECT_EQ(f.mounter->calls.filter(QRegularExpression("^mount ")).size(), 1);
}

TEST(AndroidExplorerSession, theAutomaticMountSkipsCheckingAndMounting)
{
    SessionFixture f;
    f.mounter->holdMounts = true;
    // The task is kept instead of run to its end, because the mounter holds its answer and
    // runTask() would wait for it.
    auto first = f.session->mount();
    // The check and the server start come before the mounter is called, so events are pumped until
    // the mount is really being held.
    ASSERT_TRUE(tavelo::test::pumpUntil([&] { return f.mounter->heldMounts == 1; }));
    EXPECT_EQ(f.stage(), Stage::mounting);
    EXPECT_FALSE(runTask(f.session->autoMountOnce()));
    f.mounter->releaseMounts();
    ASSERT_TRUE(tavelo::test::pumpUntil([&] { return f.stage() == Stage::mounted; }));
    EXPECT_TRUE(runTask(f.session->autoMountOnce()) == false) << "mounted";
    EXPECT_EQ(f.mounter->calls.size(), 1);
}

TEST(AndroidExplorerSession, anUnmountDuringTheMountTakesTheNewMountBack)
{
    SessionFixture f;
    f.mounter->holdMounts = true;
    auto mounting = f.session->mount();
    ASSERT_TRUE(tavelo::test::pumpUntil([&] { return f.mounter->heldMounts == 1; }));
    // unmount() does not wait for the held mount: it succeeds and the session is idle while the
    // mounter has yet to answer.
    EXPECT_TRUE(runTask(f.session->unmount()));
    EXPECT_EQ(f.stage(), Stage::idle);
    f.mounter->releaseMounts();
    // The late success would leave a drive that an idle session knows nothing about, so the
    // resumed mount() unmounts it. The two calls are the mount and this unmount, and "mounted"
    // must not appear afterwards.
    ASSERT_TRUE(tavelo::test::pumpUntil([&] { return f.mounter->calls.size() == 2; }));
    EXPECT_TRUE(f.mounter->calls.last().startsWith("unmount dav://"));
    EXPECT_EQ(f.stage(), Stage::idle);
}

TEST(AndroidExplorerSession, revealOpensOnlyAMountedDrive)
{
    SessionFixture f;
    // Without a mount point reveal() does nothing; it neither mounts the drive nor reports an
    // error.
    runTask(f.session->reveal());
    EXPECT_TRUE(f.mounter->calls.isEmpty());
    runTask(f.session->mount());
    runTask(f.session->reveal());
    EXPECT_EQ(f.mounter->calls.last(), "reveal " + *f.session->state().mountPoint);
}

TEST(AndroidExplorerSession, disposeUnmountsStopsAndEndsTheStream)
{
    for (const bool unmountRefused : {false, true}) {
        SessionFixture f;
        runTask(f.session->mount());
        const quint16 port = f.session->server()->port();
        f.take();
        if (unmountRefused)
            f.mounter->unmountResults = {false};
        runTask(f.session->dispose());
        // One attempt in both rounds: a refused unmount is not repeated, and the server stops
        // anyway.
        EXPECT_EQ(f.mounter->calls.filter("unmount").size(), 1);
        EXPECT_EQ(f.session->server(), nullptr) << "stopped even when the drive stayed";
        EXPECT_FALSE(accepts(port));
        EXPECT_TRUE(f.session->isDisposed());
        runTask(f.session->check());
        // The check() after dispose() adds no "checking", so the stream has ended. The only line
        // is the "idle" of a successful unmount; when the unmount is refused there is none, as the
        // drive is still there.
        EXPECT_EQ(f.take(), unmountRefused ? QStringList() : QStringList({"idle"}));
    }
}

// The explorers hold a plain pointer to usb. Members are destroyed in reverse order, so usb must
// stay declared before explorers to outlive them.
struct ProvidersFixture {
    std::shared_ptr<test::FakeAdbNative> native = std::make_shared<test::FakeAdbNative>();
    std::shared_ptr<tavelo::test::FakeDavMount> mounter = std::make_shared<tavelo::test::FakeDavMount>();
    std::unique_ptr<UsbProviders> usb;
    std::unique_ptr<AndroidExplorerProviders> explorers;

    explicit ProvidersFixture(bool usbEnabled = true)
    {
        native->devices = {{"A1", AdbAvailability::ready}, {"B2", AdbAvailability::ready}};
        usb = std::make_unique<UsbProviders>(UsbProviders::Options{
            .probe = std::make_shared<test::ScriptedProbe>(),
            .adbClient = std::make_shared<const AdbClient>(QStringLiteral("/nonexistent-keys"), native),
            .timer = std::make_shared<test::ManualPollTimer>(),
            .userEnabled = usbEnabled,
        });
        explorers = std::make_unique<AndroidExplorerProviders>(
            AndroidExplorerProviders::Options{.usb = usb.get(), .mounter = mounter});
    }
};

TEST(AndroidExplorerProviders, oneSessionPerSerialAndNameForTheRun)
{
    ProvidersFixture p;
    AndroidExplorerSession& a = p.explorers->androidExplorerSessionProvider({"A1", "Pixel"});
    EXPECT_EQ(&p.explorers->androidExplorerSessionProvider({"A1", "Pixel"}), &a);
    // The key is the whole pair, so the same serial under another name gets its own session.
    EXPECT_NE(&p.explorers->androidExplorerSessionProvider({"A1", "Pixel 2"}), &a);
    EXPECT_NE(&p.explorers->androidExplorerSessionProvider({"B2", "Pixel"}), &a);
    runTask(a.mount());
    EXPECT_EQ(p.explorers->androidExplorerStateProvider({"A1", "Pixel"}).stage, Stage::mounted);
}

TEST(AndroidExplorerProviders, withUsbFeaturesOffTheStateIsIdle)
{
    ProvidersFixture p(false);
    runTask(p.explorers->androidExplorerSessionProvider({"A1", "Pixel"}).mount());
    EXPECT_EQ(p.explorers->androidExplorerStateProvider({"A1", "Pixel"}), AndroidExplorerState::idle());
}

TEST(AndroidExplorerProviders, releaseUnmountsEveryDriveAndWaitsAtMostItsLimit)
{
    ProvidersFixture p;
    AndroidExplorerSession& a = p.explorers->androidExplorerSessionProvider({"A1", "Pixel"});
    AndroidExplorerSession& b = p.explorers->androidExplorerSessionProvider({"B2", "Galaxy"});
    // A session with nothing mounted adds no unmount call, so the count below is two for three
    // sessions. Its serial is not in the device list, which does not matter for creating it.
    p.explorers->androidExplorerSessionProvider({"C3", "never mounted"});
    runTask(a.mount());
    runTask(b.mount());

    runTask(p.explorers->releaseUsbDevices());
    EXPECT_EQ(p.mounter->calls.filter("unmount").size(), 2);
    // The references are still valid here: the release disposes the sessions but does not destroy
    // them.
    EXPECT_EQ(a.server(), nullptr);
    EXPECT_EQ(b.server(), nullptr);
    EXPECT_TRUE(a.isDisposed() && b.isDisposed());

    // An unmount that never answers: the release goes on after its limit.
    ProvidersFixture hung;
    AndroidExplorerSession& c = hung.explorers->androidExplorerSessionProvider({"A1", "Pixel"});
    runTask(c.mount());
    // Set only after the mount, so just the unmount inside the release hangs.
    hung.mounter->holdUnmounts = true;
    runTask(hung.explorers->releaseUsbDevices(std::chrono::milliseconds(50)));
    // The release has returned after its 50 ms although the unmount is still open, so the drive
    // still counts as mounted.
    EXPECT_EQ(c.state().stage, Stage::mounted);
    hung.mounter->releaseMounts();
    // Running into the limit does not cancel the dispose. Once the mounter answers, it finishes in
    // the background, and waiting for that keeps it from outliving the fixture.
    ASSERT_TRUE(tavelo::test::pumpUntil([&] { return c.isDisposed(); }));
}

} // namespace
} // namespace tavelo::usb
