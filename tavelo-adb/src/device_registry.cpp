/*
 * Keeps handshaken transports by serial and runs ADB operations on them one at a time. The free
 * functions at the end wrap a pull, a push or a shell command in a lambda and pass it to
 * run_on_device, which finds or makes the transport under the lock and decides afterwards whether
 * it survives. Results other than a status leave the lambda through captured references, which
 * works because the call is synchronous.
 */
#include "device_registry.h"

#include "usb_link.h"

namespace tavelo::adb {

namespace {
// Octal: owner may read and write, others may read. The push request carries it as decimal 420.
constexpr std::uint32_t kPushMode = 0644;
}

DeviceRegistry::DeviceRegistry()
    : _connect([](const std::string& serial, const std::string& keyDir) { return adb_connect(serial, keyDir); })
    , _list([] { return list_adb_serials(); })
{
}

DeviceRegistry& DeviceRegistry::instance()
{
    // The pointer is static but its object is not destroyed at exit, so code that runs during
    // static destruction can still use the registry.
    static auto* registry = new DeviceRegistry;
    return *registry;
}

void DeviceRegistry::setConnector(Connector connector)
{
    std::lock_guard guard(_lock);
    _connect = std::move(connector);
}

void DeviceRegistry::setSerialLister(SerialLister lister)
{
    std::lock_guard guard(_lock);
    _list = std::move(lister);
}

AdbResult<std::vector<std::string>> DeviceRegistry::listSerials() const
{
    // Working on a copy lets setSerialLister replace the member while a listing runs. Taking the
    // copy still waits for an operation that holds the lock.
    SerialLister list;
    {
        std::lock_guard guard(_lock);
        list = _list;
    }
    return list(); // no lock while listing: it touches no connection
}

// Time-outs, malformed data and other kinds not named here all end up as offline.
AdbState DeviceRegistry::stateOf(const AdbError& error)
{
    using K = AdbError::Kind;
    switch (error.kind()) {
    case K::Unauthorized:
        return AdbState::unauthorized;
    case K::InterfaceBusy:
        return AdbState::busy;
    case K::HeldByOs:
        return AdbState::lockedByOs;
    case K::NoPermission:
    case K::DriverNotBound:
        return AdbState::noPermission;
    default:
        return AdbState::offline;
    }
}

AdbState DeviceRegistry::get_or_connect(const std::string& serial, const std::string& keyDir)
{
    std::lock_guard guard(_lock);
    // A stored transport counts as ready without asking the phone, so an unplugged phone stays
    // ready until a failed operation or disconnect_all removes its entry.
    if (_transports.contains(serial))
        return AdbState::ready;
    auto transport = _connect(serial, keyDir);
    // Nothing is stored on failure, so the next call tries to connect again.
    if (!transport)
        return stateOf(transport.error());
    _transports.emplace(serial, std::move(transport).value());
    return AdbState::ready;
}

// `operation` must not call back into the registry, because the mutex is not recursive. The same
// holds for sinks and sources used inside it. The transport reference must not be kept after the
// call, since the entry can be erased.
AdbStatus DeviceRegistry::run_on_device(
    const std::string& serial, const std::string& keyDir, const std::function<AdbStatus(AdbTransport&)>& operation)
{
    std::lock_guard guard(_lock);
    auto it = _transports.find(serial);
    if (it == _transports.end()) {
        auto transport = _connect(serial, keyDir);
        if (!transport)
            return transport.error();
        it = _transports.emplace(serial, std::move(transport).value()).first;
    }
    auto result = operation(it->second);
    // An operation that ended early but left the connection in step (the phone refused or failed a request, a
    // local sink or source gave up, a head read got its bytes) keeps it: the next call needs no new handshake.
    // A link that lost its place, or a phone that stopped answering, costs the connection.
    if (!result && (it->second.link->broken() || result.error().isTimeout()))
        _transports.erase(it);
    return result;
}

// Waits for a running operation to end before it drops the transports; it does not interrupt one.
void DeviceRegistry::disconnect_all()
{
    std::lock_guard guard(_lock);
    _transports.clear();
}

bool DeviceRegistry::isConnected(const std::string& serial) const
{
    std::lock_guard guard(_lock);
    return _transports.contains(serial);
}

AdbResult<std::uint64_t> pull_to_sink(
    const std::string& serial, const std::string& keyDir, const std::string& path, const ByteSink& sink)
{
    // Set on success alone; a failed pull returns its error and does not tell how many bytes the
    // sink already took.
    std::uint64_t total = 0;
    auto status = DeviceRegistry::instance().run_on_device(serial, keyDir, [&](AdbTransport& t) -> AdbStatus {
        auto pulled = sync_pull(t, path, sink);
        if (!pulled)
            return pulled.error();
        total = pulled.value();
        return success();
    });
    if (!status)
        return status.error();
    return total;
}

AdbStatus push_from_reader(const std::string& serial, const std::string& keyDir, const ByteSource& source,
    const std::string& remotePath, std::uint32_t mtime)
{
    return DeviceRegistry::instance().run_on_device(
        serial, keyDir, [&](AdbTransport& t) { return sync_push(t, source, remotePath, kPushMode, mtime); });
}

AdbResult<ShellOutput> shell_on_device(const std::string& serial, const std::string& keyDir, const std::string& command)
{
    ShellOutput output;
    auto status = DeviceRegistry::instance().run_on_device(serial, keyDir, [&](AdbTransport& t) -> AdbStatus {
        auto ran = run_shell(t, command);
        if (!ran)
            return ran.error();
        output = std::move(ran).value();
        return success();
    });
    if (!status)
        return status.error();
    return output;
}

void disconnect_all_devices()
{
    DeviceRegistry::instance().disconnect_all();
}

} // namespace tavelo::adb
