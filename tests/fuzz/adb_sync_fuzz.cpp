// Sync records of a pull as the phone sends them (DATA, DONE, FAIL and anything else), split across WRTE messages.
#include "adb_fuzz_link.h"
#include "adb_sync.h"

#include <cstdint>

using namespace tavelo;
using namespace tavelo::adb;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::FuzzPhone& phone = fuzz::freshPhone();
    phone.writesOf(data, size);
    auto stream = open_stream(phone.transport, "sync:");
    if (!stream.ok())
        __builtin_trap();
    AdbStreamReader reader(std::move(stream).value());
    // A head small enough for an input to pass it, so that the cut at the limit is tried as well.
    constexpr std::size_t kHead = 1000;
    HeadLimitedSink sink(kHead);
    const auto received = sync_receive_data(reader, sink.sink());
    if (received.ok() && received.value() != sink.collected().size())
        __builtin_trap();
    if (sink.collected().size() > kHead)
        __builtin_trap();
    return 0;
}
