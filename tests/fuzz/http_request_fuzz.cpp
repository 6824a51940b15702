// The HTTP request layer: a browser's or any client's bytes in arbitrary pieces, several requests on one connection.
#include "fuzz_input.h"
#include "http/request_parser.h"

#include <cstdint>
#include <memory>

using namespace tavelo::http;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    QByteArray body;
    auto parser = std::make_unique<RequestParser>(body, 8192, 65536);
    QByteArray pending;
    for (const auto piece : tavelo::fuzz::chunks(data, size)) {
        pending.append(piece.data(), static_cast<qsizetype>(piece.size()));
        while (!pending.isEmpty()) {
            int refusal = 0;
            const qsizetype used = parser->put(QByteArrayView(pending), refusal);
            if (used < 0 || used > pending.size())
                __builtin_trap();
            if (refusal != 0)
                return 0; // the connection is answered and closed
            pending.remove(0, used);
            if (parser->done()) {
                if (!parser->keepAlive())
                    return 0;
                body.clear();
                parser = std::make_unique<RequestParser>(body, 8192, 65536);
                continue;
            }
            if (used == 0)
                break; // needs more bytes
        }
    }
    return 0;
}
