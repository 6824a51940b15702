/*
 * Keeps one RSA key on disk, creates it when there is none, and turns it into the two things a
 * phone needs: a signature over a token and a public key in Android's binary layout. Loading runs
 * from the folder, through checks on the opened file, to PEM decoding; a key that cannot be used
 * is renamed away and control continues into generation. A new key is handed out only after it has
 * been stored. The public key goes from OpenSSL big numbers to a fixed byte structure, then to
 * base64 text. Failures come back as AdbError values, except in the public-key functions.
 */
#include "adb_keys.h"

#include "adb_message.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace tavelo::adb {

namespace {

// This and the next three deleters let unique_ptr own OpenSSL objects, so that the early returns
// below release them.
struct BioFree {
    void operator()(BIO* b) const noexcept { BIO_free(b); }
};
struct BnFree {
    void operator()(BIGNUM* b) const noexcept { BN_free(b); }
};
struct BnCtxFree {
    void operator()(BN_CTX* c) const noexcept { BN_CTX_free(c); }
};
struct PkeyCtxFree {
    void operator()(EVP_PKEY_CTX* c) const noexcept { EVP_PKEY_CTX_free(c); }
};
using Bn = std::unique_ptr<BIGNUM, BnFree>;

// Reports the oldest entry in this thread's OpenSSL error queue and discards the rest, so that a
// later failure is not described by leftovers of this one. An empty queue gives "unknown error".
std::string opensslError()
{
    char buf[256] = "unknown error";
    if (const unsigned long code = ERR_get_error())
        ERR_error_string_n(code, buf, sizeof buf);
    ERR_clear_error();
    return buf;
}

// Makes `dir` and its missing parents, each new folder owner-only.
AdbStatus makeDirectories(const std::string& dir)
{
    if (dir.empty())
        return AdbError::io(AdbError::IoKind::other, ENOENT, "the key folder is empty");
    std::string path;
    std::size_t pos = 0;
    while (pos != std::string::npos) {
        // Searching from pos + 1 skips a leading slash. For "/a/b" the prefixes are "/a" and then
        // "/a/b"; the last search finds nothing, so substr takes the whole string and the loop
        // ends.
        pos = dir.find('/', pos + 1);
        path = dir.substr(0, pos);
        if (path.empty())
            continue;
        // EEXIST is accepted for existing parents, but it is also what a plain file of that name
        // gives, hence the S_ISDIR check after the loop.
        if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
            return AdbError::fromErrno(errno);
    }
    struct stat st { };
    if (::stat(dir.c_str(), &st) != 0)
        return AdbError::fromErrno(errno);
    if (!S_ISDIR(st.st_mode))
        return AdbError::fromErrno(ENOTDIR);
    return success();
}

// One line on standard error, which the application's log shares; a refusal that repeats at every poll of the
// phones is written once until it changes.
void logLine(const std::string& line, bool once)
{
    static std::mutex mutex;
    static std::string last;
    std::lock_guard guard(mutex);
    if (once && line == last)
        return;
    // A line written with `once` false clears the memory, so a refusal that comes after it is
    // written again even if it repeats the earlier one.
    last = once ? line : std::string();
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
}

// Logs the refusal, at most once in a row, and returns the same text as an error, so the log and
// the caller agree. `osError` is passed by value, so logging cannot disturb it.
AdbError refuse(const std::string& path, int osError, const std::string& why)
{
    const std::string text = "refusing the key file " + path + ": " + why;
    logLine("[adb] " + text, true);
    return AdbError::io(AdbError::IoKind::other, osError, text);
}

// Never asks for a pass phrase (OpenSSL's default would prompt on the terminal): notes that one was wanted.
int noPassPhrase(char*, int, int, void* asked)
{
    *static_cast<bool*>(asked) = true;
    // A negative result tells OpenSSL that the callback failed, so decoding an encrypted key ends
    // with no key.
    return -1;
}

// Reads up to end of file, accepting short reads and retrying interrupted ones. The limit is
// tested after each append: exactly 1 MiB passes, one byte more fails with EFBIG. The descriptor
// stays the caller's to close.
AdbResult<std::string> readWhole(int fd)
{
    std::string out;
    char buf[8192];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) {
            out.append(buf, static_cast<std::size_t>(n));
            if (out.size() > 1 << 20)
                return AdbError::io(AdbError::IoKind::other, EFBIG, "the key file is too large");
            continue;
        }
        if (n == 0)
            return out;
        if (errno != EINTR)
            return AdbError::fromErrno(errno);
    }
}

