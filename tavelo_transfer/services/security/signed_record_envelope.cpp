/*
 * Wraps a text with its keyed signature and gives the text back once the signature has been
 * confirmed. The records travel as a JSON string, not as nested JSON, so the signed characters
 * survive storage unchanged.
 */
#include "signed_record_envelope.h"

#include "services/security/protocol_security.h"

namespace tavelo::lan {

SignedRecordEnvelope SignedRecordEnvelope::sign(const QByteArray& key, const QString& records)
{
    return {records, ProtocolSecurity::hmacSign(key, records)};
}

Json SignedRecordEnvelope::toJson() const
{
    return Json{{"records", records.toStdString()}, {"sig", sig.toStdString()}};
}

std::optional<QString> SignedRecordEnvelope::verify(const QByteArray& key, const QString& stored)
{
    const Json j = Json::parse(stored.toStdString(), nullptr, false);
    // A bare array such as [] parses but is no object, so it throws here like broken JSON.
    if (j.is_discarded() || !j.is_object())
        throw EnvelopeFormatError("not json");
    const auto records = j.find("records");
    const auto sig = j.find("sig");
    if (records == j.end() || !records->is_string() || sig == j.end() || !sig->is_string())
        throw EnvelopeFormatError("not signed envelope");
    const QString text = QString::fromStdString(records->get<std::string>());
    // A mismatch returns nothing instead of throwing, which lets the caller tell a wrong signature
    // from an unsigned form.
    if (!ProtocolSecurity::hmacVerify(key, text, QString::fromStdString(sig->get<std::string>())))
        return std::nullopt;
    return text;
}

} // namespace tavelo::lan
