/*
 * Connects to a phone: loads the host key, opens the USB device and runs the CNXN and AUTH
 * exchange that yields an AdbTransport. The handshake owns the link while it runs, so an early
 * return drops it, and success moves it into the transport. Its loop reads with a short time-out
 * and takes a timed-out read as a chance to look at the clock.
 */
#include "adb_transport.h"

#include "tavelo_core/utf8.h"
#include "usb_link.h"

namespace tavelo::adb {

// Cuts zeros from the end only, so a NUL inside the text stays; an all-NUL payload leaves nothing
// to decode.
std::string decodeBanner(const std::vector<std::uint8_t>& payload)
{
    std::size_t end = payload.size();
    while (end > 0 && payload[end - 1] == 0)
        --end;
    return core::wire::toUtf8Lossy(std::string_view(reinterpret_cast<const char*>(payload.data()), end));
}

AdbResult<AdbTransport> adb_handshake(std::unique_ptr<AdbLink> link, EVP_PKEY* key, const HandshakeTimings& timings)
{
    link->setReadTimeout(timings.pollInterval);
    AdbMessage cnxn{A_CNXN, kProtocolVersion, kMaxPayload, {}};
    cnxn.payload.assign(kHostBanner, kHostBanner + sizeof kHostBanner); // with its NUL
    if (auto sent = write_message(*link, cnxn); !sent)
        return sent.error();

    const auto deadline = std::chrono::steady_clock::now() + timings.deadline;
    bool signatureSent = false;
    for (;;) {
        // Looked at between reads, so the handshake can overrun the deadline by one read. Once a
        // signature has gone out, running out of time counts as a key the phone has not accepted.
        if (std::chrono::steady_clock::now() > deadline)
            return signatureSent ? AdbError::unauthorized() : AdbError::usb("device never answered CNXN");
        auto message = read_message(*link);
        if (!message) {
            if (message.error().isTimeout())
                continue;
            return message.error();
        }
        const AdbMessage& m = message.value();
        if (m.command == A_AUTH && m.arg0 == kAuthToken) {
            AdbMessage answer{A_AUTH, 0, 0, {}};
            if (!signatureSent) {
                auto signature = sign_auth_token(key, m.payload);
                if (!signature)
                    return signature.error();
                answer.arg0 = kAuthSignature;
                answer.payload = std::move(signature).value();
            } else {
                answer.arg0 = kAuthPublicKey;
                answer.payload = encode_public_key(key);
            }
            if (auto sent = write_message(*link, answer); !sent)
                return sent.error();
            signatureSent = true;
        } else if (m.command == A_CNXN) {
            // Left at the polling value, a slow service would soon time out, and DeviceRegistry
            // drops the connection on a time-out.
            link->setReadTimeout(timings.connectedReadTimeout);
            return AdbTransport{std::move(link), decodeBanner(m.payload), 1};
        }
        // Anything else is dropped.
    }
}

AdbResult<AdbTransport> adb_connect(
    const std::string& serial, const std::string& keyDir, const HandshakeTimings& timings)
{
    auto key = load_or_create_key(keyDir);
    if (!key)
        return key.error();
    auto link = open_usb_device(serial);
    if (!link)
        return link.error();
    return adb_handshake(std::move(link).value(), key.value().get(), timings);
}

} // namespace tavelo::adb
