/*
 * Runs a command on a device and collects its output and exit status. The feature list in the
 * banner selects the path: a packet protocol that carries the status itself, or a plain stream in
 * which a printed marker carries it. Both paths cap the collected output, and both treat an end
 * without a status as a failure.
 */
#include "adb_shell.h"

#include <algorithm>
#include <charconv>

namespace tavelo::adb {

namespace {

constexpr std::uint8_t kStdout = 1;
constexpr std::uint8_t kStderr = 2;
constexpr std::uint8_t kExit = 3;

AdbError tooMuchOutput()
{
    return AdbError::malformed("the command's output exceeds " + std::to_string(kShellMaxOutput >> 20) + " MiB");
}

// The exit status that the marker left at the end of an "exec:" output; the output is cut before the marker.
std::optional<std::int32_t> takeExitMarker(std::vector<std::uint8_t>& out)
{
    const std::string_view marker(kExecExitMarker);
    // Works backwards from the end, past line breaks and then digits, to where the marker must
    // end. A command that prints "hi\n" and succeeds gives "hi\n\n__tavelo_exit_status__0\n": the
    // digits are "0", and the cut leaves "hi\n", since the marker's own leading newline goes too.
    auto end = out.end();
    while (end != out.begin() && (*(end - 1) == '\n' || *(end - 1) == '\r'))
        --end;
    auto digits = end;
    while (digits != out.begin() && std::isdigit(*(digits - 1)))
        --digits;
    // Without digits, or with too few bytes before them to hold the marker, there is no status;
    // the length test also keeps markerStart inside the buffer.
    if (digits == end || static_cast<std::size_t>(digits - out.begin()) < marker.size())
        return std::nullopt;
    const auto markerStart = digits - static_cast<std::ptrdiff_t>(marker.size());
    if (!std::equal(markerStart, digits, marker.begin()))
        return std::nullopt;
    int status = 0;
    const auto* first = reinterpret_cast<const char*>(&*digits);
    // A number too large for an int is reported as no status.
    if (std::from_chars(first, first + (end - digits), status).ec != std::errc())
        return std::nullopt;
    out.erase(markerStart, out.end());
    return status;
}

} // namespace

bool has_device_feature(const AdbTransport& transport, const std::string& feature)
{
    const std::string& banner = transport.banner;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = banner.find(';', start);
        // The view points into the banner, so splitting copies nothing; the last part runs to the
        // end of the banner.
        const std::string_view part(banner.data() + start, (end == std::string::npos ? banner.size() : end) - start);
        if (part.size() >= 9 && part.substr(0, 9) == "features=") {
            std::string_view list = part.substr(9);
            for (;;) {
                const std::size_t comma = list.find(',');
                // Whole names are compared, so "shell" does not match an entry "shell_v2". For the
                // last entry `comma` is npos and substr takes all that is left.
                if (list.substr(0, comma) == feature)
                    return true;
                if (comma == std::string_view::npos)
                    return false;
                list.remove_prefix(comma + 1);
            }
        }
        if (end == std::string::npos)
            return false;
        start = end + 1;
    }
}

AdbResult<ShellOutput> read_shell_v2(AdbStreamReader& reader)
{
    ShellOutput out;
    for (;;) {
        // Each packet starts with one id byte and a four-byte little-endian length: 01 05 00 00 00
        // announces five bytes of standard output.
        auto header = sync_read_packet(reader, 5);
        if (!header) {
            if (header.error().kind() == AdbError::Kind::StreamClosed)
                return AdbError::deviceFailure("the shell ended without an exit status");
            return header.error();
        }
        const std::uint8_t id = header.value()[0];
        // The top byte is widened before the shift because a uint8_t promotes to int, where 0x80
        // << 24 does not fit.
        const std::uint32_t length = header.value()[1] | header.value()[2] << 8 | header.value()[3] << 16
            | static_cast<std::uint32_t>(header.value()[4]) << 24;
        if (length > kShellMaxPacket)
            return AdbError::malformed("shell packet of " + std::to_string(length) + " bytes");
        auto payload = sync_read_packet(reader, length);
        if (!payload)
            return payload.error();
        auto& bytes = payload.value();
        // Tested before the append and over both outputs together, so the stored total never
        // passes the limit.
        if ((id == kStdout || id == kStderr)
            && out.stdout_.size() + out.stderr_.size() + bytes.size() > kShellMaxOutput)
            return tooMuchOutput();
        if (id == kStdout) {
            out.stdout_.insert(out.stdout_.end(), bytes.begin(), bytes.end());
        } else if (id == kStderr) {
            out.stderr_.insert(out.stderr_.end(), bytes.begin(), bytes.end());
        } else if (id == kExit) {
            // An exit packet without payload counts as status 0. Packets with other ids are read
            // in full and dropped, which keeps the reader at a packet boundary.
            out.exit_code = bytes.empty() ? 0 : bytes[0];
            return out;
        }
    }
}

AdbResult<ShellOutput> run_shell(AdbTransport& transport, const std::string& command)
{
    if (has_device_feature(transport, "shell_v2")) {
        auto stream = open_stream(transport, "shell,v2,raw:" + command);
        if (!stream)
            return stream.error();
        AdbStreamReader reader(std::move(stream).value());
        return read_shell_v2(reader);
    }
    // "exec:" has no exit status of its own: the command runs in a subshell (so that its own exit or a trailing
    // comment cannot skip the report) and its status is printed after its output.
    auto stream = open_stream(
        transport, "exec:(" + command + "\n); printf '\\n" + std::string(kExecExitMarker).substr(1) + "%d\\n' \"$?\"");
    if (!stream)
        return stream.error();
    ShellOutput out;
    for (;;) {
        auto payload = stream.value().read();
        if (!payload)
            return payload.error();
        // An empty optional means that the device closed the stream; the marker can be sought only
        // then, since it may be split between payloads.
        if (!payload.value())
            break;
        if (out.stdout_.size() + payload.value()->size() > kShellMaxOutput)
            return tooMuchOutput();
        out.stdout_.insert(out.stdout_.end(), payload.value()->begin(), payload.value()->end());
    }
    const auto status = takeExitMarker(out.stdout_);
    if (!status)
        return AdbError::deviceFailure("the command ended without an exit status");
    out.exit_code = *status;
    return out;
}

} // namespace tavelo::adb
