// Shell v2 packets (output, error, exit code and anything else), split across WRTE messages.
#include "adb_fuzz_link.h"
#include "adb_shell.h"

#include <cstdint>

using namespace tavelo;
using namespace tavelo::adb;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::FuzzPhone& phone = fuzz::freshPhone();
    phone.writesOf(data, size);
    auto stream = open_stream(phone.transport, "shell,v2,raw:true");
    if (!stream.ok())
        __builtin_trap();
    AdbStreamReader reader(std::move(stream).value());
    (void)read_shell_v2(reader);
    return 0;
}
