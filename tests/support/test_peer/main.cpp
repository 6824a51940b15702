// The headless test peer: starts a transfer service from stored settings and command-line overrides and runs it.
//
//   tavelo-test-peer [--config <ini>] [--name <device name>] [--port <n>] [--download-dir <dir>] [--once]
//                    [--device-id <id>] [--paired <id>[=<fingerprint>]]... [--remember <id>=<address>]...
//                    [--paired-only] [--discover] [--find <address>] [--sweep-ms <n>] [--stale-after-s <n>]
//                    [--tick-ms <n>] [--commands]
//
// With --discover it starts discovery once the local address is known and prints every change of the device list
// as one line "devices <ms since epoch> <id>@<address>:<status> ...". --tick-ms runs an unrelated timer and prints,
// once a second, how late it fired at most ("ticks <count> max-late-ms <n>"). --commands reads line commands from
// standard input (commands.h); each area of the engine registers its own in a file of its own here.
#include "commands.h"
#include "platform/heap_tuning.h"
#include "services/discovery/discovery_targets.h"
#include "shell/lan_startup.h"

#include <qcoro/qcorotask.h>
#include <qcoro/qcorotimer.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QTimer>

#include <cstdio>

using namespace tavelo;

namespace {

// Paired devices given on the command line ("id" or "id=fingerprint").
class FlagPairedDevices final : public lan::PairedDeviceDirectory {
public:
    // Splits at the first '=' only: "p1=aa=bb" gives the id "p1" and the pin "aa=bb", while a
    // plain "p1" is paired without a pin.
    explicit FlagPairedDevices(const QStringList& entries)
    {
        for (const QString& e : entries) {
            const QString id = e.section(u'=', 0, 0);
            _ids.append(id);
            if (e.contains(u'='))
                _pins.insert(id, e.section(u'=', 1));
        }
    }
    QStringList pairedIds() const override { return _ids; }
    std::optional<QString> pinnedFingerprint(const QString& id) const override
    {
        // Asking contains() first keeps an empty pin, as from "p1=", apart from no pin at all.
        return _pins.contains(id) ? std::optional<QString>(_pins.value(id)) : std::nullopt;
    }

private:
    QStringList _ids;
    QHash<QString, QString> _pins;
};

void printDevices(const QList<lan::DeviceInfo>& devices)
{
    QStringList parts;
    for (const lan::DeviceInfo& d : devices)
        parts.append(d.id + u'@' + d.ipAddress + u':' + QString::fromLatin1(lan::enumName(d.status).data()));
    std::printf("devices %lld %s\n", QDateTime::currentMSecsSinceEpoch(), qPrintable(parts.join(u' ')));
    // Standard output is block-buffered when piped, so without the flush a reading test would see
    // the line late.
    std::fflush(stdout);
}

// Measures how long the event loop was held up, by comparing the gap between two timeouts with the
// interval. The interval must be above zero, since the report period divides by it. The state is
// held in shared pointers because the lambda outlives this call.
void startTicks(int intervalMs)
{
    auto* timer = new QTimer(QCoreApplication::instance());
    auto* clock = new QElapsedTimer;
    clock->start();
    auto state = std::make_shared<std::pair<qint64, qint64>>(0, 0); // ticks, max lateness in this second
    auto last = std::make_shared<qint64>(0);
    // A coarse timer may shift its timeouts by about 5 percent, which would show up here as
    // lateness.
    timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer, &QTimer::timeout, timer, [=] {
        const qint64 now = clock->elapsed();
        // Counted from the previous timeout, so one delay is not carried into later ticks. With an
        // interval of 50, a timeout at 157 after one at 100 is 7 late; one at 145 gives -5, which
        // the maximum, starting at 0, ignores.
        const qint64 late = now - *last - intervalMs;
        *last = now;
        state->first++;
        state->second = std::max(state->second, late);
        // The second is counted in ticks: an interval of 50 reports at every 20th tick, and one
        // above 1000 at every tick. Late ticks therefore stretch the time between reports.
        if (state->first % std::max(1, 1000 / intervalMs) == 0) {
            std::printf("ticks %lld max-late-ms %lld\n", state->first, state->second);
            std::fflush(stdout);
            state->second = 0;
        }
    });
    timer->start(intervalMs);
}

