/*
 * Formats system error numbers as text and parses signed decimal integers strictly. The parser
 * takes off at most one sign, accepts only digits after it, reads them as an unsigned magnitude
 * and applies the sign last, so that both ends of the 64-bit range can be checked without
 * overflow.
 */
#include "text_util.h"

#include "tavelo_core/wire_codec.h"

#include <charconv>
#include <cstring>
#include <limits>

namespace tavelo::core {

std::string systemErrorText(int errnum)
{
    char buf[256];
    // GNU strerror_r: returns the message, which may or may not live in buf.
    const char* description = strerror_r(errnum, buf, sizeof buf);
    return std::string(description) + " (os error " + std::to_string(errnum) + ")";
}

std::optional<long long> parseDecimalI64(std::string_view text)
{
    if (text.empty())
        return std::nullopt;
    std::string_view digits = text;
    bool negative = false;
    if (digits.front() == '+' || digits.front() == '-') {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    if (digits.empty())
        return std::nullopt;
    // Refuses a second sign, spaces and trailing text: "+-5" and "12 " both give none.
    for (char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
    }
    unsigned long long magnitude = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
    // A magnitude beyond the unsigned 64-bit range is reported through ec.
    if (ec != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    constexpr auto kMax = static_cast<unsigned long long>(std::numeric_limits<long long>::max());
    if (!negative)
        return magnitude <= kMax ? std::optional<long long>(static_cast<long long>(magnitude)) : std::nullopt;
    // The negative side reaches one further: 9223372036854775808 is accepted with a minus and
    // refused without one.
    if (magnitude > kMax + 1)
        return std::nullopt;
    // The minimum is returned directly because its magnitude does not fit a long long and so could
    // not be negated as one.
    return magnitude == kMax + 1 ? std::numeric_limits<long long>::min() : -static_cast<long long>(magnitude);
}

} // namespace tavelo::core
