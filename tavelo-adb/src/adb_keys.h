#pragma once

#include "adb_result.h"

#include <openssl/evp.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tavelo::adb {

struct PkeyFree {
    void operator()(EVP_PKEY* k) const noexcept { EVP_PKEY_free(k); }
};
using PrivateKey = std::unique_ptr<EVP_PKEY, PkeyFree>;

constexpr const char* kKeyFileName = "adbkey";
constexpr const char* kPublicKeyComment = " tavelo-transfer";
constexpr std::size_t kAndroidPublicKeySize = 524;
constexpr std::size_t kAuthTokenSize = 20;

// The host key in <keyDir>/adbkey (PKCS#8 PEM, RSA-2048, e = 65537). A missing key is made; a damaged one is moved
// aside to adbkey.damaged-<time> first, so that a key a phone has authorised is never lost. The folder is made
// owner-only (0700) and the file is created 0600 before any key byte is written. A key file of this user that
// others may read or write is tightened to 0600; one that is a symbolic link, not a regular file or another
// user's, or that is protected by a pass phrase (never asked for), is refused. Each of these says so in one line on
// standard error.
AdbResult<PrivateKey> load_or_create_key(const std::string& keyDir);
// The RSA key of a PEM text, or none; `wantsPassPhrase` is set when the text is encrypted.
PrivateKey decode_private_key(const std::string& pem, bool& wantsPassPhrase);

// RSASSA-PKCS1-v1_5 over the 20 token bytes taken as a SHA-1 digest (the token is not hashed again).
AdbResult<std::vector<std::uint8_t>> sign_auth_token(EVP_PKEY* key, const std::vector<std::uint8_t>& token);

// The 524-byte Android public-key structure of the key.
std::vector<std::uint8_t> androidPublicKey(EVP_PKEY* key);
// The public-key text sent to a phone: the structure in base64, " tavelo-transfer" and one NUL byte.
std::vector<std::uint8_t> encode_public_key(EVP_PKEY* key);

// Standard base64 with padding, no line breaks.
std::string base64(const std::vector<std::uint8_t>& bytes);

} // namespace tavelo::adb
