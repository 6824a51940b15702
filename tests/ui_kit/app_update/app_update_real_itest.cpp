// The updater with real programs: a download from openssl s_server -WWW (HTTP/1.0, no Content-Length) checked
// against sha256sum, and showing a saved file through a stand-in file manager on a private message bus or, without
// one, through a stand-in gio.
#include "app_update/services/app_update_service.h"
#include "app_update/services/file_revealer.h"
#include "platform/file_manager.h"

#include "https_test_server.h"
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

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

InstallContext debianContext()
{
    InstallContext context = InstallContext::current();
    context.environment.clear();
    context.fileExists = [](const QString&) { return false; };
    return context;
}

class RealServerDownloadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        tls = test::TestTlsFiles::make();
        ASSERT_TRUE(tls.ok());
        writeFile(served.filePath("cert.pem"), tls.certificatePem);
        writeFile(served.filePath("key.pem"), tls.keyPem);
        payload = QByteArray(3 * 1024 * 1024 + 17, Qt::Uninitialized);
        QRandomGenerator generator(2047);
        for (char& c : payload)
            c = char(generator.bounded(256));
        writeFile(served.filePath("x.deb"), payload);

        QProcess sha;
        sha.setWorkingDirectory(served.path());
        sha.start(QStringLiteral("sha256sum"), {QStringLiteral("x.deb")});
        ASSERT_TRUE(sha.waitForFinished(kStartMs));
        digest = QString::fromLatin1(sha.readAllStandardOutput().split(' ').first());
        ASSERT_EQ(digest.size(), 64);

        server.setWorkingDirectory(served.path());
        server.setProcessChannelMode(QProcess::MergedChannels);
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
        options.extraCaCertificates = {QSslCertificate(tls.caPem, QSsl::Pem)};
        options.installContextSource = [] { return debianContext(); };
        options.inactivityLimit = limit;
        return std::make_unique<AppUpdateService>(
            QStringLiteral("https://127.0.0.1:%1").arg(port), UpdateLogger(), options);
    }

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
    EXPECT_TRUE(QDir(other.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
}

TEST_F(RealServerDownloadTest, AnUnverifiedBodyWithoutLengthIsNotSavedWhenTheServerHoldsTheConnection)
{
    auto service = makeService(std::chrono::milliseconds(300));
    try {
        runTask(service->downloadInstaller(info(QString(), payload.size() + 100), target.path(), {}));
        ADD_FAILURE() << "an unverified body was saved";
    } catch (const AppUpdateException& e) {
        EXPECT_EQ(e.code(), "NETWORK_ERROR");
    }
    EXPECT_TRUE(QDir(target.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
}

// A private message bus; with `withFileManager` a python3-dbusmock stand-in for org.freedesktop.FileManager1 that
// logs each call.
class FileRevealerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        daemon.start(QStringLiteral("dbus-daemon"), {"--session", "--nofork", "--print-address=1"});
        if (!daemon.waitForStarted(kStartMs) || !daemon.waitForReadyRead(kStartMs))
            GTEST_SKIP() << "dbus-daemon is not available";
        address = QString::fromUtf8(daemon.readLine()).trimmed();
        ASSERT_TRUE(scratch.isValid());
        file = QDir(scratch.path()).filePath(QStringLiteral("new folder/Tävelo ü 2.0.deb"));
        ASSERT_TRUE(QDir(scratch.path()).mkpath(QStringLiteral("new folder")));
        writeFile(file, "installer");
        // The stand-in gio records its arguments, one a line; GIO_EXIT sets its exit code.
        const QString gio = QDir(scratch.path()).filePath(QStringLiteral("bin/gio"));
        QDir(scratch.path()).mkpath(QStringLiteral("bin"));
        writeFile(gio, "#!/bin/sh\nprintf '%s\\n' \"$@\" >> \"$GIO_RECORD\"\nexit \"${GIO_EXIT:-0}\"\n");
        QFile::setPermissions(gio, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        savedPath = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(QDir(scratch.path()).filePath(QStringLiteral("bin"))) + ":" + savedPath);
        qputenv("GIO_RECORD", QFile::encodeName(gioRecord()));
    }

    void TearDown() override
    {
        qputenv("PATH", savedPath);
        qunsetenv("GIO_RECORD");
        qunsetenv("GIO_EXIT");
        if (mock.state() != QProcess::NotRunning) {
            mock.kill();
            mock.waitForFinished();
        }
        daemon.kill();
        daemon.waitForFinished();
    }

    QString gioRecord() const { return QDir(scratch.path()).filePath(QStringLiteral("gio-record")); }
    QString mockLog() const { return QDir(scratch.path()).filePath(QStringLiteral("mock.log")); }

    void startFileManager()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
        mock.setProcessEnvironment(env);
        mock.setProcessChannelMode(QProcess::ForwardedChannels);
        mock.start(QStringLiteral("/usr/bin/python3"),
            {"-m", "dbusmock", "--session", "-l", mockLog(), "org.freedesktop.FileManager1",
                "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1"});
        ASSERT_TRUE(mock.waitForStarted(kStartMs));
        QDBusConnection bus = QDBusConnection::connectToBus(address, QStringLiteral("revealer-test"));
        ASSERT_TRUE(pumpUntil(
            [&] {
                return bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.FileManager1")).value()
                    || mock.state() == QProcess::NotRunning;
            },
            kStartMs));
        ASSERT_EQ(mock.state(), QProcess::Running) << "python3-dbusmock is not available";
        QDBusMessage add = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
            QStringLiteral("/org/freedesktop/FileManager1"), QStringLiteral("org.freedesktop.DBus.Mock"),
            QStringLiteral("AddMethod"));
        add << QStringLiteral("org.freedesktop.FileManager1") << QStringLiteral("ShowItems") << QStringLiteral("ass")
            << QString() << QString();
        const QDBusMessage reply = bus.call(add);
        ASSERT_NE(reply.type(), QDBusMessage::ErrorMessage) << reply.errorMessage().toStdString();
        QDBusConnection::disconnectFromBus(QStringLiteral("revealer-test"));
    }

    FileRevealer revealer(DesktopFileManagerOptions options = {})
    {
        options.busAddress = address;
        return FileRevealer([this](const QString& level, const QString& message,
                                const QString& tag) { logs << level + " " + tag + ": " + message; },
            std::make_shared<DesktopFileManager>(options));
    }

    QProcess daemon;
    QProcess mock;
    QString address;
    QTemporaryDir scratch;
    QString file;
    QByteArray savedPath;
    QStringList logs;
};

