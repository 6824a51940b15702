/*
 * Turns results into bytes: an envelope is one action byte followed by whatever payload goes with
 * it. outcomeEnvelope picks between the two sides of an Outcome, sending an error through
 * textEnvelope and a value through the caller's encoder, and both paths end in envelope. The
 * record writers append bare fields in a fixed order, so a change of order here must be matched by
 * whatever reads them.
 */
#pragma once

// Result envelopes and the wire form of the result records.

#include "api_adb.h"
#include "api_net.h"
#include "panic.h"
#include "tavelo_core/core_interface.h"
#include "tavelo_core/wire_codec.h"

#include <functional>
#include <string>
#include <vector>

namespace tavelo::core {

using Envelope = std::vector<std::uint8_t>;

inline Envelope envelope(Action action, const std::function<void(wire::Writer&)>& payload = {})
{
    wire::Writer w;
    w.byte(static_cast<std::uint8_t>(action));
    // An empty function stands for no payload and leaves the action byte alone; calling it
    // unchecked would throw std::bad_function_call.
    if (payload)
        payload(w);
    return w.take();
}

inline Envelope textEnvelope(Action action, const std::string& text)
{
    return envelope(action, [&](wire::Writer& w) { w.text(text); });
}

// The error envelope of an error outcome, else the success envelope with `encode`'s payload.
template <typename T, typename Encode> Envelope outcomeEnvelope(const Outcome<T>& outcome, Encode encode)
{
    if (const auto* error = std::get_if<ErrorText>(&outcome))
        return textEnvelope(Action::error, error->text);
    return envelope(Action::success, [&](wire::Writer& w) { encode(w, std::get<T>(outcome)); });
}

inline void writeAdbDeviceEntries(wire::Writer& w, const std::vector<AdbDeviceEntry>& devices)
{
    w.count(devices.size());
    for (const auto& d : devices) {
        w.text(d.serial);
        w.i32(static_cast<std::int32_t>(d.state));
    }
}

inline void writeShellResult(wire::Writer& w, const AdbShellResult& r)
{
    w.i32(r.exitCode);
    w.text(r.stdoutText);
    w.text(r.stderrText);
}

inline void writeLanInterfaces(wire::Writer& w, const std::vector<LanInterface>& interfaces)
{
    w.count(interfaces.size());
    for (const auto& i : interfaces) {
        w.text(i.name);
        w.text(i.address);
        w.text(i.netmask);
        // The flag tells a reader whether one more text follows, so an interface without a
        // broadcast address ends here.
        w.boolean(i.broadcast.has_value());
        if (i.broadcast)
            w.text(*i.broadcast);
    }
}

} // namespace tavelo::core
