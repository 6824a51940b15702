// The ADB functions' view of the ADB component: its device registry and public operations, with every failure as
// the ADB error's display text.
#include "adb_operations.h"

#include "device_registry.h"

namespace tavelo::core::adb {

namespace ta = tavelo::adb;

std::optional<std::vector<std::string>> list_adb_serials()
{
    // The error itself is dropped: an absent result means the listing failed, while an empty
    // vector means that no phone was found.
    auto serials = ta::DeviceRegistry::instance().listSerials();
    if (!serials)
        return std::nullopt;
    return std::move(serials).value();
}

AdbState get_or_connect(const std::string& keyDir, const std::string& serial)
{
    // The component takes the serial first and the key directory second, the reverse of this
    // function. Both are strings, so the compiler wouldn't notice a swap.
    return ta::DeviceRegistry::instance().get_or_connect(serial, keyDir);
}

std::optional<std::string> pull_to_sink(
    const std::string& keyDir, const std::string& serial, const std::string& path, const PayloadSink& sink)
{
    auto pulled
        = ta::pull_to_sink(serial, keyDir, path, [&](const std::uint8_t* data, std::size_t size) -> ta::AdbStatus {
              // A sink's error text is wrapped as an I/O error to stop the pull, and comes back to
              // the caller through displayText below.
              if (auto error = sink(data, size))
                  return ta::AdbError::io(ta::AdbError::IoKind::other, 0, *error);
              return ta::success();
          });
    if (!pulled)
        return pulled.error().displayText();
    return std::nullopt;
}

std::optional<std::string> push_from_reader(const std::string& keyDir, const std::string& serial,
    const std::string& remotePath, const Reader& reader, std::uint32_t, std::uint32_t mtime)
{
    auto pushed = ta::push_from_reader(
        serial, keyDir,
        [&](std::uint8_t* buffer, std::size_t capacity) -> ta::AdbResult<std::size_t> {
            // got stays 0 unless the reader sets it, and a count of 0 tells the component that the
            // file has ended.
            std::size_t got = 0;
            if (auto error = reader(buffer, capacity, got))
                return ta::AdbError::io(ta::AdbError::IoKind::other, 0, *error);
            return got;
        },
        remotePath, mtime);
    if (!pushed)
        return pushed.error().displayText();
    return std::nullopt;
}

ShellOutcome shell_on_device(const std::string& keyDir, const std::string& serial, const std::string& command)
{
    auto ran = ta::shell_on_device(serial, keyDir, command);
    // The error text is filled only when output is absent. The command's exit code is passed on in
    // the output and isn't judged here.
    if (!ran)
        return {std::nullopt, ran.error().displayText()};
    ShellOutput out;
    out.exitCode = ran.value().exit_code;
    out.stdoutBytes.assign(ran.value().stdout_.begin(), ran.value().stdout_.end());
    out.stderrBytes.assign(ran.value().stderr_.begin(), ran.value().stderr_.end());
    return {std::move(out), {}};
}

void disconnect_all_devices()
{
    ta::disconnect_all_devices();
}

} // namespace tavelo::core::adb
