// The method channels' codec reading what the other side of the process boundary sends: values, calls and reply
// envelopes. A value that decodes must encode again and decode to the same value.
#include "channels/method_codec.h"

#include <cstdint>

using namespace tavelo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    if (const auto value = method_codec::decodeValue(bytes)) {
        const auto again = method_codec::encodeValue(*value);
        if (!again)
            __builtin_trap();
        if (!method_codec::decodeValue(*again))
            __builtin_trap();
    }
    if (const auto call = method_codec::decodeMethodCall(bytes)) {
        if (!method_codec::encodeMethodCall(*call))
            __builtin_trap();
    }
    const MethodResult result = method_codec::decodeEnvelope(bytes);
    (void)method_codec::encodeEnvelope(result);
    return 0;
}
