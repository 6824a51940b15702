#pragma once

// A device of our own that speaks the phone's side of ADB over TCP: CNXN, AUTH against a list of trusted host keys
// (with the user's answer to an unknown key as a policy), and streams (OPEN, OKAY, WRTE, CLSE) handed to services.
// Each accepted connection is served on its own thread.

#include "adb_link.h"
#include "adb_message.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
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
                             "ro.product.device=sim;features=shell_v2,cmd,stat_v2";
    };

    // One open stream from the device's side: the service reads what the host writes and writes back.
    class Stream {
    public:
        virtual ~Stream() = default;
        // Called with each WRTE payload; the simulator acknowledges it afterwards.
        virtual void onData(const std::vector<std::uint8_t>& data) = 0;
    };
    // Sends on a stream: data (WRTE) or the end (CLSE).
    class StreamSender {
    public:
        virtual ~StreamSender() = default;
        virtual bool send(const std::vector<std::uint8_t>& data) = 0;
        virtual void close() = 0;
    };
    // Makes the service for an OPEN destination ("shell,v2,raw:ls", "sync:"), or nothing to refuse it.
    using ServiceFactory = std::function<std::unique_ptr<Stream>(const std::string& destination, StreamSender& sender)>;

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
    bool _verify(const std::vector<std::uint8_t>& token, const std::vector<std::uint8_t>& signature) const;

    Options _options;
    int _listenFd = -1;
    std::uint16_t _port = 0;
    std::atomic<bool> _stopping{false};
    std::thread _acceptThread;

    mutable std::mutex _mutex;
    mutable std::condition_variable _changed;
    std::vector<std::string> _trusted;  // base64 key texts, without comments
    Counters _counters;
    ServiceFactory _services;
    std::vector<std::thread> _connections;
    std::set<int> _openFds;
};

// The base64 key part of an Android public-key text (up to the first space or NUL).
std::string publicKeyBase64(const std::string& text);

}  // namespace tavelo::adb::test