TEST_F(FileRevealerTest, AsksTheFileManagerOnTheBus)
{
    startFileManager();
    EXPECT_TRUE(runTask(revealer().showInFolder(file)));
    const QString expectedUri = QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded);
    EXPECT_TRUE(expectedUri.contains("%C3%A4") && expectedUri.contains("%20"));
    ASSERT_TRUE(pumpUntil([&] { return readAll(mockLog()).contains("ShowItems"); }, kStartMs));
    EXPECT_TRUE(readAll(mockLog()).contains(QByteArray("ShowItems [\"") + expectedUri.toLatin1() + "\"] \"\""))
        << readAll(mockLog()).constData();
    EXPECT_FALSE(QFile::exists(gioRecord())) << "gio is not run when the file manager answers";
    EXPECT_TRUE(logs.isEmpty());
}

TEST_F(FileRevealerTest, WithoutAFileManagerOpensTheFolderWithGio)
{
    EXPECT_TRUE(runTask(revealer().showInFolder(file)));
    const QByteArray folderUri = QUrl::fromLocalFile(QFileInfo(file).absolutePath()).toEncoded();
    EXPECT_EQ(readAll(gioRecord()), "open\n" + folderUri + "\n");

    qputenv("GIO_EXIT", "2");
    EXPECT_FALSE(runTask(revealer().showInFolder(file))) << "a failing opener shows nothing";
    EXPECT_TRUE(logs.isEmpty());

    EXPECT_FALSE(runTask(revealer({.gioProgram = QStringLiteral("/nonexistent/gio")}).showInFolder(file)));
    ASSERT_EQ(logs.size(), 1);
    EXPECT_TRUE(logs[0].startsWith("error Update: Could not show " + file + ": ")) << logs[0].toStdString();

    logs.clear();
    QFile::remove(gioRecord());
    EXPECT_FALSE(runTask(revealer().showInFolder(file + ".missing")));
    EXPECT_EQ(logs, QStringList{"error Update: File not found: " + file + ".missing"});
    EXPECT_EQ(runTask(DesktopFileManager({.busAddress = address}).revealInFileManager(QString())).value(), false);
    EXPECT_FALSE(QFile::exists(gioRecord())) << "nothing starts for a missing file or an empty path";
}

} // namespace
} // namespace tavelo::kit
