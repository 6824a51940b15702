// The client's grouping of a poll, its fallbacks (a failing native side, no native core at all) and the key folder.
#include "fake_adb_native.h"
#include "run_task.h"

#include "bridge/native_errors.h"
#include "bridge/tavelo_core.h"
#include "usb/platform/adb_client.h"
#include "usb/platform/adb_native_bridge.h"
#include "usb/platform/adb_paths.h"

#include <gtest/gtest.h>

namespace tavelo::usb {
namespace {

using tavelo::test::runTask;
using A = AdbAvailability;

// Seven records name five serials: x and h come twice, each time with another state, so both land
// in two lists.
TEST(AdbDevicePoll, GroupsInNativeOrderAndAnswersInListOrder)
{
    const QList<AdbDeviceRecord> records = {{"b", A::ready}, {"x", A::unreachable}, {"a", A::ready},
        {"x", A::deviceUnauthorized}, {"h", A::lockedByOs}, {"h", A::heldByAnotherProgram}, {"n", A::noPermissions}};
    const AdbDeviceList poll = AdbClient::group(records);
    // Native order is kept, not sorted: b was reported before a.
    EXPECT_EQ(poll.ready, (QStringList{"b", "a"}));
    EXPECT_EQ(poll.unauthorized, QStringList{"x"});
    EXPECT_EQ(poll.unreachable, QStringList{"x"});
    EXPECT_EQ(poll.held, QStringList{"h"});
    EXPECT_EQ(poll.lockedByOs, QStringList{"h"});
    EXPECT_EQ(poll.noPermissions, QStringList{"n"});
    // A serial listed twice reads as the first list in the order ready .. unreachable.
    EXPECT_EQ(poll.availabilityOf("x"), A::deviceUnauthorized);
    // The records give lockedByOs first for h, yet the held list is searched earlier, so the order
    // of the lists decides and not the order of the records.
    EXPECT_EQ(poll.availabilityOf("h"), A::heldByAnotherProgram);
    EXPECT_EQ(poll.availabilityOf("a"), A::ready);
    EXPECT_EQ(poll.availabilityOf("n"), A::noPermissions);
    // A serial in none of the lists gets an answer too, so callers need no separate check for a
    // phone that was unplugged.
    EXPECT_EQ(poll.availabilityOf("gone"), A::deviceNotFound);
    EXPECT_EQ(poll.toString(),
        QStringLiteral("AdbDeviceList(ready: [b, a], unauthorized: [x], noPermissions: [n], "
                       "held: [h], lockedByOs: [h], unreachable: [x])"));

    // Equality and hash follow the serials and their order.
    const AdbDeviceList same = AdbClient::group(records);
    EXPECT_EQ(poll, same);
    EXPECT_EQ(qHash(poll), qHash(same));
    // Same serials in every list, with only the two ready ones swapped: enough to make the polls
    // unequal.
    AdbDeviceList reordered = poll;
    reordered.ready = QStringList{"a", "b"};
    EXPECT_NE(poll, reordered);
    EXPECT_EQ(AdbDeviceList::empty(), AdbDeviceList());
}

// Each native state has its own availability. If two were merged here, the grouping above could no
// longer tell their devices apart.
TEST(AdbDevicePoll, NativeStatesMapOneToOne)
{
    EXPECT_EQ(availabilityOf(bridge::AdbState::ready), A::ready);
    EXPECT_EQ(availabilityOf(bridge::AdbState::unauthorized), A::deviceUnauthorized);
    EXPECT_EQ(availabilityOf(bridge::AdbState::noPermission), A::noPermissions);
    EXPECT_EQ(availabilityOf(bridge::AdbState::busy), A::heldByAnotherProgram);
    EXPECT_EQ(availabilityOf(bridge::AdbState::lockedByOs), A::lockedByOs);
    EXPECT_EQ(availabilityOf(bridge::AdbState::offline), A::unreachable);
}

// Errors from the native side come back as ordinary values: an empty poll, deviceNotFound, exit
// code -1 with the message in stderr_, or empty bytes. Callers of these methods therefore see a
// failure only if they look at the result.
TEST(AdbClientFailures, AFailingNativeSideNeverThrows)
{
    auto native = std::make_shared<test::FakeAdbNative>();
    native->devices = {{"p", A::ready}};
    const AdbClient client(QStringLiteral("/keys"), native);
    // Shows that the fake knows p, so the deviceNotFound below comes from the failure and not from
    // a missing device.
    EXPECT_EQ(runTask(client.availability("p")), A::ready);

    native->failWith = QStringLiteral("device 'p' not found");
    EXPECT_EQ(runTask(client.devices()), AdbDeviceList::empty());
    EXPECT_EQ(runTask(client.availability("p")), A::deviceNotFound);
    EXPECT_EQ(runTask(client.shell("p", "ls")), (AdbResult{-1, QString(), QStringLiteral("device 'p' not found")}));
    EXPECT_TRUE(runTask(client.readHead("p", "/sdcard/a", 10)).isEmpty());
    EXPECT_EQ(runTask(client.pushFile("p", "/tmp/a", "/sdcard/a")),
        (AdbResult{-1, QString(), QStringLiteral("device 'p' not found")}));

    // With the general failure cleared, only the push fails, and its own message must reach
    // stderr_ in the same way.
    native->failWith.reset();
    native->pushFails = true;
    EXPECT_EQ(runTask(client.pushFile("p", "/tmp/a", "/sdcard/a")).stderr_, QStringLiteral("push refused"));
    native->pushFails = false;
    EXPECT_EQ(runTask(client.pushFile("p", "/tmp/a", "/sdcard/a")), (AdbResult{0, QString(), QString()}));
}

// This binary never loads the native core.
TEST(AdbClientFailures, WithoutTheNativeCoreEveryCallFallsBack)
{
    // A precondition for the rest: with a loaded core the calls below would not take the fallback
    // path, so the test stops here.
    ASSERT_FALSE(bridge::TaveloCore::instance().isInitialized());
    // No native side is passed in, unlike in the test above, so the client uses its default one.
    const AdbClient client(QStringLiteral("/keys"));
    EXPECT_EQ(runTask(client.devices()), AdbDeviceList::empty());
    EXPECT_EQ(runTask(client.availability("any")), A::deviceNotFound);
    const AdbResult shell = runTask(client.shell("any", "echo hi"));
    EXPECT_EQ(shell.exitCode, -1);
    EXPECT_TRUE(shell.stdout_.isEmpty());
    EXPECT_TRUE(shell.stderr_.startsWith(QStringLiteral("Bad state: "))) << shell.stderr_.toStdString();
    EXPECT_TRUE(runTask(client.readHead("any", "/sdcard/a", 10)).isEmpty());
    EXPECT_EQ(runTask(client.pushFile("any", "/tmp/a", "/sdcard/a")).exitCode, -1);
    // Shutting down with nothing ever connected must finish without an exception, which would fail
    // the test.
    runTask(client.shutdown());
    // The exception to the fallbacks: readFile throws from the call itself, before there is any
    // stream that could report a failure.
    EXPECT_THROW(client.readFile("any", "/sdcard/a"), bridge::StateError);
}

// The environment is passed in as a value, so the results do not depend on the variables of the
// account that runs the tests.
TEST(AdbKeyFolder, UnderTheUsersDataFolderNeverTheSharedTemporaryFolder)
{
    // Starts from an empty environment and holds just the listed variables, so a variable left out
    // of the list counts as unset.
    const auto env = [](std::initializer_list<std::pair<const char*, const char*>> vars) {
        QProcessEnvironment e;
        for (const auto& [k, v] : vars)
            e.insert(QString::fromLatin1(k), QString::fromLatin1(v));
        return e;
    };
    EXPECT_EQ(adb_paths::adbKeyDirectory(env({{"HOME", "/home/ann"}})),
        QStringLiteral("/home/ann/.local/share/tavelo-transfer/adb"));
    // An absolute XDG_DATA_HOME wins over HOME and takes the place of the whole
    // /home/ann/.local/share part.
    EXPECT_EQ(adb_paths::adbKeyDirectory(env({{"HOME", "/home/ann/"}, {"XDG_DATA_HOME", "/data/ann"}})),
        QStringLiteral("/data/ann/tavelo-transfer/adb"));
    // A relative XDG_DATA_HOME is ignored, since the folder would otherwise depend on the current
    // directory.
    EXPECT_EQ(adb_paths::adbKeyDirectory(env({{"HOME", "/home/ann"}, {"XDG_DATA_HOME", "relative"}})),
        QStringLiteral("/home/ann/.local/share/tavelo-transfer/adb"));
    // An empty HOME counts as missing. Joining it to the rest would give /.local/share, a folder
    // at the root of the file system.
    EXPECT_EQ(adb_paths::adbKeyDirectory(env({{"HOME", ""}})), std::nullopt);
    EXPECT_EQ(adb_paths::adbKeyDirectory(env({})), std::nullopt);

    // HOME empty or missing: the account's own home folder, and only without one a folder of this user's own.
    EXPECT_EQ(adb_paths::keyDirectoryFor(env({{"HOME", ""}}), QStringLiteral("/home/ann"), "/tmp", 1000),
        QStringLiteral("/home/ann/.local/share/tavelo-transfer/adb"));
    // The user id, 1000 here, becomes part of the name, so accounts sharing /tmp get different
    // folders.
    EXPECT_EQ(adb_paths::keyDirectoryFor(env({}), std::nullopt, "/tmp", 1000),
        QStringLiteral("/tmp/tavelo-transfer-1000/adb"));

    // The folder given to the constructor is shown as it is, with no application name or other
    // part added.
    EXPECT_EQ(AdbClient(QStringLiteral("/k/adb")).describe(),
        QStringLiteral("adb: native (no binary, no server), keys in /k/adb"));
}

} // namespace
} // namespace tavelo::usb
