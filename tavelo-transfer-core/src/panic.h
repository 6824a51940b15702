#pragma once

#include <stdexcept>
#include <string>
#include <variant>

namespace tavelo::core {

// A fault that ends the current call with a panic envelope: a malformed call or a broken invariant.
// Any other exception that reaches an entry point is treated the same way.
class Panic : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline const char* const kUnreachable = "internal error: entered unreachable code";

// The error payload of a function that has one: a text.
struct ErrorText {
    std::string text;
};

// A function's value or its error text.
template <typename T> using Outcome = std::variant<T, ErrorText>;

// The value of a function that returns nothing.
struct Nothing { };

} // namespace tavelo::core
