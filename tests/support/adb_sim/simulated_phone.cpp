/*
 * Switches the device registry's two hooks, the one that lists serials and the one that opens a
 * transport, between a simulator's TCP port and a bus without phones.
 */
#include "simulated_phone.h"

#include "adb_device_simulator.h"
#include "device_registry.h"

namespace tavelo::adb::test {

void useSimulatorAsPhone(std::uint16_t port, const std::string& serial)
{
    auto& registry = DeviceRegistry::instance();
    registry.setSerialLister(
        [serial]() -> AdbResult<std::vector<std::string>> { return std::vector<std::string>{serial}; });
    // Port and serial are captured by copy, because the hook runs after this call has returned.
    registry.setConnector(
        [port, serial](const std::string& wanted, const std::string& keyDir) -> AdbResult<AdbTransport> {
            // Another serial fails here, before a connection is tried.
            if (wanted != serial)
                return AdbError::noDevice();
            return connectToSimulator(port, keyDir);
        });
}

void removeSimulatedPhone()
{
    disconnect_all_devices();
    auto& registry = DeviceRegistry::instance();
    registry.setSerialLister([]() -> AdbResult<std::vector<std::string>> { return AdbError::noDevice(); });
    registry.setConnector(
        [](const std::string&, const std::string&) -> AdbResult<AdbTransport> { return AdbError::noDevice(); });
}

} // namespace tavelo::adb::test
