#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <string>

namespace tavelo {

// Owns one OpenSSL handle and frees it with its own free function:
//   OsslPtr<EVP_MD_CTX, EVP_MD_CTX_free> ctx(EVP_MD_CTX_new());
template <typename T, void (*Free)(T*)> struct OsslDeleter {
    void operator()(T* p) const noexcept { Free(p); }
};
template <typename T, void (*Free)(T*)> using OsslPtr = std::unique_ptr<T, OsslDeleter<T, Free>>;

// The text of OpenSSL's most recent errors (the error queue is emptied), or "unknown OpenSSL error".
std::string opensslErrorText();

// Bytes from OpenSSL's secure random source; throws std::runtime_error when it fails.
QByteArray secureRandomBytes(int count);

// Lower-case hexadecimal of `count` secure random bytes (2 * count characters).
QString secureRandomHex(int count);

// SHA-256 of `data` as 64 lower-case hexadecimal characters.
QString sha256Hex(const QByteArray& data);

} // namespace tavelo
