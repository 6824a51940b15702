#pragma once

#include "tavelo_core/utf8.h"

#include <optional>
#include <string>
#include <string_view>

namespace tavelo::core {

// "<description> (os error <number>)" for a system error number.
std::string systemErrorText(int errnum);

using wire::toUtf8Lossy;

// A decimal signed 64-bit integer with an optional leading sign and nothing else; none when `text` is not one.
std::optional<long long> parseDecimalI64(std::string_view text);

} // namespace tavelo::core
