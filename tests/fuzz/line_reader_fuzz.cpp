// The LAN connection's line reader fed a peer's bytes in arbitrary pieces, and every line through the checks each
// message meets first: JSON, the protocol envelope, the pairing envelope, and timestamp and nonce.
#include "fuzz_input.h"
#include "memory_preference_store.h"
#include "platform/clock.h"
#include "services/connections/line_reader.h"
#include "services/records/models.h"
#include "services/security/nonce_cache.h"
#include "services/security/protocol_security.h"

#include <cstdint>

using namespace tavelo;
using namespace tavelo::lan;

namespace {
struct FixedClock final : tavelo::Clock {
    qint64 nowMs() const override { return 1'700'000'000'000; }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static FixedClock clock;
    NonceCache cache(std::make_shared<test::MemoryPreferenceStore>(), clock);
    LineReader reader;
    for (const auto piece : fuzz::chunks(data, size)) {
        const LineReader::Chunk chunk = reader.feed(QByteArray(piece.data(), static_cast<qsizetype>(piece.size())));
        for (const QString& line : chunk.lines) {
            const QByteArray utf8 = line.toUtf8();
            const Json message = Json::parse(utf8.cbegin(), utf8.cend(), nullptr, false);
            if (message.is_discarded())
                continue;
            ProtocolSecurity::validateProtocolEnvelope(message);
            ProtocolSecurity::validatePairRequestEnvelope(message);
            ProtocolSecurity::validateNonceTimestamp(message, cache, clock.nowMs());
        }
    }
    return 0;
}
