#pragma once

#include "services/records/errors.h"
#include "services/records/models.h"

#include <limits>
#include <optional>
#include <string>

// Small readers for decoding records from JSON objects; every mistyped value is a DecodeError.
namespace tavelo::lan::json {

inline QString text(const Json& j)
{
    return QString::fromStdString(j.get<std::string>());
}

// The value under `key`, or nullptr when the key is absent.
inline const Json* field(const Json& j, const char* key)
{
    auto it = j.find(key);
    return it == j.end() ? nullptr : &*it;
}

// The text under `key`; nothing when the key is absent or holds anything but a text.
inline std::optional<QString> textAt(const Json& j, const char* key)
{
    const Json* v = field(j, key);
    if (!v || !v->is_string())
        return std::nullopt;
    return text(*v);
}

// The text under `key`, or `fallback` when the key is absent or null; any other type is a DecodeError.
inline QString optionalText(const Json& j, const char* key, const QString& fallback)
{
    const Json* v = field(j, key);
    if (!v || v->is_null())
        return fallback;
    if (!v->is_string())
        throw DecodeError(std::string("\"") + key + "\" is not a text");
    return text(*v);
}

inline QString requireText(const Json& j, const char* key)
{
    const Json* v = field(j, key);
    if (!v || !v->is_string())
        throw DecodeError(std::string("\"") + key + "\" is not a text");
    return text(*v);
}

// A JSON integer (no fraction part or exponent) that fits 64 bits; 53317.0 is not one.
inline std::optional<qint64> asInteger(const Json* v)
{
    if (!v || !v->is_number_integer())
        return std::nullopt;
    if (v->is_number_unsigned() && v->get<std::uint64_t>() > std::uint64_t(std::numeric_limits<qint64>::max()))
        return std::nullopt;
    return v->get<qint64>();
}

inline qint64 requireInt(const Json& j, const char* key)
{
    if (auto v = asInteger(field(j, key)))
        return *v;
    throw DecodeError(std::string("\"") + key + "\" is not an integer");
}

// The enum value named by the text under `key`; `fallback` when it is absent, not a text or an unknown name.
template <typename E> E enumOr(const Json& j, const char* key, E fallback)
{
    const Json* v = field(j, key);
    if (!v || !v->is_string())
        return fallback;
    return enumFromName<E>(v->get_ref<const std::string&>()).value_or(fallback);
}

} // namespace tavelo::lan::json
