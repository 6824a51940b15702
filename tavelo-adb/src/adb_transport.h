#pragma once

#include "adb_keys.h"
#include "adb_link.h"

#include <chrono>
#include <memory>
#include <string>

namespace tavelo::adb {

constexpr std::uint32_t kProtocolVersion = 0x01000001;
// The CNXN payload: 35 characters and one NUL byte.
constexpr char kHostBanner[] = "host::features=shell_v2,cmd,stat_v2";
constexpr std::uint32_t kAuthToken = 1;
constexpr std::uint32_t kAuthSignature = 2;
constexpr std::uint32_t kAuthPublicKey = 3;

// The time limits of the handshake.
struct HandshakeTimings {
    // From the sending of CNXN to the phone's CNXN.
    std::chrono::milliseconds deadline{5000};
    // Read time-out while waiting, so that the deadline is looked at in between.
    std::chrono::milliseconds pollInterval{500};
    // Read time-out once connected.
    std::chrono::milliseconds connectedReadTimeout{20000};
};

// An open and handshaken connection to one phone.
struct AdbTransport {
    std::unique_ptr<AdbLink> link;
    std::string banner; // the phone's CNXN payload, trailing NULs removed, invalid UTF-8 replaced
    std::uint32_t next_local_id = 1;
};

// The handshake over an opened link: CNXN, answering AUTH tokens (the first with a signature, every later one with
// the public key), until the phone's CNXN or the deadline.
AdbResult<AdbTransport> adb_handshake(
    std::unique_ptr<AdbLink> link, EVP_PKEY* key, const HandshakeTimings& timings = {});

// Loads or makes the host key, opens the phone with this serial on the USB bus and shakes hands.
AdbResult<AdbTransport> adb_connect(
    const std::string& serial, const std::string& keyDir, const HandshakeTimings& timings = {});

// The banner text of a CNXN payload.
std::string decodeBanner(const std::vector<std::uint8_t>& payload);

} // namespace tavelo::adb
