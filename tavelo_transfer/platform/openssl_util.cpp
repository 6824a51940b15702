/*
 * Wraps OpenSSL's random source, SHA-256 and error queue in Qt and standard string types. When an
 * OpenSSL call fails, the function throws std::runtime_error with the queue's text, and reading
 * that text empties the queue, so old errors do not show up in a later message.
 */
#include "openssl_util.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <stdexcept>

namespace tavelo {

std::string opensslErrorText()
{
    std::string text;
    while (unsigned long code = ERR_get_error()) {
        char buf[256];
        ERR_error_string_n(code, buf, sizeof buf);
        if (!text.empty())
            text += "; ";
        text += buf;
    }
    return text.empty() ? "unknown OpenSSL error" : text;
}

QByteArray secureRandomBytes(int count)
{
    QByteArray out(count, Qt::Uninitialized);
    // The array starts uninitialised, so it is returned only after RAND_bytes reports 1; a count
    // of 0 skips the call and gives an empty array.
    if (count > 0 && RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), count) != 1)
        throw std::runtime_error("secure random source failed: " + opensslErrorText());
    return out;
}

QString secureRandomHex(int count)
{
    return QString::fromLatin1(secureRandomBytes(count).toHex());
}

QString sha256Hex(const QByteArray& data)
{
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (EVP_Digest(data.constData(), size_t(data.size()), md, &len, EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 failed: " + opensslErrorText());
    // Only the first len bytes of md were written: 32 for SHA-256, hence 64 characters.
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(md), int(len)).toHex());
}

} // namespace tavelo
