#pragma once

// The operations of the ADB component that the ADB functions of the call interface use. Every per-phone operation
// looks the serial up in the device registry (connecting with the key directory when needed), runs under the
// registry's one lock and drops the phone's connection after any failure. Failures are the ADB error's display text.

#include "tavelo_core/core_interface.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tavelo::core::adb {

// Receives each payload of a pull as it arrives; returns an error text to stop the transfer.
using PayloadSink = std::function<std::optional<std::string>(const std::uint8_t* data, std::size_t size)>;

// Reads the next bytes of a local file into `buffer`; returns the count (0 at the end) or an error text.
using Reader = std::function<std::optional<std::string>(std::uint8_t* buffer, std::size_t capacity, std::size_t& got)>;

struct ShellOutput {
    std::int32_t exitCode = 0;
    std::string stdoutBytes;
    std::string stderrBytes;
};

struct ShellOutcome {
    std::optional<ShellOutput> output;
    std::string error; // the display text when output is absent
};

// Serial numbers of the attached phones with an ADB interface, in USB enumeration order; none on failure.
std::optional<std::vector<std::string>> list_adb_serials();
// The phone's state: ready when connected or just connected, else the state of the connection error.
AdbState get_or_connect(const std::string& keyDir, const std::string& serial);
// Pulls `path` into `sink`; none on success, else the error text.
std::optional<std::string> pull_to_sink(
    const std::string& keyDir, const std::string& serial, const std::string& path, const PayloadSink& sink);
// Pushes what `reader` gives to `remotePath` with the given mode and modification time.
std::optional<std::string> push_from_reader(const std::string& keyDir, const std::string& serial,
    const std::string& remotePath, const Reader& reader, std::uint32_t mode, std::uint32_t mtime);
ShellOutcome shell_on_device(const std::string& keyDir, const std::string& serial, const std::string& command);
// Empties the device registry, closing every phone's connection.
void disconnect_all_devices();

} // namespace tavelo::core::adb
