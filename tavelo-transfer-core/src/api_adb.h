#pragma once

#include "adb_operations.h"
#include "panic.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tavelo::core {

constexpr const char* kAdbCoreVersion = "1.1.0";

struct AdbDeviceEntry {
    std::string serial;
    AdbState state;
};

struct AdbShellResult {
    std::int32_t exitCode;
    std::string stdoutText;
    std::string stderrText;
};

// Posts one pulled chunk to the App's stream; false when the receiver is gone.
using ChunkPoster = std::function<bool(const std::uint8_t* data, std::size_t size)>;

std::vector<std::string> adb_list_serials();
std::vector<AdbDeviceEntry> adb_list_devices(const std::string& keyDir);
AdbShellResult adb_shell(const std::string& keyDir, const std::string& serial, const std::string& command);
Outcome<std::vector<std::uint8_t>> adb_read_head(
    const std::string& keyDir, const std::string& serial, const std::string& path, std::uint64_t maxBytes);
// Returns none when the pull was complete, else the reason it ended early (for an error item on the stream).
std::optional<std::string> adb_pull_stream(
    const std::string& keyDir, const std::string& serial, const std::string& path, const ChunkPoster& post);
Outcome<std::uint64_t> adb_pull_to_file(
    const std::string& keyDir, const std::string& serial, const std::string& remotePath, const std::string& localPath);
Outcome<Nothing> adb_push_file(
    const std::string& keyDir, const std::string& serial, const std::string& localPath, const std::string& remotePath);
void adb_disconnect_all();

} // namespace tavelo::core
