/*
 * Plays the device side of the ADB protocol on a loopback port, so that host code can be tested
 * without a phone. An accept thread gives each connection a reading thread, which answers the
 * handshake and starts one worker thread for every stream it opens. Data from the host goes
 * through a bounded queue to the worker, and a worker's writes wait for the host's OKAY; both
 * threads write to the socket under one lock. Trusted keys, counters, the service factory and the
 * open sockets are shared between connections under `_mutex`.
 */
#include "adb_device_simulator.h"

#include "adb_keys.h"
#include "adb_transport.h"
#include "tcp_link.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <deque>

namespace tavelo::adb::test {

namespace {

constexpr std::chrono::milliseconds kPoll{100};

std::vector<std::uint8_t> fromBase64(const std::string& text)
{
    std::vector<std::uint8_t> out(text.size() / 4 * 3 + 3);
    const int n = EVP_DecodeBlock(
        out.data(), reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    // Example: "QUI=" decodes to 'A', 'B' and a zero, so n is 3 and the loop below drops one byte.
    // Text that isn't base64 gives an empty vector.
    if (n < 0)
        return {};
    out.resize(static_cast<std::size_t>(n));
    // EVP_DecodeBlock keeps the zero bytes that stand for "=" padding.
    for (auto it = text.rbegin(); it != text.rend() && *it == '='; ++it)
        out.pop_back();
    return out;
}

// The RSA public key of an Android public-key structure.
EVP_PKEY* keyFromAndroid(const std::vector<std::uint8_t>& raw)
{
    if (raw.size() != kAndroidPublicKeySize)
        return nullptr;
    // The structure stores the modulus with its lowest byte first. Its exponent isn't read; 65537
    // is set instead.
    BIGNUM* n = BN_lebin2bn(raw.data() + 8, 256, nullptr);
    BIGNUM* e = BN_new();
    BN_set_word(e, 65537);
    OSSL_PARAM_BLD* bld = OSSL_PARAM_BLD_new();
    OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_N, n);
    OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_E, e);
    // The builder keeps pointers to n and e until this call copies them, so they are freed only at
    // the end.
    OSSL_PARAM* params = OSSL_PARAM_BLD_to_param(bld);
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr);
    EVP_PKEY* key = nullptr;
    if (ctx && EVP_PKEY_fromdata_init(ctx) == 1)
        EVP_PKEY_fromdata(ctx, &key, EVP_PKEY_PUBLIC_KEY, params);
    EVP_PKEY_CTX_free(ctx);
    OSSL_PARAM_free(params);
    OSSL_PARAM_BLD_free(bld);
    BN_free(n);
    BN_free(e);
    return key;
}

// One connection's writer, shared by the reading thread and the services.
struct Wire {
    explicit Wire(int fd)
        : link(fd)
    {
    }
    TcpLink link;
    std::mutex writing;
    bool send(const AdbMessage& m)
    {
        std::lock_guard guard(writing);
        return static_cast<bool>(write_message(link, m));
    }
};

// One stream's state, shared by the connection's reading thread and the service's thread.
class StreamState final : public AdbDeviceSimulator::StreamIo {
public:
    StreamState(Wire& wire, std::uint32_t deviceId, std::uint32_t hostId)
        : _wire(wire)
        , _deviceId(deviceId)
        , _hostId(hostId)
    {
    }

