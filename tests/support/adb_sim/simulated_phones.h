#pragma once

// Several phones at once in the place of the USB bus for the process's device registry, so that one poll can hold
// every state: each phone is a running simulator (it connects and shakes hands) or a fixed connect failure.
//
//   AdbDeviceSimulator sim({});
//   useSimulatedPhones({SimulatedPhone::running("R5CT", sim.port()),
//                       SimulatedPhone::failing("LOCKED1", SimulatedPhone::Failure::heldByOs)});
//   ...
//   removeSimulatedPhone();   // back to no phone at all

#include <cstdint>
#include <string>
#include <vector>

namespace tavelo::adb::test {

struct SimulatedPhone {
    // The connect failures the device registry turns into the phone's state.
    enum class Failure { none, unauthorized, busy, heldByOs, noPermission, offline };

    std::string serial;
    std::uint16_t port = 0; // a running simulator's port, for Failure::none
    Failure failure = Failure::none;

    static SimulatedPhone running(std::string serial, std::uint16_t port) { return {std::move(serial), port}; }
    static SimulatedPhone failing(std::string serial, Failure failure) { return {std::move(serial), 0, failure}; }
};

// Lists the phones in the given order; connects each as it says. Connections already open stay open.
void useSimulatedPhones(std::vector<SimulatedPhone> phones);

} // namespace tavelo::adb::test
