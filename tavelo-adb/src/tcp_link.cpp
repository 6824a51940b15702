/*
 * Carries ADB messages over a TCP socket for AdbLink. connect() resolves the host and tries its
 * addresses in order, and the resulting TcpLink owns the descriptor until it is destroyed. Both
 * transfer methods wait with poll before they touch the socket, so a silent peer shows up as a
 * timedOut error, apart from a closed connection.
 */
#include "tcp_link.h"

#include <cerrno>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tavelo::adb {

namespace {

AdbError timedOut(const char* what)
{
    return AdbError::io(AdbError::IoKind::timedOut, ETIMEDOUT, std::string(what) + " timed out");
}

// Waits until `fd` is ready for `events` or the time-out passes; false on time-out, an error otherwise.
AdbResult<bool> waitReady(int fd, short events, std::chrono::milliseconds timeout)
{
    // A result above 0 can also mean an error or a hang-up on the socket; the send or recv that
    // follows reports it. A wait interrupted by a signal starts again with the full time-out.
    pollfd p{fd, events, 0};
    for (;;) {
        const int n = ::poll(&p, 1, static_cast<int>(timeout.count()));
        if (n > 0)
            return true;
        if (n == 0)
            return false;
        if (errno != EINTR)
            return AdbError::fromErrno(errno);
    }
}

} // namespace

AdbResult<std::unique_ptr<TcpLink>> TcpLink::connect(const std::string& host, std::uint16_t port)
{
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    // getaddrinfo has its own error codes, not errno values, so the error carries its text and the
    // code 0.
    if (const int rc = ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &list); rc != 0)
        return AdbError::io(AdbError::IoKind::other, 0, ::gai_strerror(rc));
    // When no address works, the caller sees the failure of the last one tried.
    int lastErrno = ECONNREFUSED;
    for (addrinfo* a = list; a; a = a->ai_next) {
        const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) {
            lastErrno = errno;
            continue;
        }
        if (::connect(fd, a->ai_addr, a->ai_addrlen) == 0) {
            ::freeaddrinfo(list);
            // Without this, small messages could be held back while earlier data awaits
            // acknowledgement.
            const int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            return std::make_unique<TcpLink>(fd);
        }
        // Saved before close, which may overwrite errno.
        lastErrno = errno;
        ::close(fd);
    }
    ::freeaddrinfo(list);
    return AdbError::fromErrno(lastErrno);
}

TcpLink::~TcpLink()
{
    if (_fd >= 0)
        ::close(_fd);
}

// Ends both directions but keeps the descriptor open; the destructor closes it.
void TcpLink::shutdown()
{
    ::shutdown(_fd, SHUT_RDWR);
}

// The time-out applies to each wait, not to the whole transfer: if send takes 4000 of 10000 bytes,
// the other 6000 get a fresh one. After a failure, part of the data may already be sent.
AdbStatus TcpLink::sendTransfer(const std::uint8_t* data, std::size_t size, std::chrono::milliseconds timeout)
{
    while (size > 0) {
        auto ready = waitReady(_fd, POLLOUT, timeout);
        if (!ready)
            return ready.error();
        if (!ready.value())
            return timedOut("write");
        // MSG_NOSIGNAL turns a write to a closed peer into an EPIPE error instead of a SIGPIPE
        // that could end the process.
        const ssize_t n = ::send(_fd, data, size, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return AdbError::fromErrno(errno);
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return success();
}

// Returns with whatever has arrived, which may be less than `capacity`, and leaves `got` at 0 on
// failure. `capacity` must be above 0, since an empty recv would look like a closed connection.
AdbStatus TcpLink::receiveTransfer(
    std::uint8_t* out, std::size_t capacity, std::size_t& got, std::chrono::milliseconds timeout)
{
    got = 0;
    auto ready = waitReady(_fd, POLLIN, timeout);
    if (!ready)
        return ready.error();
    if (!ready.value())
        return timedOut("read");
    for (;;) {
        const ssize_t n = ::recv(_fd, out, capacity, 0);
        if (n > 0) {
            got = static_cast<std::size_t>(n);
            return success();
        }
        if (n == 0)
            return AdbError::io(AdbError::IoKind::other, 0, "the connection was closed");
        if (errno != EINTR)
            return AdbError::fromErrno(errno);
    }
}

} // namespace tavelo::adb