    std::optional<std::vector<std::uint8_t>> receive() override
    {
        std::unique_lock lock(_mutex);
        // What is queued is still handed out after a close: the end is reported only when the
        // queue is empty.
        _changed.wait(lock, [&] { return !_incoming.empty() || _closed; });
        if (_incoming.empty())
            return std::nullopt;
        auto data = std::move(_incoming.front());
        _incoming.pop_front();
        _incomingBytes -= data.size();
        _changed.notify_all();
        return data;
    }
    bool send(const std::vector<std::uint8_t>& data) override
    {
        // Cuts the data into pieces of at most kMaxPayload and lets one be unacknowledged at a
        // time: for 2.5 times that size, three messages go out, the second and third each after an
        // OKAY. The OKAY of the last piece isn't waited for here but by the next send.
        for (std::size_t at = 0; at < data.size(); at += kMaxPayload) {
            const std::size_t n = std::min<std::size_t>(kMaxPayload, data.size() - at);
            {
                std::unique_lock lock(_mutex);
                _changed.wait(lock, [&] { return !_awaitingOkay || _closed; });
                if (_closed)
                    return false;
                // Set before the write: the OKAY may arrive as soon as the message is out, and
                // setting the flag after it could leave the next piece waiting for good.
                _awaitingOkay = true;
            }
            AdbMessage m{A_WRTE, _deviceId, _hostId,
                std::vector<std::uint8_t>(data.begin() + static_cast<std::ptrdiff_t>(at),
                    data.begin() + static_cast<std::ptrdiff_t>(at + n))};
            if (!_wire.send(m))
                return false;
        }
        return true;
    }
    void close() override
    {
        bool send = false;
        {
            std::lock_guard guard(_mutex);
            // close() and hostClosed() both test and set `_closed` under the lock, so only one of
            // them finds it false and the device sends CLSE once at most.
            send = !_closed;
            _closed = true;
            _changed.notify_all();
        }
        if (send)
            _wire.send({A_CLSE, _deviceId, _hostId, {}});
    }

    // From the reading thread, which waits while the service has much left to take (as a phone stops reading the
    // cable), so that a fast host is held back instead of queueing its whole push here.
    void delivered(std::vector<std::uint8_t> data)
    {
        std::unique_lock lock(_mutex);
        // The check is on what is already queued, so one more message may go over the limit. A
        // close ends the wait too. While it lasts, nothing else is read from this connection.
        _changed.wait(lock, [&] { return _incomingBytes < kMaxQueuedBytes || _closed; });
        _incomingBytes += data.size();
        _incoming.push_back(std::move(data));
        _changed.notify_all();
    }
    void okay()
    {
        std::lock_guard guard(_mutex);
        _awaitingOkay = false;
        _changed.notify_all();
    }
    // The host closed the stream, or the connection ended; true when the device still has to answer with CLSE.
    bool hostClosed()
    {
        std::lock_guard guard(_mutex);
        const bool answer = !_closed;
        _closed = true;
        _changed.notify_all();
        return answer;
    }
    std::uint32_t hostId() const { return _hostId; }

private:
    // Lives on the stack of _serve, which joins every worker before it returns.
    Wire& _wire;
    std::uint32_t _deviceId, _hostId;
    std::mutex _mutex;
    std::condition_variable _changed;
    static constexpr std::size_t kMaxQueuedBytes = 4 << 20;
    std::deque<std::vector<std::uint8_t>> _incoming;
    std::size_t _incomingBytes = 0;
    bool _awaitingOkay = false;
    bool _closed = false;
};

} // namespace

AdbResult<AdbTransport> connectToSimulator(std::uint16_t port, const std::string& keyDir)
{
    auto key = load_or_create_key(keyDir);
    if (!key)
        return key.error();
    auto link = TcpLink::connect("127.0.0.1", port);
    if (!link)
        return link.error();
    return adb_handshake(std::move(link).value(), key.value().get());
}

std::string publicKeyBase64(const std::string& text)
{
    // The length 2 is given because a string built from the literal alone would end at the NUL.
    // With neither character found, `end` is npos and the whole text is kept; "AAAA user@host"
    // gives "AAAA".
    const auto end = text.find_first_of(std::string(" \0", 2));
    return text.substr(0, end);
}

