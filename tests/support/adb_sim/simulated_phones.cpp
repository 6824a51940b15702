/*
 * Puts a list of phones behind the device registry, each either reachable on a simulator port or
 * failing in a fixed way. The lister reports the serials of failing phones too, so they show up
 * and fail only on connecting. The connector finds the wanted serial in the same list, then
 * returns its error or connects over TCP.
 */
#include "simulated_phones.h"

#include "adb_device_simulator.h"
#include "device_registry.h"

#include <algorithm>

namespace tavelo::adb::test {

namespace {

AdbError errorOf(SimulatedPhone::Failure failure)
{
    switch (failure) {
    case SimulatedPhone::Failure::unauthorized:
        return AdbError::unauthorized();
    case SimulatedPhone::Failure::busy:
        return AdbError::interfaceBusy();
    case SimulatedPhone::Failure::heldByOs:
        return AdbError::heldByOs();
    case SimulatedPhone::Failure::noPermission:
        return AdbError::noPermission();
    case SimulatedPhone::Failure::offline:
    case SimulatedPhone::Failure::none:
        break;
    }
    // Offline phones end here; the connector rules out none before it asks for an error.
    return AdbError::deviceFailure("the phone does not answer");
}

} // namespace

void useSimulatedPhones(std::vector<SimulatedPhone> phones)
{
    // Serials are copied first, because the phones are moved into the connector below.
    std::vector<std::string> serials;
    for (const SimulatedPhone& phone : phones)
        serials.push_back(phone.serial);
    auto& registry = DeviceRegistry::instance();
    registry.setSerialLister([serials]() -> AdbResult<std::vector<std::string>> { return serials; });
    registry.setConnector(
        [phones = std::move(phones)](const std::string& wanted, const std::string& keyDir) -> AdbResult<AdbTransport> {
            // With duplicate serials the first entry wins.
            const auto phone = std::find_if(
                phones.begin(), phones.end(), [&](const SimulatedPhone& p) { return p.serial == wanted; });
            if (phone == phones.end())
                return AdbError::noDevice();
            if (phone->failure != SimulatedPhone::Failure::none)
                return errorOf(phone->failure);
            return connectToSimulator(phone->port, keyDir);
        });
}

} // namespace tavelo::adb::test
