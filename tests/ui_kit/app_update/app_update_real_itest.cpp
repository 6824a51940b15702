// The updater with real programs: a download from openssl s_server -WWW (HTTP/1.0, no Content-Length) checked
// against sha256sum, and showing a saved file through a stand-in file manager on a private message bus or, without
// one, through a stand-in opener (xdg-open); the update notification through a stand-in notification server.
#include "app_update/services/app_update_service.h"
#include "app_update/services/file_revealer.h"
#include "app_update/services/update_notification_service.h"
#include "platform/desktop_notifications.h"
#include "platform/file_manager.h"

#include "desktop_bus_fixture.h"
#include "https_test_server.h"
#include "memory_preference_store.h"
#include "run_task.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>

#include <iostream>

namespace tavelo::kit {
namespace {

using test::pumpUntil;
using test::runTask;

constexpr int kStartMs = 10'000; // an upper bound for a local program to start; the waits end at the event

// Returns void because ASSERT_TRUE leaves the function with a plain return; a failed open
// therefore ends only this helper, not its caller. The QFile destructor flushes and closes, so
// another program can read the complete file as soon as this returns.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A file that is missing or cannot be opened reads as empty, so a wait can poll a log that another
// process has not created yet.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Starts from the running program's context, then empties the environment and answers false for
// every file lookup, so neither the machine's variables nor its files reach the service through
// these two fields.
InstallContext debianContext()
{
    InstallContext context = InstallContext::current();
    context.environment.clear();
    context.fileExists = [](const QString&) { return false; };
    return context;
}

// Each test gets its own server process, port and directories. SetUp must finish before
// makeService() or info() is used, since both build their URLs from the port it reads.
class RealServerDownloadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        tls = test::TestTlsFiles::make();
        ASSERT_TRUE(tls.ok());
        writeFile(served.filePath("cert.pem"), tls.certificatePem);
        writeFile(served.filePath("key.pem"), tls.keyPem);
        // 3 MiB plus 17 bytes is 3,145,745 bytes, so the body does not end on a round block
        // boundary. The buffer starts uninitialised because the loop below writes every byte.
        payload = QByteArray(3 * 1024 * 1024 + 17, Qt::Uninitialized);
        // The fixed seed produces the same payload on every run, so a failure can be repeated.
        QRandomGenerator generator(2047);
        for (char& c : payload)
            c = char(generator.bounded(256));
        writeFile(served.filePath("x.deb"), payload);

        // The digest comes from a separate program, so the updater's hashing is not checked
        // against itself. sha256sum prints the digest, spaces and the file name; the part before
        // the first space must be 64 hex digits, that is 32 bytes.
        QProcess sha;
        sha.setWorkingDirectory(served.path());
        sha.start(QStringLiteral("sha256sum"), {QStringLiteral("x.deb")});
        ASSERT_TRUE(sha.waitForFinished(kStartMs));
        digest = QString::fromLatin1(sha.readAllStandardOutput().split(' ').first());
        ASSERT_EQ(digest.size(), 64);

        // Set before the start because -WWW serves paths relative to the working directory, and
        // cert.pem and key.pem are given as relative names too.
        server.setWorkingDirectory(served.path());
        server.setProcessChannelMode(QProcess::MergedChannels);
        // Port 0 lets the system pick a free port, so parallel runs do not collide; the real
        // number has to be read from the server's output.
        server.start(QStringLiteral("openssl"),
            {"s_server", "-accept", "127.0.0.1:0", "-WWW", "-cert", "cert.pem", "-key", "key.pem"});
        QByteArray output;
        static const QRegularExpression accept(QStringLiteral("ACCEPT [^\\n]*:(\\d+)"));
        QRegularExpressionMatch match;
        ASSERT_TRUE(pumpUntil(
            [&] {
                output += server.readAll();
                match = accept.match(QString::fromLatin1(output));
                return match.hasMatch() || server.state() == QProcess::NotRunning;
            },
            kStartMs));
        ASSERT_TRUE(match.hasMatch()) << output.constData();
        port = match.captured(1).toInt();
    }

    // Also runs when SetUp stopped at a fatal assertion. The server does not end by itself, so it
    // is killed, and waiting for its exit lets the QProcess and the served directory be destroyed
    // with no process left using them.
    void TearDown() override
    {
        if (HasFailure())
            std::cerr << "openssl s_server: " << server.readAll().constData() << std::endl;
        server.kill();
        server.waitForFinished();
    }

    std::unique_ptr<AppUpdateService> makeService(std::chrono::milliseconds limit = kUpdateInactivityLimit)
    {
        AppUpdateServiceOptions options;
        // The test authority is added here so that the local server's certificate can be verified
        // instead of switching verification off.
        options.extraCaCertificates = {QSslCertificate(tls.caPem, QSsl::Pem)};
        options.installContextSource = [] { return debianContext(); };
        options.inactivityLimit = limit;
        return std::make_unique<AppUpdateService>(
            QStringLiteral("https://127.0.0.1:%1").arg(port), UpdateLogger(), options);
    }