// Carries the whole start-up as one coroutine: overrides into the preferences, then the service,
// then the optional ticks, commands and discovery. It keeps `args` by reference across
// suspensions, so the parser must live as long as the event loop.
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
    if (args.isSet("device-id"))
        prefs->setString("device_id", args.value("device-id"));
    if (args.isSet("paired-only"))
        prefs->setBool("visiblePairedOnly", true);
    if (args.isSet("remember")) {
        // The setting is a string holding a JSON object, so "p1=hostA" becomes {"p1":"hostA"}. The
        // new object replaces the stored one as a whole, and for a repeated id the last address
        // wins.
        lan::Json remembered = lan::Json::object();
        for (const QString& e : args.values("remember"))
            remembered[e.section(u'=', 0, 0).toStdString()] = e.section(u'=', 1).toStdString();
        prefs->setString("remembered_peer_addresses", QString::fromStdString(remembered.dump()));
    }
    // All overrides have to be in the store before the service is started from it below.
    prefs->sync();

    lan::NativeTransferService::Seams seams;
    seams.paired = std::make_shared<FlagPairedDevices>(args.values("paired"));
    if (args.isSet("sweep-ms"))
        seams.discovery.sweep = std::chrono::milliseconds(args.value("sweep-ms").toInt());
    if (args.isSet("stale-after-s"))
        seams.discovery.staleAfterS = args.value("stale-after-s").toInt();

    std::unique_ptr<lan::NativeTransferService> owned;
    try {
        auto starting = shell::startTransferService(prefs, HostEnvironment::system(), nullptr, std::move(seams));
        owned = co_await std::move(starting);
    } catch (const std::exception& e) {
        // Nobody awaits this coroutine, so an exception leaving it would go unnoticed; here it
        // becomes a message and exit status 1.
        std::fprintf(stderr, "start-up failed: %s\n", e.what());
        QCoreApplication::exit(1);
        co_return;
    }
    // Ownership moves from the smart pointer to the application object, because the local would
    // otherwise destroy the service when this coroutine returns.
    lan::NativeTransferService* service = owned.release();
    service->setParent(QCoreApplication::instance()); // runs until the process ends
    std::printf("preferences: %s\n", qPrintable(prefs->fileName()));
    std::printf("local device: %s\n", service->localDevice().toJson().dump().c_str());
    std::printf("download folder: %s\n", qPrintable(service->config().downloadDir));
    std::fflush(stdout);
    // Comes after the start-up lines, so a caller using --once still gets the preferences path,
    // the device and the download folder.
    if (args.isSet("once")) {
        QCoreApplication::exit(0);
        co_return;
    }
    if (args.isSet("tick-ms"))
        startTicks(args.value("tick-ms").toInt());
    if (args.isSet("commands")) {
        testpeer::registerCommand(
            QStringLiteral("device"), [](lan::NativeTransferService& s, QStringList) -> QCoro::Task<QString> {
                // Asks for the local device at each call, so the answer can show an address that
                // was not yet known when the start-up line was printed.
                co_return QString::fromStdString(s.localDevice().toJson().dump());
            });
        testpeer::startCommandLoop(*service);
    }
    // --find needs discovery too, so either option leads on. With neither, the coroutine ends here
    // and the service keeps running under its parent.
    if (!args.isSet("discover") && !args.isSet("find"))
        co_return;

    // The address lookup runs on after start-up; announcements wait for it.
    while (!lan::discovery_targets::isUsableAnnounceAddress(service->localDevice().ipAddress)) {
        // Sleeping gives the event loop back, so the lookup can finish and commands already run
        // meanwhile. The wait has no limit: without a usable address, discovery does not start.
        auto waiting = QCoro::sleepFor(std::chrono::milliseconds(10));
        co_await std::move(waiting);
    }
    // Connected before discovery starts, so that changes reported during the start are printed as
    // well.
    QObject::connect(service, &lan::TransferService::discoveredDevicesChanged, service, printDevices);
    auto discovering = service->startDiscovery();
    co_await std::move(discovering);
    std::printf("discovering %lld at %s port %d: %s\n", QDateTime::currentMSecsSinceEpoch(),
        qPrintable(service->localDevice().ipAddress), int(lan::NativeTransferService::kDiscoveryPort),
        service->isDiscovering() ? "yes" : "no");
    std::fflush(stdout);
    if (args.isSet("find")) {
        auto finding = service->findDeviceAt(args.value("find"));
        const lan::AddressProbe probe = co_await std::move(finding);
        // An absent address prints as "none" and an absent device as "nothing", so the line keeps
        // its shape whatever the probe gives.
        std::printf("found at %s: %s (same subnet: %s)\n", qPrintable(probe.address.value_or("none")),
            probe.device ? qPrintable(probe.device->id) : "nothing", probe.sameSubnet ? "yes" : "no");
        std::fflush(stdout);
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    tavelo::keepStreamBuffersInHeap();
    QCoreApplication::setApplicationName("tavelo-test-peer");
    QCommandLineParser args;
    args.addHelpOption();
    args.addOptions({{"config", "Preferences file (INI).", "path"}, {"name", "Device name to announce.", "name"},
        {"port", "TLS port to listen on.", "port"}, {"download-dir", "Folder for received files.", "dir"},
        {"once", "Exit after start-up."}, {"device-id", "Device id to store before start-up.", "id"},
        {"paired", "A paired device, with its pinned fingerprint after '='.", "id[=fingerprint]"},
        {"remember", "A remembered peer address to store before start-up.", "id=address"},
        {"paired-only", "Visible to paired devices only."},
        {"discover", "Start discovery and print the device list at every change."},
        {"find", "Start discovery and look for a device at an address.", "address"},
        {"sweep-ms", "Interval of the stale-device sweep.", "ms"},
        {"stale-after-s", "Seconds after which a silent device is dropped.", "s"},
        {"tick-ms", "Run an unrelated timer and report how late it fires.", "ms"},
        {"commands", "Read line commands from standard input."}});
    // Prints the help or an error and ends the process for --help or an unknown option, before any
    // preference is written.
    args.process(app);
    // Started from inside the event loop because QCoreApplication::exit() has no effect before
    // exec(); --once and a failed start-up rely on it. The returned task is dropped, yet the
    // coroutine runs on, and the captured references stay valid while exec() blocks.
    QTimer::singleShot(0, &app, [&] { run(args); });
    return app.exec();
}
