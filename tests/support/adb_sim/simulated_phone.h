#pragma once

#include <cstdint>
#include <string>

namespace tavelo::adb::test {

// Puts a simulator in the place of the USB bus for the process's device registry: the only phone is `serial`,
// reached over TCP on `port` with a full handshake under the key folder of each call.
void useSimulatorAsPhone(std::uint16_t port, const std::string& serial = "sim");
// Back to no phone at all, after every connection is closed.
void removeSimulatedPhone();

} // namespace tavelo::adb::test
