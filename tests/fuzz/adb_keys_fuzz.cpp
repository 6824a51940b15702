// The host key file's PEM reader (the file may have been damaged or replaced by anything: another kind of key, one
// under a pass phrase, a public key, cut or doubled blocks) and the public-key structure made from whatever RSA
// modulus a key holds. The PEM parse itself is the crypto library's, so the input is also taken directly as the
// modulus of an RSA key, for the structure's arithmetic to meet numbers no key file reaches.
#include "adb_keys.h"
#include "adb_message.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

using namespace tavelo::adb;

namespace {

struct FuzzBnFree {
    void operator()(BIGNUM* b) const noexcept { BN_free(b); }
};
using FuzzBn = std::unique_ptr<BIGNUM, FuzzBnFree>;

constexpr int kStructureModulusBits = 2048;
constexpr std::size_t kLargestModulusBytes = 512;

// The RSA public key with modulus `n` and exponent 65537, or none where the library refuses it.
PrivateKey rsaKeyWithModulus(const BIGNUM* n)
{
    FuzzBn e(BN_new());
    std::unique_ptr<OSSL_PARAM_BLD, decltype(&OSSL_PARAM_BLD_free)> build(OSSL_PARAM_BLD_new(), OSSL_PARAM_BLD_free);
    if (!e || !build || BN_set_word(e.get(), 65537) != 1
        || OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_RSA_N, n) != 1
        || OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_RSA_E, e.get()) != 1)
        return nullptr;
    std::unique_ptr<OSSL_PARAM, decltype(&OSSL_PARAM_free)> params(
        OSSL_PARAM_BLD_to_param(build.get()), OSSL_PARAM_free);
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(
        EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr), EVP_PKEY_CTX_free);
    EVP_PKEY* key = nullptr;
    if (!params || !ctx || EVP_PKEY_fromdata_init(ctx.get()) != 1
        || EVP_PKEY_fromdata(ctx.get(), &key, EVP_PKEY_PUBLIC_KEY, params.get()) != 1)
        return nullptr;
    return PrivateKey(key);
}

// The lowest 256 bytes of `value`, little-endian: the whole number written out, then cut.
std::vector<std::uint8_t> low2048Bits(const BIGNUM* value)
{
    std::vector<std::uint8_t> out(std::max<std::size_t>(BN_num_bytes(value), kStructureModulusBits / 8));
    if (BN_bn2lebinpad(value, out.data(), static_cast<int>(out.size())) < 0)
        __builtin_trap();
    out.resize(kStructureModulusBits / 8);
    return out;
}

// What a phone relies on in the structure of a key with modulus n: 64 words, n0inv = -1/n mod 2^32, n's lowest
// 2048 bits, rr = 2^4096 mod n (its lowest 2048 bits) and the exponent 65537; and in the text sent to it, that
// structure in base64 followed by the key's comment and a NUL byte.
void checkPublicKey(EVP_PKEY* key)
{
    BIGNUM* rawN = nullptr;
    if (EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_N, &rawN) != 1)
        __builtin_trap();
    const FuzzBn n(rawN);
    const std::vector<std::uint8_t> structure = androidPublicKey(key);
    if (!BN_is_odd(n.get()))
        return; // no RSA modulus is even; such a number only has to be survived
    if (structure.size() != kAndroidPublicKeySize || le32(structure.data()) != 64
        || le32(structure.data() + 520) != 65537)
        __builtin_trap();

    const std::vector<std::uint8_t> lowN = low2048Bits(n.get());
    if (static_cast<std::uint32_t>(le32(lowN.data()) * le32(structure.data() + 4)) != 0xffffffffu)
        __builtin_trap();
    if (!std::equal(structure.begin() + 8, structure.begin() + 264, lowN.begin()))
        __builtin_trap();

    // rr by another road: r = 2^2048 mod n, rr = r * r mod n.
    std::unique_ptr<BN_CTX, decltype(&BN_CTX_free)> ctx(BN_CTX_new(), BN_CTX_free);
    FuzzBn r(BN_new()), rr(BN_new());
    if (!ctx || !r || !rr || BN_set_bit(r.get(), kStructureModulusBits) != 1
        || BN_mod(r.get(), r.get(), n.get(), ctx.get()) != 1
        || BN_mod_mul(rr.get(), r.get(), r.get(), n.get(), ctx.get()) != 1)
        __builtin_trap();
    if (!std::equal(structure.begin() + 264, structure.begin() + 520, low2048Bits(rr.get()).begin()))
        __builtin_trap();

    const std::vector<std::uint8_t> text = encode_public_key(key);
    const std::string comment = std::string(kPublicKeyComment) + '\0';
    const std::size_t encodedSize = 4 * ((kAndroidPublicKeySize + 2) / 3);
    if (text.size() != encodedSize + comment.size()
        || !std::equal(comment.begin(), comment.end(), text.begin() + static_cast<std::ptrdiff_t>(encodedSize)))
        __builtin_trap();
    std::vector<std::uint8_t> decoded(encodedSize);
    const int decodedSize = EVP_DecodeBlock(decoded.data(), text.data(), static_cast<int>(encodedSize));
    // The block decoder counts the padding as zero bytes.
    if (decodedSize != static_cast<int>(kAndroidPublicKeySize + 1)
        || !std::equal(structure.begin(), structure.end(), decoded.begin()))
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The library's PEM reader costs about a millisecond a call even where there is no PEM block to find, and it
    // never decodes text without one: such inputs only go to the modulus below.
    const std::string text(reinterpret_cast<const char*>(data), size);
    bool wantsPassPhrase = false;
    const PrivateKey key
        = text.find("-----BEGIN ") == std::string::npos ? nullptr : decode_private_key(text, wantsPassPhrase);
    if (key) {
        if (wantsPassPhrase)
            __builtin_trap(); // no pass phrase is ever given, so an encrypted key cannot have been read
        checkPublicKey(key.get());
    }

    FuzzBn n(BN_bin2bn(data, static_cast<int>(std::min(size, kLargestModulusBytes)), nullptr));
    if (n && !BN_is_zero(n.get()))
        if (const PrivateKey modulusKey = rsaKeyWithModulus(n.get()))
            checkPublicKey(modulusKey.get());
    return 0;
}