// Writes `content` to a new owner-only file beside `path` and renames it over `path`.
AdbStatus writeKeyFile(const std::string& dir, const std::string& path, const std::string& content)
{
    // The temporary file lies in the same folder because rename replaces a file atomically only
    // within one file system. mkostemp overwrites the X characters in place, so `temp` then holds
    // the real name used for the cleanup and the rename.
    std::string temp = dir + "/.adbkey-XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC); // created 0600
    if (fd < 0)
        return AdbError::fromErrno(errno);
    std::size_t written = 0;
    while (written < content.size()) {
        const ssize_t n = ::write(fd, content.data() + written, content.size() - written);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // Saved first, since close and unlink may change errno.
            const int e = errno;
            ::close(fd);
            ::unlink(temp.c_str());
            return AdbError::fromErrno(e);
        }
        written += static_cast<std::size_t>(n);
    }
    // The content is flushed to disk before the rename, so that a crash does not leave the final
    // name on a file whose data was never stored.
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        const int e = errno;
        ::unlink(temp.c_str());
        return AdbError::fromErrno(e);
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        const int e = errno;
        ::unlink(temp.c_str());
        return AdbError::fromErrno(e);
    }
    return success();
}

} // namespace

// Returns null both for text that does not parse and for a valid key that is not RSA; only
// `wantsPassPhrase` tells an encrypted key apart. The function never resets that flag, so the
// caller must start it at false.
PrivateKey decode_private_key(const std::string& pem, bool& wantsPassPhrase)
{
    // The BIO reads straight from `pem` without copying it, so the string must outlive it.
    std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    if (!bio)
        return nullptr;
    PrivateKey key(PEM_read_bio_PrivateKey(bio.get(), nullptr, &noPassPhrase, &wantsPassPhrase));
    // A failed parse leaves entries in the error queue, which opensslError would otherwise report
    // for some later, unrelated failure.
    ERR_clear_error();
    if (!key || !EVP_PKEY_is_a(key.get(), "RSA"))
        return nullptr;
    return key;
}

AdbResult<PrivateKey> load_or_create_key(const std::string& keyDir)
{
    if (auto made = makeDirectories(keyDir); !made)
        return made.error();
    const std::string path = keyDir + "/" + kKeyFileName;

    // O_NOFOLLOW makes a symbolic link fail with ELOOP, and O_NONBLOCK keeps the open from hanging
    // on a FIFO. The checks that follow use the descriptor, not the path, so they apply to the
    // very file that is read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd >= 0) {
        struct stat st { };
        if (::fstat(fd, &st) != 0) {
            const int e = errno;
            ::close(fd);
            return AdbError::fromErrno(e);
        }
        if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
            ::close(fd);
            return refuse(path, EACCES, "it must be a regular file of this user");
        }
        // Any permission bit for group or others counts: 0644 & 077 is 044, so the file is
        // tightened, while 0600 gives 0 and is left alone.
        if ((st.st_mode & 077) != 0) {
            // Loosened by a copy or a restore: the user's own file, so it is tightened rather than refused.
            if (::fchmod(fd, 0600) != 0) {
                const int e = errno;
                ::close(fd);
                return refuse(path, e, "others can read it and its mode cannot be changed");
            }
            char mode[8];
            std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
            logLine("[adb] the key file " + path + " had mode " + mode + "; it is now 0600", false);
        }
        auto pem = readWhole(fd);
        ::close(fd);
        if (pem) {
            bool wantsPassPhrase = false;
            if (PrivateKey key = decode_private_key(pem.value(), wantsPassPhrase))
                return key;
            if (wantsPassPhrase)
                return refuse(path, EACCES, "it is protected by a pass phrase");
        }
        // Damaged: keep it for the user instead of overwriting a key a phone may have authorised.
        const std::string aside = path + ".damaged-" + std::to_string(static_cast<long long>(std::time(nullptr)));
        // After the move, control falls through to key generation, just as when no file was found.
        if (::rename(path.c_str(), aside.c_str()) != 0)
            return AdbError::fromErrno(errno);
    } else if (errno == ELOOP) {
        return refuse(path, ELOOP, "it is a symbolic link");
    } else if (errno != ENOENT) {
        // Only ENOENT leads on to generation. Another failure to open, such as EACCES, may hide an
        // existing key, which the rename in writeKeyFile would replace.
        return AdbError::fromErrno(errno);
    }

    // The size is read as a variadic size_t argument, so the cast is required; a plain int would
    // have the wrong type.
    PrivateKey key(EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<size_t>(2048)));
    if (!key)
        return AdbError::usb("key generation failed: " + opensslError());
    std::unique_ptr<BIO, BioFree> bio(BIO_new(BIO_s_mem()));
    // With no cipher given the PEM is unencrypted, which the next load relies on because
    // noPassPhrase never supplies a phrase.
    if (!bio || PEM_write_bio_PrivateKey(bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1)
        return AdbError::usb("key encoding failed: " + opensslError());
    char* data = nullptr;
    // `data` points into memory owned by `bio`; the string built from it is a copy.
    const long size = BIO_get_mem_data(bio.get(), &data);
    // Returning the key despite a failed write would let a phone authorise a key that is gone at
    // the next start.
    if (auto w = writeKeyFile(keyDir, path, std::string(data, static_cast<std::size_t>(size))); !w)
        return w.error();
    return key;
}

