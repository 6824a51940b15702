// Sync records of a pull as the phone sends them (DATA, DONE, FAIL and anything else), split across WRTE messages.
#include "adb_fuzz_link.h"
#include "adb_sync.h"

#include <cstdint>

using namespace tavelo;
using namespace tavelo::adb;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::FuzzPhone phone;
    phone.writesOf(data, size);
    auto stream = open_stream(phone.transport, "sync:");
    if (!stream.ok())
        __builtin_trap();
    AdbStreamReader reader(std::move(stream).value());
    HeadLimitedSink sink(1 << 20);
    const auto received = sync_receive_data(reader, sink.sink());
    if (received.ok() && received.value() != sink.collected().size())
        __builtin_trap();
    return 0;
}
