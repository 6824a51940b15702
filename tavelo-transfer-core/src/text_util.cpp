#include "text_util.h"

#include "tavelo_core/wire_codec.h"

#include <charconv>
#include <cstring>

namespace tavelo::core {

std::string systemErrorText(int errnum)
{
    char buf[256];
    // GNU strerror_r: returns the message, which may or may not live in buf.
    const char* description = strerror_r(errnum, buf, sizeof buf);
    return std::string(description) + " (os error " + std::to_string(errnum) + ")";
}

std::string toUtf8Lossy(std::string_view bytes)
{
    if (wire::isValidUtf8(bytes))
        return std::string(bytes);
    static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(bytes.size() + 8);
    const auto* begin = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = begin + bytes.size();
    for (const auto* p = begin; p < end;) {
        const int n = wire::utf8SequenceLength(p, end);
        if (n > 0)
            out.append(reinterpret_cast<const char*>(p), static_cast<std::size_t>(n));
        else
            out.append(kReplacement);
        p += n > 0 ? n : -n;
    }
    return out;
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
    for (char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
    }
    // Parse with the sign so that the most negative value fits.
    std::string signedDigits = negative ? "-" + std::string(digits) : std::string(digits);
    long long value = 0;
    const auto [end, ec] = std::from_chars(signedDigits.data(), signedDigits.data() + signedDigits.size(), value);
    if (ec != std::errc() || end != signedDigits.data() + signedDigits.size())
        return std::nullopt;
    return value;
}

}  // namespace tavelo::core
