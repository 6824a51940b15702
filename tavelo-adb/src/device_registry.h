#pragma once

#include "adb_shell.h"
#include "adb_sync.h"
#include "tavelo_core/core_interface.h"

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace tavelo::adb {

using core::AdbState;

// The open connections of the process, one per phone serial, behind one lock that every ADB operation holds for
// its whole length: at most one connection attempt or operation runs at a time. Made at first use, never destroyed.
class DeviceRegistry {
public:
    using Connector = std::function<AdbResult<AdbTransport>(const std::string& serial, const std::string& keyDir)>;
    using SerialLister = std::function<AdbResult<std::vector<std::string>>()>;

    static DeviceRegistry& instance();

    // Where connections and serial numbers come from: the USB bus unless a test puts the simulator there.
    void setConnector(Connector connector);
    void setSerialLister(SerialLister lister);

    AdbResult<std::vector<std::string>> listSerials() const;
    // Ready when connected or just connected, else the state of the connection error. Never fails.
    AdbState get_or_connect(const std::string& serial, const std::string& keyDir);
    // Runs `operation` on the phone's transport under the lock, connecting first when needed. A failure that left
    // the link broken, or a time-out, drops the transport, so that the next call starts with a new handshake; any
    // other failure keeps it.
    AdbStatus run_on_device(
        const std::string& serial, const std::string& keyDir, const std::function<AdbStatus(AdbTransport&)>& operation);
    void disconnect_all();
    bool isConnected(const std::string& serial) const;

    static AdbState stateOf(const AdbError& error);

private:
    DeviceRegistry();
    mutable std::mutex _lock;
    std::map<std::string, AdbTransport> _transports;
    Connector _connect;
    SerialLister _list;
};

AdbResult<std::uint64_t> pull_to_sink(
    const std::string& serial, const std::string& keyDir, const std::string& path, const ByteSink& sink);
AdbStatus push_from_reader(const std::string& serial, const std::string& keyDir, const ByteSource& source,
    const std::string& remotePath, std::uint32_t mtime);
AdbResult<ShellOutput> shell_on_device(
    const std::string& serial, const std::string& keyDir, const std::string& command);
void disconnect_all_devices();

} // namespace tavelo::adb
