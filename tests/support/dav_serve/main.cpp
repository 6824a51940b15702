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
//
//   tavelo-dav-serve --sim <folder> --pull <relative path> [--digest]
//
// Serves nothing: reads the file through the same file system as the drive would and prints "bytes=<n> seconds=<s>"
// (and "sha256=<hex>" with --digest), the reference for the drive's GET in bench/dav_bench.sh.
#include "adb_device_simulator.h"
#include "linked_core.h"
#include "local_dir_file_system.h"
#include "simulated_phone.h"

#include "platform/openssl_util.h"
#include "usb/application/dav_server.h"
#include "usb/domain/android_path.h"
#include "usb/platform/adb_fs.h"

#include <openssl/evp.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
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

// Reads the whole file as the drive's GET does, counting (and optionally hashing) the bytes.
void pullOnce(tavelo::usb::AndroidFileSystem& fs, const QString& path, bool digest)
{
    tavelo::OsslPtr<EVP_MD_CTX, EVP_MD_CTX_free> sha(EVP_MD_CTX_new());
    EVP_DigestInit_ex(sha.get(), EVP_sha256(), nullptr);
    qint64 bytes = 0;
    std::optional<QString> failure;
    QElapsedTimer timer;
    timer.start();
    auto stream = fs.read(path);
    QEventLoop loop;
    QObject::connect(stream.get(), &tavelo::usb::ByteChunkStream::readyRead, [&] {
        while (stream->hasChunk()) {
            const QByteArray chunk = stream->takeChunk();
            bytes += chunk.size();
            if (digest)
                EVP_DigestUpdate(sha.get(), chunk.constData(), static_cast<size_t>(chunk.size()));
        }
    });
    QObject::connect(stream.get(), &tavelo::usb::ByteChunkStream::failed, [&](const QString& e) { failure = e; });
    QObject::connect(stream.get(), &tavelo::usb::ByteChunkStream::closed, &loop, &QEventLoop::quit);
    loop.exec();
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    std::printf("bytes=%lld seconds=%.3f\n", static_cast<long long>(bytes), seconds);
    if (digest) {
        unsigned char md[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        EVP_DigestFinal_ex(sha.get(), md, &length);
        std::printf("sha256=%s\n", QByteArray(reinterpret_cast<const char*>(md), int(length)).toHex().constData());
    }
    if (failure)
        std::fprintf(stderr, "tavelo-dav-serve: the pull failed: %s\n", qPrintable(*failure));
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
    parser.addOption({QStringLiteral("pull"), QStringLiteral("Read this file through the file system and exit."),
        QStringLiteral("relative path")});
    parser.addOption({QStringLiteral("digest"), QStringLiteral("With --pull: print the SHA-256 of the bytes too.")});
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
        tavelo::test::wireLinkedCore();
        tavelo::adb::test::AdbDeviceSimulator::Options options;
        options.storage = "/";
        if (parser.isSet(QStringLiteral("cut-pull-after")))
            options.disconnectAfterPulledBytes = parser.value(QStringLiteral("cut-pull-after")).toULongLong();
        simulator = std::make_unique<tavelo::adb::test::AdbDeviceSimulator>(options);
        tavelo::adb::test::useSimulatorAsPhone(simulator->port());
        fileSystem = std::make_shared<tavelo::usb::AdbFs>(tavelo::usb::AdbClient(keys.path()), QStringLiteral("sim"),
            QDir(parser.value(QStringLiteral("sim"))).absolutePath());
    }

    if (parser.isSet(QStringLiteral("pull"))) {
        const auto path = tavelo::usb::AndroidPath::resolve(parser.value(QStringLiteral("pull")), fileSystem->root());
        if (path)
            pullOnce(*fileSystem, *path, parser.isSet(QStringLiteral("digest")));
        fileSystem.reset();
        if (simulator)
            tavelo::adb::test::removeSimulatedPhone();
        return path ? 0 : 2;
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
