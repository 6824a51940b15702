/*
 * Gives each test its own bus daemon, scratch folder and changed environment, so that its bus
 * calls and opener runs are caught and can be read back. The address read from the daemon's output
 * goes into the mock's environment and into the short-lived connections that check whether the
 * mock is up. SetUp must come before either start method, because both need that address. Both run
 * their mock in the one `mock` process, so a test uses one or the other.
 */
#pragma once

// A private message bus and a stand-in opener, for tests of the file manager layer.
//
// SetUp starts a dbus-daemon of its own (address in `address`) and puts stand-ins for "gio" and "xdg-open" first on
// PATH that record their arguments (gio's without its leading "open"), one a line, in openerRecord() (OPENER_EXIT
// sets their exit code, GIO_EXIT gio's alone). startFileManager() adds a
// python3-dbusmock stand-in for org.freedesktop.FileManager1 whose ShowItems calls are logged in mockLog();
// startNotificationDaemon() a notification server instead.
// Pass `address` as DesktopFileManagerOptions::busAddress.

#include "run_task.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace tavelo::test {

// GoogleTest makes a new fixture object for each test, but PATH and the opener variables belong to
// the whole process, which is why TearDown has to undo them.
class DesktopBusFixture : public ::testing::Test {
protected:
    static constexpr int kStartMs = 10'000; // an upper bound for a local program to start; waits end at the event

    // A failed ASSERT returns from this helper alone: the test is marked failed, yet the caller
    // goes on. The file is closed when `file` goes out of scope, so the bytes are written out
    // before a script is run.
    static void writeFile(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // A file that can't be opened reads as empty, so a record nobody has written yet looks the
    // same as an empty one.
    static QByteArray readAll(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    void SetUp() override
    {
        // --nofork keeps the daemon as this QProcess's own child, so that killing it in TearDown
        // reaches it; --print-address=1 writes the address to standard output.
        daemon.start(QStringLiteral("dbus-daemon"), {"--session", "--nofork", "--print-address=1"});
        if (!daemon.waitForStarted(kStartMs) || !daemon.waitForReadyRead(kStartMs))
            GTEST_SKIP() << "dbus-daemon is not available";
        // The line ends in a newline, which must not become part of the address.
        address = QString::fromUtf8(daemon.readLine()).trimmed();
        ASSERT_TRUE(scratch.isValid());
        const QString opener = QDir(scratch.path()).filePath(QStringLiteral("bin/xdg-open"));
        QDir(scratch.path()).mkpath(QStringLiteral("bin"));
        // Appends, so several runs in one test pile up in order; a run with the arguments "a b"
        // and "c" adds two lines, since each argument is quoted whole.
        writeFile(opener, "#!/bin/sh\nprintf '%s\\n' \"$@\" >> \"$OPENER_RECORD\"\nexit \"${OPENER_EXIT:-0}\"\n");
        QFile::setPermissions(opener, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QString gio = QDir(scratch.path()).filePath(QStringLiteral("bin/gio"));
        // Any subcommand but "open" exits with 9 and records nothing. The exit code is GIO_EXIT,
        // else OPENER_EXIT, else 0: with only GIO_EXIT=4 set, gio fails while xdg-open still
        // succeeds.
        writeFile(gio,
            "#!/bin/sh\n[ \"$1\" = open ] || exit 9\nshift\nprintf '%s\\n' \"$@\" >> \"$OPENER_RECORD\"\n"
            "exit \"${GIO_EXIT:-${OPENER_EXIT:-0}}\"\n");
        QFile::setPermissions(gio, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        savedPath = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(QDir(scratch.path()).filePath(QStringLiteral("bin"))) + ":" + savedPath);
        qputenv("OPENER_RECORD", QFile::encodeName(openerRecord()));
    }

    void TearDown() override
    {
        qputenv("PATH", savedPath);
        // Without these, an exit code chosen by one test would carry over to the next one in the
        // same process.
        qunsetenv("OPENER_RECORD");
        qunsetenv("OPENER_EXIT");
        qunsetenv("GIO_EXIT");
        if (mock.state() != QProcess::NotRunning) {
            mock.kill();
            mock.waitForFinished();
        }
        if (daemon.state() != QProcess::NotRunning) {
            daemon.kill();
            daemon.waitForFinished();
        }
    }

    QString openerRecord() const { return QDir(scratch.path()).filePath(QStringLiteral("opener-record")); }
    QString mockLog() const { return QDir(scratch.path()).filePath(QStringLiteral("mock.log")); }

    void startFileManager()
    {
        // The address is set in the mock's environment alone; the test process keeps its own
        // session bus.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
        mock.setProcessEnvironment(env);
        mock.setProcessChannelMode(QProcess::ForwardedChannels);
        mock.start(QStringLiteral("/usr/bin/python3"),
            {"-m", "dbusmock", "--session", "-l", mockLog(), "org.freedesktop.FileManager1",
                "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1"});
        ASSERT_TRUE(mock.waitForStarted(kStartMs));
        QDBusConnection bus = QDBusConnection::connectToBus(address, QStringLiteral("file-manager-test"));
        // Also stops when the mock exits early, for instance because the Python module is missing,
        // instead of waiting out the full limit; the check after it tells the two cases apart.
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
        // "ass" is an array of strings followed by one string: the URIs to show and the startup
        // ID. The mock has no ShowItems until this call adds it.
        add << QStringLiteral("org.freedesktop.FileManager1") << QStringLiteral("ShowItems") << QStringLiteral("ass")
            << QString() << QString();
        // Blocks until the mock replies, so ShowItems exists by the time this method returns.
        const QDBusMessage reply = bus.call(add);
        ASSERT_NE(reply.type(), QDBusMessage::ErrorMessage) << reply.errorMessage().toStdString();
        // connectToBus hands back an existing connection of the same name, so the name has to be
        // freed or the next test would talk to this test's daemon.
        QDBusConnection::disconnectFromBus(QStringLiteral("file-manager-test"));
    }

    // A python3-dbusmock notification server (org.freedesktop.Notifications); its calls are logged in mockLog().
    void startNotificationDaemon()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
        mock.setProcessEnvironment(env);
        mock.setProcessChannelMode(QProcess::ForwardedChannels);
        // The template brings its own bus name, object path and methods, so no AddMethod call is
        // needed here.
        mock.start(QStringLiteral("/usr/bin/python3"),
            {"-m", "dbusmock", "--template", "notification_daemon", "-l", mockLog()});
        ASSERT_TRUE(mock.waitForStarted(kStartMs));
        QDBusConnection bus = QDBusConnection::connectToBus(address, QStringLiteral("notification-test"));
        ASSERT_TRUE(pumpUntil(
            [&] {
                return bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.Notifications")).value()
                    || mock.state() == QProcess::NotRunning;
            },
            kStartMs));
        QDBusConnection::disconnectFromBus(QStringLiteral("notification-test"));
        ASSERT_EQ(mock.state(), QProcess::Running) << "python3-dbusmock is not available";
    }

    QProcess daemon;
    QProcess mock;
    QString address;
    QTemporaryDir scratch;
    QByteArray savedPath;
};

} // namespace tavelo::test
