#pragma once

#include "adb_link.h"

#include <memory>
#include <string>

namespace tavelo::adb {

// The same messages over a TCP connection (the device simulator and tests use it).
class TcpLink final : public AdbLink {
public:
    // Connects to host:port (numeric IPv4 or IPv6 address, or a name).
    static AdbResult<std::unique_ptr<TcpLink>> connect(const std::string& host, std::uint16_t port);
    // Takes over a connected socket.
    explicit TcpLink(int fd)
        : _fd(fd)
    {
    }
    ~TcpLink() override;
    TcpLink(const TcpLink&) = delete;
    TcpLink& operator=(const TcpLink&) = delete;

    // Closes the connection at once (the peer sees the end of the stream).
    void shutdown();
    bool separateTransfers() const override { return false; }

protected:
    AdbStatus sendTransfer(const std::uint8_t* data, std::size_t size, std::chrono::milliseconds timeout) override;
    AdbStatus receiveTransfer(
        std::uint8_t* out, std::size_t capacity, std::size_t& got, std::chrono::milliseconds timeout) override;

private:
    int _fd;
};

} // namespace tavelo::adb
