// The headless test peer: starts a transfer service from stored settings and command-line overrides and runs it.
//
//   tavelo-test-peer [--config <ini>] [--name <device name>] [--port <n>] [--download-dir <dir>] [--once]
#include "core/lan_startup.h"

#include <qcoro/qcorotask.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

using namespace tavelo;

namespace {

QCoro::Task<void> run(QCommandLineParser& args)
{
    auto prefs = args.isSet("config") ? std::make_shared<SettingsPreferenceStore>(args.value("config"))
                                      : std::make_shared<SettingsPreferenceStore>();
    if (args.isSet("name"))
        prefs->setString("deviceName", args.value("name"));
    if (args.isSet("port"))
        prefs->setInt("listenPort", args.value("port").toLongLong());
    if (args.isSet("download-dir"))
        prefs->setString("downloadDir", args.value("download-dir"));
    prefs->sync();

    std::unique_ptr<lan::NativeTransferService> service;
    try {
        service = co_await shell::startTransferService(prefs, HostEnvironment::system());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "start-up failed: %s\n", e.what());
        QCoreApplication::exit(1);
        co_return;
    }
    std::printf("preferences: %s\n", qPrintable(prefs->fileName()));
    std::printf("local device: %s\n", service->localDevice().toJson().dump().c_str());
    std::printf("download folder: %s\n", qPrintable(service->config().downloadDir));
    std::fflush(stdout);
    if (args.isSet("once")) {
        QCoreApplication::exit(0);
        co_return;
    }
    service.release()->setParent(QCoreApplication::instance());  // runs until the process ends
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("tavelo-test-peer");
    QCommandLineParser args;
    args.addHelpOption();
    args.addOptions({{"config", "Preferences file (INI).", "path"},
                     {"name", "Device name to announce.", "name"},
                     {"port", "TLS port to listen on.", "port"},
                     {"download-dir", "Folder for received files.", "dir"},
                     {"once", "Exit after start-up."}});
    args.process(app);
    QTimer::singleShot(0, &app, [&] { run(args); });
    return app.exec();
}
