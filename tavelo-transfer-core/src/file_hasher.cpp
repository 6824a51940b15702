#include "file_hasher.h"

#include "text_util.h"

#include <openssl/err.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace tavelo::core {

namespace {

std::string opensslFailure(const char* step)
{
    char buf[256] = "unknown error";
    if (const unsigned long code = ERR_get_error())
        ERR_error_string_n(code, buf, sizeof buf);
    ERR_clear_error();
    return std::string(step) + " failed: " + buf;
}

}  // namespace

Outcome<std::unique_ptr<FileHasher>> FileHasher::open(const std::string& path)
{
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return ErrorText{systemErrorText(errno)};
    std::unique_ptr<EVP_MD_CTX, CtxFree> ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) {
        ::close(fd);
        throw Panic(opensslFailure("SHA-256 set-up"));
    }
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    return std::unique_ptr<FileHasher>(new FileHasher(fd, std::move(ctx)));
}

FileHasher::FileHasher(int fd, std::unique_ptr<EVP_MD_CTX, CtxFree> ctx)
    : _fd(fd), _ctx(std::move(ctx)), _buffer(new std::uint8_t[kBufferSize]())
{
}

FileHasher::~FileHasher()
{
    ::close(_fd);
}

Outcome<std::uint32_t> FileHasher::read(std::uint32_t maxBytes)
{
    std::uint32_t consumed = 0;
    while (consumed < maxBytes) {
        const std::size_t want = std::min<std::size_t>(maxBytes - consumed, kBufferSize);
        const ssize_t got = ::read(_fd, _buffer.get(), want);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return ErrorText{systemErrorText(errno)};
        }
        if (got == 0)
            break;
        if (EVP_DigestUpdate(_ctx.get(), _buffer.get(), static_cast<std::size_t>(got)) != 1)
            throw Panic(opensslFailure("SHA-256 update"));
        consumed += static_cast<std::uint32_t>(got);
    }
    return consumed;
}

std::string FileHasher::finish() const
{
    std::unique_ptr<EVP_MD_CTX, CtxFree> copy(EVP_MD_CTX_new());
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!copy || EVP_MD_CTX_copy_ex(copy.get(), _ctx.get()) != 1 ||
        EVP_DigestFinal_ex(copy.get(), digest, &length) != 1)
        throw Panic(opensslFailure("SHA-256 final"));
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) {
        hex.push_back(kHex[digest[i] >> 4]);
        hex.push_back(kHex[digest[i] & 0x0F]);
    }
    return hex;
}

}  // namespace tavelo::core
