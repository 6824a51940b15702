#pragma once

#include "services/records/models.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <stdexcept>

namespace tavelo::lan {

// A stored text that is not a signed envelope at all: "not json" or "not signed envelope".
class EnvelopeFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Records kept as the exact JSON text that was signed, with its HMAC-SHA-256 signature.
struct SignedRecordEnvelope {
    QString records;
    QString sig;

    static SignedRecordEnvelope sign(const QByteArray& key, const QString& records);
    // {"records": <text>, "sig": <text>}
    Json toJson() const;
    // The records text when the stored envelope's signature is valid; nothing when it is not. Throws
    // EnvelopeFormatError when the stored text is not a JSON object or lacks the two texts.
    static std::optional<QString> verify(const QByteArray& key, const QString& stored);
};

} // namespace tavelo::lan
