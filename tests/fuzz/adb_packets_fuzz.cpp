// ADB packets as a phone (or anything on the cable) sends them: headers, payloads and a stream's messages, in
// transfers of any size.
#include "adb_fuzz_link.h"
#include "adb_transport.h"

#include <cstdint>

using namespace tavelo;
using namespace tavelo::adb;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    for (std::size_t at = 0; at + kHeaderSize <= size; at += kHeaderSize) {
        const auto header = decodeHeader(data + at);
        if (header.ok() && header.value().dataLength > kMaxPayload)
            __builtin_trap();
    }
    (void)decodeBanner(std::vector<std::uint8_t>(data, data + size));

    fuzz::FuzzPhone& phone = fuzz::freshPhone();
    for (const auto piece : fuzz::chunks(data, size))
        phone.link->queue(std::vector<std::uint8_t>(piece.begin(), piece.end()));
    auto stream = open_stream(phone.transport, "shell:true");
    if (!stream.ok())
        return 0;
    for (int reads = 0; reads < 1000; ++reads) {
        const auto next = stream.value().read();
        if (!next.ok() || !next.value())
            break;
    }
    return 0;
}
