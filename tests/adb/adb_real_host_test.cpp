// Debian's adb program, as a black-box host, against our device simulator: it connects, is asked to
// authenticate, offers its key, and lists the device once the simulated user allowed it.
#include "adb_device_simulator.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>

namespace tavelo::adb {
namespace {

using test::AdbDeviceSimulator;

class RealAdbHost : public ::testing::Test {
protected:
    void SetUp() override
    {
        _adb = QStandardPaths::findExecutable(QStringLiteral("adb"));
        if (_adb.isEmpty())
            GTEST_SKIP() << "the adb program is not installed";
        // A server port of our own, so that no other adb server is touched.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        _serverPort = probe.serverPort();
    }
    void TearDown() override
    {
        if (!_adb.isEmpty())
            run({QStringLiteral("kill-server")});
    }

    QString run(const QStringList& args, int* exitCode = nullptr)
    {
        QProcess p;
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), _home.path()); // adb keeps its key in $HOME/.android
        env.insert(QStringLiteral("ANDROID_ADB_SERVER_PORT"), QString::number(_serverPort));
        p.setProcessEnvironment(env);
        p.start(_adb, args);
        p.waitForFinished(60000);
        if (exitCode)
            *exitCode = p.exitCode();
        return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
    }

    // The state adb lists for the device, once the server has finished its handshake.
    QString stateOf(const QString& serial, const QString& until)
    {
        QString state;
        for (int attempt = 0; attempt < 200; ++attempt) {
            const QString out = run({QStringLiteral("devices")});
            for (const QString& line : out.split(QLatin1Char('\n'))) {
                if (line.startsWith(serial + QLatin1Char('\t')))
                    state = line.section(QLatin1Char('\t'), 1).trimmed();
            }
            if (state == until)
                break;
            QThread::msleep(50); // polling an outside program, not a time-out of ours
        }
        return state;
    }

    QString _adb;
    QTemporaryDir _home;
    quint16 _serverPort = 0;
};

TEST_F(RealAdbHost, AuthenticatesAndListsTheSimulator)
{
    AdbDeviceSimulator sim({.unknownKey = AdbDeviceSimulator::UnknownKey::allow});
    const QString serial = QStringLiteral("127.0.0.1:%1").arg(sim.port());
    // The key is new to the device: the host either reports that it waits for the user, as it does with a
    // phone, or (when the simulated user allows before adb looks again) that it is connected.
    const QString first = run({QStringLiteral("connect"), serial});
    EXPECT_TRUE(first.contains(QStringLiteral("failed to authenticate to ") + serial)
        || first.contains(QStringLiteral("connected to ") + serial))
        << first.toStdString();
    EXPECT_EQ(stateOf(serial, QStringLiteral("device")), QStringLiteral("device"));
    const auto c = sim.counters();
    EXPECT_GE(c.signaturesReceived, 1); // its signature was not known yet,
    EXPECT_EQ(c.publicKeysReceived, 1); // so it offered its key, which the simulated user allowed
    EXPECT_EQ(sim.trustedKeyCount(), 1u);

    // Connecting again: the stored key now accepts the signature at once.
    run({QStringLiteral("disconnect"), serial});
    const QString again = run({QStringLiteral("connect"), serial});
    EXPECT_TRUE(again.contains(QStringLiteral("connected to ") + serial)) << again.toStdString();
    EXPECT_EQ(stateOf(serial, QStringLiteral("device")), QStringLiteral("device"));
    EXPECT_EQ(sim.counters().publicKeysReceived, 1);
}

TEST_F(RealAdbHost, ShellPushAndPull)
{
    QTemporaryDir storage, local;
    AdbDeviceSimulator sim(
        {.unknownKey = AdbDeviceSimulator::UnknownKey::allow, .storage = storage.path().toStdString()});
    const QString serial = QStringLiteral("127.0.0.1:%1").arg(sim.port());
    run({QStringLiteral("connect"), serial});
    ASSERT_EQ(stateOf(serial, QStringLiteral("device")), QStringLiteral("device"));

    int exitCode = -1;
    const QString out
        = run({QStringLiteral("-s"), serial, QStringLiteral("shell"), QStringLiteral("echo hi; exit 3")}, &exitCode);
    EXPECT_EQ(out, QStringLiteral("hi\n"));
    EXPECT_EQ(exitCode, 3);

    QByteArray content(3 << 20, '\0');
    for (qsizetype i = 0; i < content.size(); ++i)
        content[i] = static_cast<char>(i * 7);
    QFile up(local.filePath(QStringLiteral("up")));
    ASSERT_TRUE(up.open(QIODevice::WriteOnly));
    up.write(content);
    up.close();
    run({QStringLiteral("-s"), serial, QStringLiteral("push"), up.fileName(), QStringLiteral("/sdcard/up")}, &exitCode);
    EXPECT_EQ(exitCode, 0);
    QFile stored(storage.filePath(QStringLiteral("sdcard/up")));
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_EQ(stored.readAll(), content);

    const QString down = local.filePath(QStringLiteral("down"));
    run({QStringLiteral("-s"), serial, QStringLiteral("pull"), QStringLiteral("/sdcard/up"), down}, &exitCode);
    EXPECT_EQ(exitCode, 0);
    QFile pulled(down);
    ASSERT_TRUE(pulled.open(QIODevice::ReadOnly));
    EXPECT_EQ(pulled.readAll(), content);
}

TEST_F(RealAdbHost, ARefusedKeyLeavesTheDeviceUnauthorized)
{
    AdbDeviceSimulator sim({.unknownKey = AdbDeviceSimulator::UnknownKey::refuse});
    const QString serial = QStringLiteral("127.0.0.1:%1").arg(sim.port());
    run({QStringLiteral("connect"), serial});
    EXPECT_EQ(stateOf(serial, QStringLiteral("unauthorized")), QStringLiteral("unauthorized"));
    EXPECT_TRUE(sim.waitFor([](const auto& c) { return c.publicKeysReceived == 1; }));
}

} // namespace
} // namespace tavelo::adb
