// Without a native core library every native call fails at once with the not-initialised state error.
#include "bridge/api_adb.h"
#include "bridge/api_net.h"
#include "bridge/core_library.h"
#include "bridge/file_hasher.h"
#include "bridge/native_errors.h"
#include "bridge/tavelo_core.h"
#include "platform/openssl_util.h"
#include "run_task.h"
#include "services/native_core_adapters.h"
#include "services/transfers/file_hashing.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace tavelo::bridge {
namespace {

// Filled by captureLog. The start-up test reads it by index, so it is cleared between the two
// loads to let g_log[0] mean the first line of the current load.
QStringList g_log;

void captureLog(QtMsgType, const QMessageLogContext&, const QString& message)
{
    g_log << message;
}

TEST(MissingCore, StartUpLogsAndRunsOn)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("lib")));
    // The message handler is one per process, so the previous one is kept here and put back after
    // the second load. Both loads run while captureLog is installed.
    const auto previous = qInstallMessageHandler(captureLog);
    // No file in the bundled place: no "could not open" line, the lookup by name fails.
    EXPECT_FALSE(core_library::loadNativeCore(dir.filePath(QStringLiteral("bin/tavelo-transfer"))));
    ASSERT_EQ(g_log.size(), 1) << g_log.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(
        g_log[0].startsWith(QStringLiteral("[core] ")) && g_log[0].contains(QStringLiteral("USB features are off")))
        << g_log[0].toStdString();
    g_log.clear();

    // A file in the bundled place that is no library, and none to be found by name.
    QFile junk(dir.filePath(QStringLiteral("lib/libtavelo_transfer_core.so")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a library");
    junk.close();
    // This load has to log twice: once for the bundled file that exists but cannot be opened as a
    // library, then once for the failed lookup by name. The first load logs a single line because
    // there is no bundled file to try.
    const bool loaded = core_library::loadNativeCore(dir.filePath(QStringLiteral("bin/tavelo-transfer")));
    qInstallMessageHandler(previous);

    EXPECT_FALSE(loaded);
    EXPECT_FALSE(TaveloCore::instance().isInitialized());
    ASSERT_EQ(g_log.size(), 2) << g_log.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(g_log[0].startsWith(QStringLiteral("[core] could not open ") + junk.fileName() + QStringLiteral(": ")));
    EXPECT_TRUE(g_log[1].startsWith(QStringLiteral("[core] "))) << g_log[1].toStdString();
}

TEST(MissingCore, EveryCallFailsAtOnceWithTheStateError)
{
    // The argument values play no part here, since the missing core is what makes the calls throw.
    const QString k = QStringLiteral("k");
    EXPECT_THROW(FileHasher::open(QStringLiteral("/etc/hostname")), StateError);
    EXPECT_THROW(api_net::lanInterfaces(), StateError);
    EXPECT_THROW(lan::nativeLanInterfaces(), StateError);
    EXPECT_THROW(lan::nativeCoreHashers().open(QStringLiteral("/etc/hostname")), StateError);
    // The ADB calls are made without runTask, so the StateError has to come out of the call itself
    // and not out of a task that is awaited later.
    EXPECT_THROW(api_adb::adbListDevices(k), StateError);
    EXPECT_THROW(api_adb::adbShell(k, k, k), StateError);
    EXPECT_THROW(api_adb::adbReadHead(k, k, k, 1), StateError);
    EXPECT_THROW(api_adb::adbPushFile(k, k, k, k), StateError);
    EXPECT_THROW(api_adb::adbPullStream(k, k, k), StateError);
    EXPECT_THROW(api_adb::adbDisconnectAll(), StateError);
    // The throw itself is already checked above, so this block looks at the text alone and needs
    // no failure branch for a call that returns.
    try {
        api_net::lanInterfaces();
    } catch (const StateError& e) {
        EXPECT_TRUE(e.displayText().startsWith(QStringLiteral("Bad state: ")));
    }
}

TEST(MissingCore, TheEngineHashesInProcess)
{
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("f")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("content");
    // QFile buffers its writes, so the file is closed before hashing to get all the bytes onto the
    // disk.
    file.close();
    // The callback reports how many bytes were hashed since its last call, so the test adds the
    // values up. "content" has 7 bytes, and the sum is 7 however the file is cut into blocks.
    qint64 hashed = 0;
    EXPECT_EQ(test::runTask(lan::ProtocolSecurity::hashFile(file.fileName(), [&](qint64 n) { hashed += n; })),
        sha256Hex("content"));
    EXPECT_EQ(hashed, 7);
}

} // namespace
} // namespace tavelo::bridge
