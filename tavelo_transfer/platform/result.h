#pragma once

#include <string>
#include <utility>
#include <variant>

namespace tavelo {

// A value or an error text: how errors travel where nothing may throw (the platform edge).
template <typename T> class [[nodiscard]] Result {
public:
    static Result ok(T value) { return Result(std::in_place_index<0>, std::move(value)); }
    static Result fail(std::string error) { return Result(std::in_place_index<1>, std::move(error)); }

    bool isOk() const { return _v.index() == 0; }
    explicit operator bool() const { return isOk(); }

    const T& value() const& { return std::get<0>(_v); }
    T& value() & { return std::get<0>(_v); }
    T&& value() && { return std::get<0>(std::move(_v)); }
    const std::string& error() const { return std::get<1>(_v); }

    T valueOr(T fallback) const { return isOk() ? value() : std::move(fallback); }

private:
    template <std::size_t I, typename U>
    Result(std::in_place_index_t<I> i, U&& u)
        : _v(i, std::forward<U>(u))
    {
    }
    std::variant<T, std::string> _v;
};

// Result of an operation that has no value.
struct Unit { };
using Status = Result<Unit>;

inline Status okStatus()
{
    return Status::ok(Unit{});
}

} // namespace tavelo
