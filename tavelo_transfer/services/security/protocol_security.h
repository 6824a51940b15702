#pragma once

#include "services/records/models.h"

#include <QByteArray>
#include <QSslCertificate>
#include <QString>

#include <optional>

namespace tavelo::lan {

class NonceCache;

// The protocol identifier every LAN message carries under "magic", and the protocol version pair requests need.
inline constexpr std::string_view kProtocolMagic = "TAVELO_TRANSFER_V1";
inline constexpr int kRequiredProtocolVersion = 3;
// How far a message's timestamp may be from this device's clock.
inline constexpr qint64 kMaxTimestampDriftMs = 300'000;

// A verdict on a message and, when it fails, the reason for the log.
struct SenderAuthResult {
    bool ok = true;
    std::optional<QString> reason;

    static SenderAuthResult pass() { return {}; }
    static SenderAuthResult fail(QString why) { return {false, std::move(why)}; }
};

// Checks the LAN protocol's receivers apply to every message, and the functions that sign and verify.
namespace ProtocolSecurity {

// True when "magic" is a text equal to the protocol identifier (compared in constant time).
bool validateProtocolEnvelope(const Json& message);
// "bad magic", "missing protocolVersion", "protocolVersion <v> < required 3", or ok.
SenderAuthResult validatePairRequestEnvelope(const Json& message);
// The sender id must equal the common name of the peer's certificate (compared in constant time).
SenderAuthResult verifySenderMatchesCert(const std::optional<QString>& senderId, const QSslCertificate& peerCert);
// The certificate subject's one common name, read from its structure; nothing when there is none, or more than one.
std::optional<QString> cnFromCert(const QSslCertificate& cert);
// "timestamp" within the drift limit and "nonce" a new one of 32 hexadecimal characters (any other form counts as
// missing). Records nothing: the receiver records the nonce with recordNonce once every other check has passed.
SenderAuthResult validateNonceTimestamp(const Json& message, const NonceCache& cache, qint64 nowMs);
// Records the nonce of a message that passed validateNonceTimestamp and every other check.
void recordNonce(const Json& message, NonceCache& cache, qint64 nowMs);
// 16 secure random bytes as 32 lower-case hexadecimal characters.
QString newNonce();

// HMAC-SHA-256 of the UTF-8 text, 64 lower-case hexadecimal characters.
QString hmacSign(const QByteArray& key, const QString& text);
// True when `signature` equals the text's signature exactly (constant time wherever they differ).
bool hmacVerify(const QByteArray& key, const QString& text, const QString& signature);

// Constant-time equality of two byte strings of the same length; false at once for different lengths.
bool constantTimeEquals(const QByteArray& a, const QByteArray& b);

} // namespace ProtocolSecurity

} // namespace tavelo::lan
