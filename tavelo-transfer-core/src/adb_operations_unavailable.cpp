// The ADB operations while the library is built without its ADB component: no phone is ever found, so every
// per-phone operation fails the way it does for a serial that is not on the bus.
#include "adb_operations.h"

namespace tavelo::core::adb {

namespace {
const std::string kNoDevice = "no Android device on the USB bus";
}

std::optional<std::vector<std::string>> list_adb_serials()
{
    return std::vector<std::string>{};
}

AdbState get_or_connect(const std::string&, const std::string&)
{
    return AdbState::offline;
}

std::optional<std::string> pull_to_sink(const std::string&, const std::string&, const std::string&, const PayloadSink&)
{
    return kNoDevice;
}

std::optional<std::string> push_from_reader(const std::string&, const std::string&, const std::string&, const Reader&,
                                            std::uint32_t, std::uint32_t)
{
    return kNoDevice;
}

ShellOutcome shell_on_device(const std::string&, const std::string&, const std::string&)
{
    return {std::nullopt, kNoDevice};
}

void disconnect_all_devices() {}

}  // namespace tavelo::core::adb
