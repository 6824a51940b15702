/*
 * Carries either a value or an error in one variant, so callers test the result before they take a
 * side. Asking for the side that is not held throws std::bad_variant_access.
 */
#pragma once

#include "adb_error.h"

#include <utility>
#include <variant>

namespace tavelo::adb {

// A value or the AdbError that stopped the operation.
template <typename T> class [[nodiscard]] AdbResult {
public:
    // Implicit, like the error constructor, so functions can return a plain value or an AdbError.
    AdbResult(T value)
        : _v(std::in_place_index<0>, std::move(value))
    {
    }
    AdbResult(AdbError error)
        : _v(std::in_place_index<1>, std::move(error))
    {
    }

    bool ok() const { return _v.index() == 0; }
    explicit operator bool() const { return ok(); }
    T& value() & { return std::get<0>(_v); }
    const T& value() const& { return std::get<0>(_v); }
    // Lets move-only values be taken out of a temporary result.
    T&& value() && { return std::get<0>(std::move(_v)); }
    const AdbError& error() const { return std::get<1>(_v); }

private:
    std::variant<T, AdbError> _v;
};

struct Done { };
using AdbStatus = AdbResult<Done>;

inline AdbStatus success()
{
    return Done{};
}

} // namespace tavelo::adb
