#pragma once

#include "panic.h"

#include <openssl/evp.h>

#include <cstdint>
#include <memory>
#include <string>

namespace tavelo::core {

// An incremental SHA-256 of one file, read in pieces of at most 1 MiB into buffers of its own: while one piece is
// hashed, the next is read.
class FileHasher {
public:
    static constexpr std::size_t kBufferSize = 1 << 20;

    // Opens `path` for reading (never creating it). Non-blocking, so that a FIFO without a writer cannot hang the
    // caller: such a read then ends at once (no data, or an error text).
    static Outcome<std::unique_ptr<FileHasher>> open(const std::string& path);

    ~FileHasher();
    FileHasher(const FileHasher&) = delete;
    FileHasher& operator=(const FileHasher&) = delete;

    // Reads and hashes up to `maxBytes` further bytes; the count consumed, smaller than `maxBytes` only when the end
    // of the file was reached. A read error returns its text; what was hashed before it stays in the digest.
    Outcome<std::uint32_t> read(std::uint32_t maxBytes);

    // The digest of everything read so far as 64 lower-case hex characters; the hasher itself is not changed.
    std::string finish() const;

private:
    struct CtxFree {
        void operator()(EVP_MD_CTX* c) const noexcept { EVP_MD_CTX_free(c); }
    };
    FileHasher(int fd, std::unique_ptr<EVP_MD_CTX, CtxFree> ctx);

    int _fd;
    std::unique_ptr<EVP_MD_CTX, CtxFree> _ctx;
    std::unique_ptr<std::uint8_t[]> _buffer;
    std::unique_ptr<std::uint8_t[]> _second;
};

} // namespace tavelo::core
