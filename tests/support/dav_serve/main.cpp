// tavelo-dav-serve: the phone's WebDAV drive over a folder of this machine, for real WebDAV clients in tests and
// benchmarks.
//
//   tavelo-dav-serve --local <folder> [--name <volume>]
//   tavelo-dav-serve --sim <folder> [--name <volume>] [--cut-pull-after <bytes>]
//
// --local serves the folder directly (LocalDirFileSystem); --sim serves it through AdbFs, the ADB client and the
// native core (linked in) talking to our device simulator, as a phone would be served. --cut-pull-after makes the
// simulated phone drop its connection once pulls have sent that many bytes (a cable pulled mid-file).
// Prints "url=<mount URL>", "user=<user>" and "password=<password>" (one per line) once listening, then serves until
// SIGINT or SIGTERM.
#include "adb_device_simulator.h"
#include "linked_core.h"
#include "local_dir_file_system.h"
#include "simulated_phone.h"

#include "usb/application/dav_server.h"
#include "usb/platform/adb_fs.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QSocketNotifier>
#include <QTemporaryDir>

#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
}

QCoro::Task<void> serve(tavelo::usb::DavServer& server)
{
    const tavelo::Status started = co_await server.start();
    if (!started) {
        std::fprintf(stderr, "tavelo-dav-serve: %s\n", started.error().c_str());
        QCoreApplication::exit(1);
        co_return;
    }
    std::printf("url=%s\nuser=%s\npassword=%s\n", qPrintable(server.mountUrl()),
        qPrintable(tavelo::usb::DavServer::kUser), qPrintable(server.password()));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption(
        {QStringLiteral("local"), QStringLiteral("Serve this folder directly."), QStringLiteral("folder")});
    parser.addOption({QStringLiteral("sim"), QStringLiteral("Serve this folder through the ADB simulator."),
        QStringLiteral("folder")});
    parser.addOption({QStringLiteral("name"), QStringLiteral("The volume name."), QStringLiteral("volume"),
        QStringLiteral("Simulator")});
    parser.addOption({QStringLiteral("cut-pull-after"),
        QStringLiteral("Drop the simulated phone after pulls sent so many bytes."), QStringLiteral("bytes")});
    parser.process(app);
    if (parser.isSet(QStringLiteral("local")) == parser.isSet(QStringLiteral("sim"))) {
        std::fprintf(stderr, "tavelo-dav-serve: give exactly one of --local and --sim\n");
        return 2;
    }

    std::shared_ptr<tavelo::usb::AndroidFileSystem> fileSystem;
    std::unique_ptr<tavelo::adb::test::AdbDeviceSimulator> simulator;
    QTemporaryDir keys;
    if (parser.isSet(QStringLiteral("local"))) {
        fileSystem = std::make_shared<tavelo::test::LocalDirFileSystem>(
            QDir(parser.value(QStringLiteral("local"))).absolutePath());
    } else {
        tavelo::test::bindLinkedCore();
        tavelo::adb::test::AdbDeviceSimulator::Options options;
        options.storage = "/";
        if (parser.isSet(QStringLiteral("cut-pull-after")))
            options.disconnectAfterPulledBytes = parser.value(QStringLiteral("cut-pull-after")).toULongLong();
        simulator = std::make_unique<tavelo::adb::test::AdbDeviceSimulator>(options);
        tavelo::adb::test::useSimulatorAsPhone(simulator->port());
        fileSystem = std::make_shared<tavelo::usb::AdbFs>(tavelo::usb::AdbClient(keys.path()), QStringLiteral("sim"),
            QDir(parser.value(QStringLiteral("sim"))).absolutePath());
    }

    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0)
        return 1;
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    QSocketNotifier notifier(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);

    int code = 0;
    {
        tavelo::usb::DavServer server(fileSystem, parser.value(QStringLiteral("name")));
        auto running = serve(server);
        code = app.exec();
        server.stop();
    }
    if (simulator)
        tavelo::adb::test::removeSimulatedPhone();
    return code;
}
