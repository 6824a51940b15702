#pragma once

// A phone whose every byte comes from the fuzzer, over the scripted link of the ADB tests.

#include "adb_message.h"
#include "adb_stream.h"
#include "fake_link.h"
#include "fuzz_input.h"

#include <memory>

namespace tavelo::fuzz {

// A transport to a phone that has accepted the host's first OPEN (local id 1, remote id 7).
struct FuzzPhone {
    FuzzPhone()
    {
        auto owned = std::make_unique<adb::test::FakeLink>();
        link = owned.get();
        transport.link = std::move(owned);
        startOver();
    }
    // Back to a just-connected transport, the link keeping its buffers.
    void startOver()
    {
        link->reset();
        transport.banner = "device::features=shell_v2,cmd";
        transport.next_local_id = 1;
        link->queueMessage({adb::A_OKAY, 7, 1, {}});
    }
    // The input, cut into pieces, as the payloads of the phone's WRTE messages on the stream, then its CLSE.
    void writesOf(const std::uint8_t* data, std::size_t size)
    {
        for (const auto piece : chunks(data, size))
            link->queueMessage({adb::A_WRTE, 7, 1, std::vector<std::uint8_t>(piece.begin(), piece.end())});
        link->queueMessage({adb::A_CLSE, 7, 1, {}});
    }

    adb::AdbTransport transport;
    adb::test::FakeLink* link = nullptr;
};

// The phone of this run: one for every run of the program, so that no run pays for making a link's buffers.
inline FuzzPhone& freshPhone()
{
    static FuzzPhone phone;
    phone.startOver();
    return phone;
}

} // namespace tavelo::fuzz