    // Checksum and size are parameters so that a test can declare values that do not fit the
    // served body; an empty checksum stands for none declared.
    DownloadInfo info(QString checksum, qint64 fileSize)
    {
        DownloadInfo d;
        d.platform = QStringLiteral("linux_deb");
        d.url = QStringLiteral("https://127.0.0.1:%1/x.deb").arg(port);
        d.filename = QStringLiteral("x.deb");
        d.fileSize = fileSize;
        d.checksum = std::move(checksum);
        return d;
    }

    test::TestTlsFiles tls;
    QTemporaryDir served;
    QTemporaryDir target;
    QProcess server;
    int port = 0;
    QByteArray payload;
    QString digest;
};

// The server sends no length and ends the body with a TLS close alert, then waits for the client to close.
TEST_F(RealServerDownloadTest, SavesAndVerifiesABodyWithoutDeclaredLength)
{
    auto service = makeService();
    std::vector<double> fractions;
    const QString saved = runTask(service->downloadInstaller(
        info(digest, payload.size()), target.path(), [&](double fraction, qint64, qint64 expected) {
            // The server sends no length, so the total reported here can only come from the
            // declared size in DownloadInfo.
            fractions.push_back(fraction);
            EXPECT_EQ(expected, payload.size());
        }));
    EXPECT_EQ(saved, QDir(target.path()).filePath("x.deb"));
    EXPECT_EQ(readAll(saved), payload);
    ASSERT_FALSE(fractions.empty());
    EXPECT_DOUBLE_EQ(fractions.back(), 1.0);

    // A size below the body's: the digest tells the truncated file apart.
    QTemporaryDir other;
    try {
        runTask(service->downloadInstaller(info(digest, payload.size() / 2), other.path(), {}));
        ADD_FAILURE() << "a truncated file was saved";
    } catch (const AppUpdateException& e) {
        EXPECT_EQ(e.code(), "CHECKSUM_FAILED");
    }
    // Hidden entries are listed too, so a leftover partial file with a dot name would also fail
    // the test.
    EXPECT_TRUE(QDir(other.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
}

TEST_F(RealServerDownloadTest, AnUnverifiedBodyWithoutLengthIsNotSavedWhenTheServerHoldsTheConnection)
{
    auto service = makeService(std::chrono::milliseconds(300));
    try {
        // The declared size is 3,145,845 bytes but only 3,145,745 arrive, and there is no checksum
        // to settle the matter. The server keeps the connection open, so the 300 ms inactivity
        // limit keeps the wait short.
        runTask(service->downloadInstaller(info(QString(), payload.size() + 100), target.path(), {}));
        ADD_FAILURE() << "an unverified body was saved";
    } catch (const AppUpdateException& e) {
        EXPECT_EQ(e.code(), "NETWORK_ERROR");
    }
    EXPECT_TRUE(QDir(target.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
}

// A private message bus, a stand-in opener and, after startFileManager(), a stand-in file manager on it.
class FileRevealerTest : public test::DesktopBusFixture {
protected:
    void SetUp() override
    {
        test::DesktopBusFixture::SetUp();
        // A skip or fatal failure in the base SetUp only returns from that function, so it has to
        // be checked here before its bus and scratch directory are used.
        if (IsSkipped() || HasFatalFailure())
            return;
        // The space and the non-ASCII letters force percent-encoding: the space becomes %20 and
        // "ä" becomes its two UTF-8 bytes, %C3%A4.
        file = QDir(scratch.path()).filePath(QStringLiteral("new folder/Tävelo ü 2.0.deb"));
        ASSERT_TRUE(QDir(scratch.path()).mkpath(QStringLiteral("new folder")));
        writeFile(file, "installer");
    }

    // The bus address is always overwritten, so the tests talk to the private bus whatever options
    // they pass. The log callback captures this, so the revealer must not outlive the fixture.
    FileRevealer revealer(DesktopFileManagerOptions options = {})
    {
        options.busAddress = address;
        return FileRevealer([this](const QString& level, const QString& message,
                                const QString& tag) { logs << level + " " + tag + ": " + message; },
            std::make_shared<DesktopFileManager>(options));
    }

    QString file;
    QStringList logs;
};

TEST_F(FileRevealerTest, AsksTheFileManagerOnTheBus)
{
    startFileManager();
    EXPECT_TRUE(runTask(revealer().showInFolder(file)));
    const QString expectedUri = QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded);
    EXPECT_TRUE(expectedUri.contains("%C3%A4") && expectedUri.contains("%20"));
    // The log is written by another process, so it is polled rather than read once after the call
    // returns.
    ASSERT_TRUE(pumpUntil([&] { return readAll(mockLog()).contains("ShowItems"); }, kStartMs));
    EXPECT_TRUE(readAll(mockLog()).contains(QByteArray("ShowItems [\"") + expectedUri.toLatin1() + "\"] \"\""))
        << readAll(mockLog()).constData();
    EXPECT_FALSE(QFile::exists(openerRecord())) << "the opener is not run when the file manager answers";
    EXPECT_TRUE(logs.isEmpty());
}

TEST_F(FileRevealerTest, WithoutAFileManagerOpensTheFolderWithTheOpener)
{
    EXPECT_TRUE(runTask(revealer().showInFolder(file)));
    // The opener gets the folder's URI, not the file's. Comparing the whole record also shows that
    // it ran exactly once.
    const QByteArray folderUri = QUrl::fromLocalFile(QFileInfo(file).absolutePath()).toEncoded();
    EXPECT_EQ(readAll(openerRecord()), folderUri + "\n");

    // The opener inherits this variable as a child process. It stays set, which does not disturb
    // the later cases: one names a different opener and the others start none.
    qputenv("OPENER_EXIT", "2");
    EXPECT_FALSE(runTask(revealer().showInFolder(file))) << "a failing opener shows nothing";
    EXPECT_TRUE(logs.isEmpty());

    // An opener that cannot be started is logged as an error, unlike the one above that ran and
    // returned a failing exit code.
    EXPECT_FALSE(runTask(revealer({.openers = {{QStringLiteral("/nonexistent/xdg-open")}}}).showInFolder(file)));
    ASSERT_EQ(logs.size(), 1);
    EXPECT_TRUE(logs[0].startsWith("error Update: Could not show " + file + ": ")) << logs[0].toStdString();

    logs.clear();
    // The first case left a record, so it is removed; otherwise the final check could not show
    // that nothing was started.
    QFile::remove(openerRecord());
    EXPECT_FALSE(runTask(revealer().showInFolder(file + ".missing")));
    EXPECT_EQ(logs, QStringList{"error Update: File not found: " + file + ".missing"});
    EXPECT_EQ(runTask(DesktopFileManager({.busAddress = address}).revealInFileManager(QString())).value(), false);
    EXPECT_FALSE(QFile::exists(openerRecord())) << "nothing starts for a missing file or an empty path";
}

// The update notification through a real notification server interface (python3-dbusmock's daemon).
class UpdateNotificationBusTest : public test::DesktopBusFixture { };

TEST_F(UpdateNotificationBusTest, OneNotifyPerVersionAndTheDefaultActionRunsTheTapAction)
{
    if (IsSkipped())
        return;
    startNotificationDaemon();
    // The connection goes to the fixture's private bus by address, so the desktop's own
    // notification server is never involved.
    QDBusConnection bus = QDBusConnection::connectToBus(address, QStringLiteral("update-notification"));
    auto notifications = std::make_shared<FreedesktopNotifications>(bus);
    auto store = std::make_shared<test::MemoryPreferenceStore>();
    UpdateNotificationService service(notifications, store);
    int taps = 0;
    runTask(service.initialize([&] { ++taps; }));
    runTask(service.notifyUpdateAvailable(QStringLiteral("Update available"),
        QStringLiteral("Tavelo Transfer 2.0.0 is available."), QStringLiteral("2.0.0")));
    // The same version a second time: the stored version, checked below, must keep this call from
    // sending another Notify.
    runTask(service.notifyUpdateAvailable(QStringLiteral("Update available"),
        QStringLiteral("Tavelo Transfer 2.0.0 is available."), QStringLiteral("2.0.0")));
    ASSERT_TRUE(pumpUntil([&] { return readAll(mockLog()).contains("Notify"); }, kStartMs));
    const QByteArray log = readAll(mockLog());
    EXPECT_EQ(log.count("Notify"), 1) << log.constData();
    EXPECT_TRUE(log.contains("\"Update available\" \"Tavelo Transfer 2.0.0 is available.\"")) << log.constData();
    EXPECT_EQ(store->getString(QStringLiteral("tavelo_update_last_notified_version")), "2.0.0");

    // Asks the mock daemon to emit ActionInvoked as if the user had clicked. The signature "us" is
    // an unsigned id and a string, matched by 1u and "default"; 1 is the id of the single
    // notification sent above.
    QDBusMessage invoke = QDBusMessage::createMethodCall(FreedesktopNotifications::kService,
        FreedesktopNotifications::kPath, QStringLiteral("org.freedesktop.DBus.Mock"), QStringLiteral("EmitSignal"));
    invoke << FreedesktopNotifications::kInterface << QStringLiteral("ActionInvoked") << QStringLiteral("us")
           << QVariant::fromValue(QVariantList{1u, QStringLiteral("default")});
    ASSERT_EQ(bus.call(invoke).type(), QDBusMessage::ReplyMessage);
    // The reply only confirms the mock's call; the signal reaches the tap action through the event
    // loop, which therefore has to be pumped.
    EXPECT_TRUE(pumpUntil([&] { return taps == 1; }, kStartMs));
    notifications.reset();
    // Qt keeps connections by name for the whole process, so the name is released; a later
    // connectToBus with it would otherwise return this connection instead of opening a new one.
    QDBusConnection::disconnectFromBus(QStringLiteral("update-notification"));
}

} // namespace
} // namespace tavelo::kit