AdbResult<std::vector<std::uint8_t>> sign_auth_token(EVP_PKEY* key, const std::vector<std::uint8_t>& token)
{
    if (token.size() != kAuthTokenSize)
        return AdbError::malformed("auth token must be 20 bytes");
    std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree> ctx(EVP_PKEY_CTX_new(key, nullptr));
    std::size_t length = 0;
    // Naming SHA-1 makes OpenSSL put that digest's identifier in the padded block; EVP_PKEY_sign
    // itself does not hash. The call with a null output only asks for the buffer size, 256 bytes
    // for a 2048-bit key.
    if (!ctx || EVP_PKEY_sign_init(ctx.get()) != 1 || EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) != 1
        || EVP_PKEY_CTX_set_signature_md(ctx.get(), EVP_sha1()) != 1
        || EVP_PKEY_sign(ctx.get(), nullptr, &length, token.data(), token.size()) != 1)
        return AdbError::usb("signing failed: " + opensslError());
    std::vector<std::uint8_t> signature(length);
    if (EVP_PKEY_sign(ctx.get(), signature.data(), &length, token.data(), token.size()) != 1)
        return AdbError::usb("signing failed: " + opensslError());
    // The second call sets `length` to the bytes actually written, which may be fewer than the
    // size first reported.
    signature.resize(length);
    return signature;
}

// Little-endian layout: word count at offset 0, n0inv at 4, the modulus at 8, rr at 264 and the
// exponent at 520, which makes 4 + 4 + 256 + 256 + 4 = 524 bytes. The result is empty if the
// modulus cannot be read or an allocation fails.
std::vector<std::uint8_t> androidPublicKey(EVP_PKEY* key)
{
    constexpr int kWords = 64;
    constexpr int kBytes = kWords * 4;
    std::vector<std::uint8_t> out(kAndroidPublicKeySize, 0);

    BIGNUM* rawN = nullptr;
    if (EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_N, &rawN) != 1)
        return {};
    Bn n(rawN);
    std::unique_ptr<BN_CTX, BnCtxFree> ctx(BN_CTX_new());
    Bn r32(BN_new()), n0inv(BN_new()), rr(BN_new()), low(BN_dup(n.get()));
    if (!ctx || !r32 || !n0inv || !rr || !low)
        return {};
    // n0inv = -n^-1 mod 2^32
    BN_set_bit(r32.get(), 32);
    BN_mod_inverse(n0inv.get(), n.get(), r32.get(), ctx.get());
    // The negation is a subtraction from 2^32. In small, with 16 in place of 2^32 and n = 3: the
    // inverse is 11, 16 - 11 = 5, and 3 * 5 = 15, which is -1 mod 16.
    BN_sub(n0inv.get(), r32.get(), n0inv.get());
    // rr = 2^4096 mod n
    BN_set_bit(rr.get(), kBytes * 8 * 2);
    // The bit set above is 256 * 8 * 2 = 4096, so rr is the square of the Montgomery radix 2^2048,
    // reduced by the modulus.
    BN_mod(rr.get(), rr.get(), n.get(), ctx.get());
    // A modulus longer than 2048 bits keeps its lowest 256 bytes, and so does its rr (the writer below leaves a
    // field untouched, all zeros, for a number that does not fit).
    BN_mask_bits(low.get(), kBytes * 8);
    BN_mask_bits(rr.get(), kBytes * 8);

    putLe32(out.data(), kWords);
    putLe32(out.data() + 4, static_cast<std::uint32_t>(BN_get_word(n0inv.get())));
    // The padded writer fills the high end with zeros, so a shorter number still takes its full
    // 256 bytes and later offsets hold.
    BN_bn2lebinpad(low.get(), out.data() + 8, kBytes);
    BN_bn2lebinpad(rr.get(), out.data() + 8 + kBytes, kBytes);
    putLe32(out.data() + 8 + 2 * kBytes, 65537);
    return out;
}

std::string base64(const std::vector<std::uint8_t>& bytes)
{
    // Four characters for each started group of three bytes, plus one for the NUL that
    // EVP_EncodeBlock appends. For 524 bytes that is 4 * 175 + 1 = 701, cut to 700 by the resize.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int n
        = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes.data(), static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

// For a full structure the result is 700 base64 characters, the 16 of the comment and the NUL: 717
// bytes.
std::vector<std::uint8_t> encode_public_key(EVP_PKEY* key)
{
    const std::string text = base64(androidPublicKey(key)) + kPublicKeyComment;
    std::vector<std::uint8_t> out(text.begin(), text.end());
    out.push_back(0);
    return out;
}

} // namespace tavelo::adb
