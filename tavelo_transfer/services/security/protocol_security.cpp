/*
 * Judges incoming messages by protocol identifier, version, sender certificate, time and nonce,
 * and provides the keyed signature used for stored records. The message checks return verdicts and
 * change nothing; a nonce enters the cache through recordNonce, which the receiver calls after
 * acceptance. Comparisons of identifiers, names and signatures go through one constant-time
 * function.
 */
#include "protocol_security.h"

#include "platform/openssl_util.h"
#include "services/security/certificate_utils.h"
#include "services/security/nonce_cache.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace tavelo::lan::ProtocolSecurity {

namespace {

constexpr int kNonceBytes = 16;

// The nonce of a message when it has the form nonces are made in: 32 hexadecimal characters.
std::optional<QString> wellFormedNonce(const Json& message)
{
    const auto nonce = message.is_object() ? message.find("nonce") : message.end();
    if (nonce == message.end() || !nonce->is_string())
        return std::nullopt;
    const std::string& text = nonce->get_ref<const std::string&>();
    // Checking the length and the hex digits leaves pure ASCII, so the Latin-1 conversion below is
    // exact. The cast matters because isxdigit is undefined for negative char values.
    if (text.size() != size_t(2 * kNonceBytes)
        || !std::all_of(text.begin(), text.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); }))
        return std::nullopt;
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

} // namespace

bool constantTimeEquals(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size())
        return false;
    // Two empty strings count as equal, so callers for whom empty means absent must rule that out
    // first.
    return a.isEmpty() || CRYPTO_memcmp(a.constData(), b.constData(), size_t(a.size())) == 0;
}

bool validateProtocolEnvelope(const Json& message)
{
    if (!message.is_object())
        return false;
    const auto it = message.find("magic");
    if (it == message.end() || !it->is_string())
        return false;
    const std::string& magic = it->get_ref<const std::string&>();
    return constantTimeEquals(
        QByteArray::fromStdString(magic), QByteArray(kProtocolMagic.data(), qsizetype(kProtocolMagic.size())));
}

SenderAuthResult validatePairRequestEnvelope(const Json& message)
{
    // The identifier is tested first, so a message of another protocol is reported as such and not
    // as one lacking a version.
    if (!validateProtocolEnvelope(message))
        return SenderAuthResult::fail(QStringLiteral("bad magic"));
    const auto it = message.find("protocolVersion");
    if (it == message.end() || !it->is_number_integer())
        return SenderAuthResult::fail(QStringLiteral("missing protocolVersion"));
    // Unsigned values are capped at the signed maximum. A plain cast would turn 2^63 into a
    // negative number and report a huge version as too old.
    const qint64 version
        = it->is_number_unsigned() ? qint64(std::min<quint64>(it->get<quint64>(), INT64_MAX)) : it->get<qint64>();
    if (version < kRequiredProtocolVersion)
        return SenderAuthResult::fail(
            QStringLiteral("protocolVersion %1 < required %2").arg(version).arg(kRequiredProtocolVersion));
    return SenderAuthResult::pass();
}

std::optional<QString> cnFromCert(const QSslCertificate& cert)
{
    if (cert.isNull())
        return std::nullopt;
    return certificateCommonName(cert.toDer());
}

SenderAuthResult verifySenderMatchesCert(const std::optional<QString>& senderId, const QSslCertificate& peerCert)
{
    if (peerCert.isNull())
        return SenderAuthResult::fail(QStringLiteral("no peer cert"));
    // Empty ids and empty common names are refused before the comparison, since two empty strings
    // would otherwise match.
    if (!senderId || senderId->isEmpty())
        return SenderAuthResult::fail(QStringLiteral("no sender id"));
    const std::optional<QString> cn = cnFromCert(peerCert);
    if (!cn || cn->isEmpty())
        return SenderAuthResult::fail(QStringLiteral("no CN in cert"));
    if (constantTimeEquals(senderId->toUtf8(), cn->toUtf8()))
        return SenderAuthResult::pass();
    return SenderAuthResult::fail(QStringLiteral("sender id (%1) != cert CN (%2)").arg(*senderId, *cn));
}

SenderAuthResult validateNonceTimestamp(const Json& message, const NonceCache& cache, qint64 nowMs)
{
    const auto ts = message.is_object() ? message.find("timestamp") : message.end();
    const std::optional<QString> n = wellFormedNonce(message);
    if (ts == message.end() || !ts->is_number_integer() || !n)
        return SenderAuthResult::fail(QStringLiteral("missing timestamp/nonce"));

    // Computed without overflow for any 64-bit timestamp, signed or not.
    const __int128 sent = ts->is_number_unsigned() ? __int128(ts->get<quint64>()) : __int128(ts->get<qint64>());
    // The distance counts in both directions and the limit itself passes: with nowMs at 1,000,000,
    // a timestamp of 1,300,000 drifts 300,000 and is accepted, while 1,300,001 fails.
    __int128 drift = __int128(nowMs) - sent;
    if (drift < 0)
        drift = -drift;
    if (drift > kMaxTimestampDriftMs) {
        // A drift can exceed 64 bits: nowMs of -1 against a timestamp of UINT64_MAX gives 2^64,
        // which is shown as UINT64_MAX.
        const quint64 shown = drift > __int128(UINT64_MAX) ? UINT64_MAX : quint64(drift);
        return SenderAuthResult::fail(QStringLiteral("timestamp drift %1ms").arg(shown));
    }
    // Looked up after the drift test, so a stale message is reported by its drift even when its
    // nonce is known.
    if (cache.contains(*n))
        return SenderAuthResult::fail(QStringLiteral("nonce replay"));
    return SenderAuthResult::pass();
}

void recordNonce(const Json& message, NonceCache& cache, qint64 nowMs)
{
    // A malformed nonce is silently ignored. The time stored is the caller's nowMs, not the
    // message's timestamp, so the sender does not decide when the entry expires.
    if (const std::optional<QString> n = wellFormedNonce(message))
        cache.record(*n, nowMs);
}

QString newNonce()
{
    return secureRandomHex(kNonceBytes);
}

QString hmacSign(const QByteArray& key, const QString& text)
{
    // The signature covers the UTF-8 bytes exactly, so even a change of white space in the text
    // yields another one.
    const QByteArray data = text.toUtf8();
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    // A zero-length key still needs a valid pointer.
    static const unsigned char empty = 0;
    const void* keyData = key.isEmpty() ? static_cast<const void*>(&empty) : key.constData();
    if (!HMAC(EVP_sha256(), keyData, int(key.size()), reinterpret_cast<const unsigned char*>(data.constData()),
            size_t(data.size()), md, &len))
        throw std::runtime_error("HMAC-SHA-256 failed: " + opensslErrorText());
    // SHA-256 fills 32 of the buffer's bytes, and len limits the conversion to those, giving 64
    // characters.
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(md), int(len)).toHex());
}

bool hmacVerify(const QByteArray& key, const QString& text, const QString& signature)
{
    // The computed signature is lower-case hex, so the same digits in upper case do not match. A
    // failure inside hmacSign leaves here as an exception, not as false.
    return constantTimeEquals(hmacSign(key, text).toUtf8(), signature.toUtf8());
}

} // namespace tavelo::lan::ProtocolSecurity
