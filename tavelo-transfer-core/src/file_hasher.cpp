/*
 * Computes a file's SHA-256 step by step with OpenSSL. open prepares the descriptor and digest
 * context, read feeds the context from the current file position on, and finish works on a copy,
 * so reading may continue afterwards. read changes the context and buffers without a lock of its
 * own, so callers must keep other calls on the same object out while it runs.
 */
#include "file_hasher.h"

#include "text_util.h"

#include <openssl/err.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <future>
#include <unistd.h>

namespace tavelo::core {

namespace {

// Reports the oldest queued OpenSSL error and clears the rest, so that a later failure on this
// thread does not show a stale one.
std::string opensslFailure(const char* step)
{
    char buf[256] = "unknown error";
    if (const unsigned long code = ERR_get_error())
        ERR_error_string_n(code, buf, sizeof buf);
    ERR_clear_error();
    return std::string(step) + " failed: " + buf;
}

} // namespace

Outcome<std::unique_ptr<FileHasher>> FileHasher::open(const std::string& path)
{
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return ErrorText{systemErrorText(errno)};
    std::unique_ptr<EVP_MD_CTX, CtxFree> ctx(EVP_MD_CTX_new());
    // No FileHasher owns the descriptor yet, so it is closed by hand before the throw.
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) {
        ::close(fd);
        throw Panic(opensslFailure("SHA-256 set-up"));
    }
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    return std::unique_ptr<FileHasher>(new FileHasher(fd, std::move(ctx)));
}

FileHasher::FileHasher(int fd, std::unique_ptr<EVP_MD_CTX, CtxFree> ctx)
    : _fd(fd)
    , _ctx(std::move(ctx))
    , _buffer(new std::uint8_t[kBufferSize]())
{
}

FileHasher::~FileHasher()
{
    ::close(_fd);
}

Outcome<std::uint32_t> FileHasher::read(std::uint32_t maxBytes)
{
    // One read of at most `want` bytes into `into`: its size, 0 at the end, or -errno.
    const auto readPiece = [fd = _fd](std::uint8_t* into, std::size_t want) -> ssize_t {
        for (;;) {
            const ssize_t got = ::read(fd, into, want);
            // The error travels in the return value because errno belongs to the thread that did
            // the read, which may not be the one that reports it.
            if (got >= 0 || errno != EINTR)
                return got < 0 ? -errno : got;
        }
    };
    // The next piece is read on a second thread while this one is hashed.
    std::uint8_t* buffers[2] = {_buffer.get(), nullptr};
    std::uint32_t consumed = 0;
    ssize_t got = readPiece(buffers[0], std::min<std::size_t>(maxBytes, kBufferSize));
    // The two buffers swap roles each round. For a 3 MiB file and a larger `maxBytes`, piece one
    // is hashed from buffer 0 while piece two fills buffer 1, then piece three fills buffer 0.
    for (int current = 0; got > 0; current = 1 - current) {
        consumed += static_cast<std::uint32_t>(got);
        // This cannot underflow: each read asks for no more than what is left of `maxBytes`.
        const std::size_t nextWant = std::min<std::size_t>(maxBytes - consumed, kBufferSize);
        std::future<ssize_t> next;
        if (nextWant > 0) {
            if (!_second)
                _second.reset(new std::uint8_t[kBufferSize]());
            buffers[1] = _second.get();
            next = std::async(std::launch::async, readPiece, buffers[1 - current], nextWant);
        }
        // If this throws, the future's destructor waits for the running read, so the thread never
        // writes into a freed buffer.
        if (EVP_DigestUpdate(_ctx.get(), buffers[current], static_cast<std::size_t>(got)) != 1)
            throw Panic(opensslFailure("SHA-256 update"));
        // Waiting here keeps the pieces in file order. With no read started, `maxBytes` is used up
        // and 0 ends the loop without an error.
        got = next.valid() ? next.get() : 0;
    }
    if (got < 0)
        return ErrorText{systemErrorText(static_cast<int>(-got))};
    return consumed;
}

std::string FileHasher::finish() const
{
    std::unique_ptr<EVP_MD_CTX, CtxFree> copy(EVP_MD_CTX_new());
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!copy || EVP_MD_CTX_copy_ex(copy.get(), _ctx.get()) != 1
        || EVP_DigestFinal_ex(copy.get(), digest, &length) != 1)
        throw Panic(opensslFailure("SHA-256 final"));
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) {
        // High half first: the byte 0x3A becomes "3a".
        hex.push_back(kHex[digest[i] >> 4]);
        hex.push_back(kHex[digest[i] & 0x0F]);
    }
    return hex;
}

} // namespace tavelo::core
