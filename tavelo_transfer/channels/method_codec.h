#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <optional>

namespace tavelo {

// The binary codec of the method channels between the host executable and the App library.
//
// Values: null (an invalid QVariant), bool, 64-bit integer (QMetaType::LongLong), double, text (QString),
// byte list (QByteArray; never confused with a text), list (QVariantList) and map with text keys
// (QVariantMap). Any other integer type is sent as a 64-bit integer and a QStringList as a list of texts;
// other types cannot be sent.
//
// A call is the method name followed by one argument value. A reply envelope is a success with one value,
// an error (code, message, details) or "not implemented", which is the empty message.

struct MethodCall {
    QString method;
    QVariant arguments;
};

struct MethodResult {
    enum class Kind { success, error, notImplemented };

    Kind kind = Kind::notImplemented;
    QVariant value; // success
    QString errorCode;
    QString errorMessage;
    QVariant errorDetails;

    static MethodResult success(QVariant value = {}) { return {Kind::success, std::move(value), {}, {}, {}}; }
    static MethodResult error(QString code, QString message = {}, QVariant details = {})
    {
        return {Kind::error, {}, std::move(code), std::move(message), std::move(details)};
    }
    static MethodResult notImplemented() { return {}; }

    bool isSuccess() const { return kind == Kind::success; }
    bool isError() const { return kind == Kind::error; }
    bool isNotImplemented() const { return kind == Kind::notImplemented; }
};

namespace method_codec {

// Limits for messages read from the other side.
inline constexpr int kMaxDepth = 32;
inline constexpr qsizetype kMaxMessageBytes = 64 * 1024 * 1024;

// The encoded value, or nothing when the value (or one inside it) has a type the codec cannot carry.
[[nodiscard]] std::optional<QByteArray> encodeValue(const QVariant& value);
// The decoded value, or nothing when the bytes are not exactly one well-formed value.
[[nodiscard]] std::optional<QVariant> decodeValue(const QByteArray& bytes);

[[nodiscard]] std::optional<QByteArray> encodeMethodCall(const MethodCall& call);
[[nodiscard]] std::optional<MethodCall> decodeMethodCall(const QByteArray& bytes);

// A result that cannot be encoded (its value has an unsupported type) becomes an error envelope.
[[nodiscard]] QByteArray encodeEnvelope(const MethodResult& result);
// The empty message decodes as "not implemented"; malformed bytes decode as an error with the code "bad-reply".
[[nodiscard]] MethodResult decodeEnvelope(const QByteArray& bytes);

} // namespace method_codec

} // namespace tavelo
