#pragma once

#include "adb_stream.h"

#include <string>
#include <vector>

namespace tavelo::adb {

struct ShellOutput {
    std::vector<std::uint8_t> stdout_;
    std::vector<std::uint8_t> stderr_;
    std::int32_t exit_code = 0;
};

// A shell packet longer than this is malformed.
constexpr std::uint32_t kShellMaxPacket = 1 << 20;
// The most output (standard output and error together) one command may send; more is malformed input, so that a
// device that sends without end cannot fill this computer's memory.
constexpr std::size_t kShellMaxOutput = std::size_t{64} << 20;
// Printed after an "exec:" command, on a line of its own with the exit status, so that the status comes back at
// the end of its output.
constexpr const char* kExecExitMarker = "\n__tavelo_exit_status__";

// Whether the first "features=" part of the banner lists `feature`.
bool has_device_feature(const AdbTransport& transport, const std::string& feature);

// Runs `command` through "shell,v2,raw:" when the phone offers shell_v2, else through "exec:".
AdbResult<ShellOutput> run_shell(AdbTransport& transport, const std::string& command);

// Reads shell protocol packets up to the exit status. A stream that ends without one is a failure: the command's
// status is unknown.
AdbResult<ShellOutput> read_shell_v2(AdbStreamReader& reader);

} // namespace tavelo::adb
