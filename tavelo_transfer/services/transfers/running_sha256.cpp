/*
 * Computes a SHA-256 piece by piece through OpenSSL's EVP interface. The constructor sets up the
 * context, update() feeds it, and one finishHex() closes it; after that the `finished` flag makes
 * a further call of either throw std::logic_error.
 */
#include "running_sha256.h"

#include "platform/openssl_util.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace tavelo::lan {

struct RunningSha256::State {
    OsslPtr<EVP_MD_CTX, EVP_MD_CTX_free> ctx{EVP_MD_CTX_new()};
    bool finished = false;
};

RunningSha256::RunningSha256()
    : _state(std::make_unique<State>())
{
    if (!_state->ctx || EVP_DigestInit_ex(_state->ctx.get(), EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 setup failed: " + opensslErrorText());
}

RunningSha256::~RunningSha256() = default;
// A moved-from object has no State, so it may only be destroyed or assigned to.
RunningSha256::RunningSha256(RunningSha256&&) noexcept = default;
RunningSha256& RunningSha256::operator=(RunningSha256&&) noexcept = default;

void RunningSha256::update(const char* data, qsizetype size)
{
    if (_state->finished)
        throw std::logic_error("SHA-256 already finished");
    // An empty piece never reaches OpenSSL, whatever its pointer, and the cast to std::size_t sees
    // positive sizes only.
    if (size > 0 && EVP_DigestUpdate(_state->ctx.get(), data, std::size_t(size)) != 1)
        throw std::runtime_error("SHA-256 update failed: " + opensslErrorText());
}

QString RunningSha256::finishHex()
{
    if (_state->finished)
        throw std::logic_error("SHA-256 already finished");
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(_state->ctx.get(), digest, &length) != 1)
        throw std::runtime_error("SHA-256 final failed: " + opensslErrorText());
    _state->finished = true;
    // SHA-256 gives 32 bytes, hence 64 hex digits.
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), int(length)).toHex());
}

} // namespace tavelo::lan