AdbDeviceSimulator::AdbDeviceSimulator(Options options)
    : _options(std::move(options))
{
    _listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port stays 0, so the system picks a free one, and getsockname reads it back.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (_listenFd < 0 || ::bind(_listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0
        || ::listen(_listenFd, 8) != 0 || ::getsockname(_listenFd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        throw std::runtime_error("the ADB device simulator could not listen");
    _port = ntohs(addr.sin_port);
    _acceptThread = std::thread([this] { _acceptLoop(); });
}

AdbDeviceSimulator::~AdbDeviceSimulator()
{
    // The flag comes first, so that the accept loop takes its failed accept as the end. Joining
    // that loop before the swap means no connection can be added later.
    _stopping = true;
    ::shutdown(_listenFd, SHUT_RDWR);
    _acceptThread.join();
    ::close(_listenFd);
    std::vector<std::thread> connections;
    {
        std::lock_guard guard(_mutex);
        for (int fd : _openFds)
            ::shutdown(fd, SHUT_RDWR);
        // The threads are joined without the lock, since _serve takes it once more before it ends.
        connections.swap(_connections);
    }
    for (auto& t : connections)
        t.join();
}

void AdbDeviceSimulator::setServiceFactory(ServiceFactory factory)
{
    std::lock_guard guard(_mutex);
    _services = std::move(factory);
}

void AdbDeviceSimulator::trust(const std::string& publicKeyText)
{
    std::lock_guard guard(_mutex);
    _trusted.push_back(publicKeyBase64(publicKeyText));
}

std::size_t AdbDeviceSimulator::trustedKeyCount() const
{
    std::lock_guard guard(_mutex);
    return _trusted.size();
}

AdbDeviceSimulator::Counters AdbDeviceSimulator::counters() const
{
    std::lock_guard guard(_mutex);
    return _counters;
}

bool AdbDeviceSimulator::waitFor(const std::function<bool(const Counters&)>& done) const
{
    std::unique_lock lock(_mutex);
    // `done` runs with `_mutex` held, so it must not call counters() or another method that takes
    // the lock. After 60 seconds without success the result is false.
    return _changed.wait_for(lock, std::chrono::seconds(60), [&] { return done(_counters); });
}

void AdbDeviceSimulator::_acceptLoop()
{
    while (!_stopping) {
        const int fd = ::accept4(_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (_stopping)
                return;
            continue;
        }
        std::lock_guard guard(_mutex);
        _openFds.insert(fd);
        _connections.emplace_back([this, fd] { _serve(fd); });
    }
}

AdbDeviceSimulator::Service AdbDeviceSimulator::_builtIn(const std::string& destination, int fd)
{
    const std::string& storage = _options.storage;
    if (destination == "sync:")
        return syncService(
            storage, _pulledBytes, _options.disconnectAfterPulledBytes, [fd] { ::shutdown(fd, SHUT_RDWR); });
    // "shell,v2,raw:<command>" and other option lists before the colon; "shell:<command>"; "exec:<command>"
    const std::size_t colon = destination.find(':');
    if (colon == std::string::npos)
        return {};
    // Only the first colon splits: "shell,v2,raw:ls a:b" gives the kind "shell,v2,raw" and the
    // command "ls a:b". Without v2 among the options, a "shell," request gets the empty service,
    // which _serve answers with a refusal.
    const std::string kind = destination.substr(0, colon);
    const std::string command = destination.substr(colon + 1);
    if (kind == "exec" || kind == "shell")
        return shellService(storage, command, false);
    if (kind.rfind("shell,", 0) == 0 && kind.find("v2") != std::string::npos)
        return shellService(storage, command, true);
    return {};
}

bool AdbDeviceSimulator::_verify(
    const std::vector<std::uint8_t>& token, const std::vector<std::uint8_t>& signature) const
{
    std::vector<std::string> trusted;
    {
        std::lock_guard guard(_mutex);
        trusted = _trusted;
    }
    for (const auto& text : trusted) {
        EVP_PKEY* key = keyFromAndroid(fromBase64(text));
        if (!key)
            continue;
        EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(key, nullptr);
        // EVP_PKEY_verify hashes nothing itself, so the token is used as if it were the SHA-1
        // digest.
        const bool ok = ctx && EVP_PKEY_verify_init(ctx) == 1
            && EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING) == 1
            && EVP_PKEY_CTX_set_signature_md(ctx, EVP_sha1()) == 1
            && EVP_PKEY_verify(ctx, signature.data(), signature.size(), token.data(), token.size()) == 1;
        EVP_PKEY_CTX_free(ctx);
        EVP_PKEY_free(key);
        if (ok)
            return true;
    }
    return false;
}

void AdbDeviceSimulator::_serve(int fd)
{
    Wire wire(fd);
    wire.link.setReadTimeout(kPoll);
    bool connected = false;
    std::vector<std::uint8_t> token;
    // Starts at 1, because 0 is the device id in the CLSE of a refused open.
    std::uint32_t nextDeviceId = 1;
    struct Open {
        std::shared_ptr<StreamState> state;
        std::thread worker;
    };
    std::map<std::uint32_t, Open> streams; // by device-side id
    const auto finish = [&](Open& open) {
        // This wakes a worker that waits in receive or send; without it the join might never
        // return.
        open.state->hostClosed();
        if (open.worker.joinable())
            open.worker.join();
    };

    const auto bump = [&](int Counters::*field) {
        std::lock_guard guard(_mutex);
        ++(_counters.*field);
        _changed.notify_all();
    };
    const auto sendToken = [&] {
        // Each try gets a new token, so a signature is only good for the last one sent.
        token.assign(kAuthTokenSize, 0);
        RAND_bytes(token.data(), static_cast<int>(token.size()));
        wire.send({A_AUTH, kAuthToken, 0, token});
        bump(&Counters::tokensSent);
    };
    const auto accept = [&] {
        connected = true;
        AdbMessage cnxn{A_CNXN, kProtocolVersion, kMaxPayload,
            std::vector<std::uint8_t>(_options.banner.begin(), _options.banner.end())};
        wire.send(cnxn);
        bump(&Counters::connected);
    };

    while (!_stopping) {
        auto read = read_message(wire.link);
        if (!read) {
            if (read.error().isTimeout())
                continue;
            break;
        }
        AdbMessage& m = read.value();
        if (m.command == A_CNXN) {
            if (!_options.answer)
                continue;
            if (_options.requireAuth)
                sendToken();
            else
                accept();
        } else if (m.command == A_AUTH && m.arg0 == kAuthSignature && !token.empty()) {
            bump(&Counters::signaturesReceived);
            if (_verify(token, m.payload))
                accept();
            else
                sendToken();
        } else if (m.command == A_AUTH && m.arg0 == kAuthPublicKey) {
            bump(&Counters::publicKeysReceived);
            // With `allow` the key is trusted without any signature; with another setting the host
            // gets no answer and the connection stays open.
            if (_options.unknownKey == UnknownKey::allow) {
                trust(std::string(m.payload.begin(), m.payload.end()));
                accept();
            }
        } else if (!connected) {
            continue;
        } else if (m.command == A_OPEN) {
            std::string destination(m.payload.begin(), m.payload.end());
            // The name may arrive with a NUL at its end, and _builtIn compares without it:
            // "sync:\0" has to become "sync:".
            while (!destination.empty() && destination.back() == '\0')
                destination.pop_back();
            ServiceFactory services;
            {
                std::lock_guard guard(_mutex);
                services = _services;
            }
            // The test's factory is asked first, without the lock; the built-in services only fill
            // in when it gives none and a storage folder is set.
            Service service = services ? services(destination) : Service();
            if (!service && !_options.storage.empty())
                service = _builtIn(destination, fd);
            if (!service) {
                wire.send({A_CLSE, 0, m.arg0, {}});
                continue;
            }
            const std::uint32_t deviceId = nextDeviceId++;
            auto state = std::make_shared<StreamState>(wire, deviceId, m.arg0);
            // Goes out before the worker starts, because the host must learn the stream's device
            // id before the first WRTE.
            wire.send({A_OKAY, deviceId, m.arg0, {}});
            Open& open = streams[deviceId];
            open.state = state;
            open.worker = std::thread([state, service] {
                service(*state);
                state->close();
            });
        } else if (m.command == A_WRTE) {
            const auto it = streams.find(m.arg1);
            if (it == streams.end())
                continue;
            // Acknowledged before the service sees the data, so that no answer of the service can overtake it.
            wire.send({A_OKAY, it->first, it->second.state->hostId(), {}});
            it->second.state->delivered(std::move(m.payload));
        } else if (m.command == A_OKAY) {
            if (const auto it = streams.find(m.arg1); it != streams.end())
                it->second.state->okay();
        } else if (m.command == A_CLSE) {
            const auto it = streams.find(m.arg1);
            if (it != streams.end()) {
                // True if the host closed first and still needs an answer; false if this CLSE is
                // itself the answer to the device's.
                if (it->second.state->hostClosed())
                    wire.send({A_CLSE, it->first, it->second.state->hostId(), {}});
                // The worker must be joined before the erase, since destroying a joinable
                // std::thread ends the program. Reading stops until the service returns.
                finish(it->second);
                streams.erase(it);
            }
        }
    }
    for (auto& [id, open] : streams)
        finish(open);
    std::lock_guard guard(_mutex);
    // Done while `wire` still exists, so the destructor can't shut down a number that has gone to
    // another socket.
    _openFds.erase(fd);
}

} // namespace tavelo::adb::test
