// The host key file's PEM reader: the file may have been damaged or replaced by anything.
#include "adb_keys.h"

#include <cstdint>
#include <string>

using namespace tavelo::adb;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    bool wantsPassPhrase = false;
    const PrivateKey key = decode_private_key(std::string(reinterpret_cast<const char*>(data), size), wantsPassPhrase);
    if (key && androidPublicKey(key.get()).size() != kAndroidPublicKeySize)
        __builtin_trap();
    return 0;
}
