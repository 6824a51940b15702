#pragma once

// A device of our own that speaks the phone's side of ADB over TCP: CNXN, AUTH against a list of trusted host keys
// (with the user's answer to an unknown key as a policy), and streams (OPEN, OKAY, WRTE, CLSE) handed to services.
// Each accepted connection is served on its own thread.

#include "adb_link.h"
#include "adb_message.h"
#include "adb_transport.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace tavelo::adb::test {

class AdbDeviceSimulator {
public:
    // What the simulated user does when a host offers a public key the device does not trust.
    enum class UnknownKey { allow, refuse };

    struct Options {
        UnknownKey unknownKey = UnknownKey::allow;
        // Ask for authentication at all (a device with it switched off answers CNXN at once).
        bool requireAuth = true;
        // Answer the host's CNXN at all (false: a device that never answers).
        bool answer = true;
        std::string banner = "device::ro.product.name=tavelo_sim;ro.product.model=Simulator;"
                             "ro.product.device=sim;features=shell_v2,cmd";
        // The folder that stands in for the phone's storage: with one, the simulator offers "sync:" (remote paths
        // below it) and runs "shell,v2,raw:", "shell:" and "exec:" commands with /bin/sh inside it.
        std::string storage;
        // Cuts the connection once this many file bytes were sent by pulls (a phone unplugged mid-transfer).
        std::optional<std::uint64_t> disconnectAfterPulledBytes;
    };

    // One open stream as a service sees it, on a thread of its own: what the host writes, and writing back with
    // the protocol's flow control (one WRTE in flight until the host's OKAY).
    class StreamIo {
    public:
        virtual ~StreamIo() = default;
        // The next bytes the host wrote, or none once the host closed the stream.
        virtual std::optional<std::vector<std::uint8_t>> receive() = 0;
        // Sends in pieces of at most the largest payload; false when the stream or the connection is gone.
        virtual bool send(const std::vector<std::uint8_t>& data) = 0;
        virtual void close() = 0;
    };
    // A service's body: runs until it returns (the stream is then closed).
    using Service = std::function<void(StreamIo& io)>;
    // The service for an OPEN destination ("shell,v2,raw:ls", "sync:"), or nothing to refuse it.
    using ServiceFactory = std::function<Service(const std::string& destination)>;

    explicit AdbDeviceSimulator(Options options);
    ~AdbDeviceSimulator();
    AdbDeviceSimulator(const AdbDeviceSimulator&) = delete;
    AdbDeviceSimulator& operator=(const AdbDeviceSimulator&) = delete;

    std::uint16_t port() const { return _port; }
    void setServiceFactory(ServiceFactory factory);

    // Trusts the host key with this Android public-key text (base64, optionally followed by a comment).
    void trust(const std::string& publicKeyText);
    std::size_t trustedKeyCount() const;

    // What the hosts sent, for the tests' checks.
    struct Counters {
        int tokensSent = 0;
        int signaturesReceived = 0;
        int publicKeysReceived = 0;
        int connected = 0;
    };
    Counters counters() const;
    // Waits until `done` holds for the counters (bounded by a generous guard time); false on the guard time.
    bool waitFor(const std::function<bool(const Counters&)>& done) const;

private:
    void _acceptLoop();
    void _serve(int fd);
    Service _builtIn(const std::string& destination, int fd);
    bool _verify(const std::vector<std::uint8_t>& token, const std::vector<std::uint8_t>& signature) const;

    Options _options;
    int _listenFd = -1;
    std::uint16_t _port = 0;
    std::atomic<bool> _stopping{false};
    std::thread _acceptThread;

    mutable std::mutex _mutex;
    mutable std::condition_variable _changed;
    std::vector<std::string> _trusted; // base64 key texts, without comments
    Counters _counters;
    ServiceFactory _services;
    std::vector<std::thread> _connections;
    std::set<int> _openFds;
    std::atomic<std::uint64_t> _pulledBytes{0};
};

// The services of a simulator with a storage folder.
AdbDeviceSimulator::Service syncService(const std::string& storage, std::atomic<std::uint64_t>& pulledBytes,
    std::optional<std::uint64_t> disconnectAfter, const std::function<void()>& disconnect);
AdbDeviceSimulator::Service shellService(const std::string& storage, const std::string& command, bool v2);

// Connects to a simulator on this machine and shakes hands with the host key of `keyDir`: the connection that
// tests and benchmarks put into the device registry in place of the USB bus.
AdbResult<AdbTransport> connectToSimulator(std::uint16_t port, const std::string& keyDir);

// The base64 key part of an Android public-key text (up to the first space or NUL).
std::string publicKeyBase64(const std::string& text);

} // namespace tavelo::adb::test
