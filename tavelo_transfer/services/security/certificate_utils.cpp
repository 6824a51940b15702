/*
 * Makes the device's RSA key and self-signed certificate with OpenSSL, and converts, reads and
 * compares certificates held as PEM text or DER bytes. DER is the common form: PEM text goes
 * through derFromPem() first, and the name, fingerprint and key-match functions take the resulting
 * bytes. The functions share no state of their own but do share OpenSSL's error queue, so failure
 * paths that may leave entries there empty it, and a later message does not report an old error.
 * OpenSSL objects sit in owning pointers, so an early return frees them.
 */
#include "certificate_utils.h"

#include "platform/openssl_util.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <QRegularExpression>

namespace tavelo::lan {

namespace {

constexpr int kRsaBits = 2048;
constexpr unsigned kRsaExponent = 65537;
constexpr int kValidityDays = 3650;
// 64 characters encode exactly 48 DER bytes, so base64 padding can appear only in the last line.
constexpr int kPemLineLength = 64;

using Pkey = OsslPtr<EVP_PKEY, EVP_PKEY_free>;
using PkeyCtx = OsslPtr<EVP_PKEY_CTX, EVP_PKEY_CTX_free>;
using X509Ptr = OsslPtr<X509, X509_free>;
using Bio = OsslPtr<BIO, BIO_free_all>;
using Bn = OsslPtr<BIGNUM, BN_free>;

// Call it directly after the step that failed: the text comes from OpenSSL's error queue, which
// other calls may fill or empty.
std::string failure(const char* step)
{
    return std::string(step) + ": " + opensslErrorText();
}

// PrintableString allows letters, digits, space and '()+,-./:=?; any other text goes as UTF8String.
bool isPrintableString(const QByteArray& utf8)
{
    static const QByteArray extra = " '()+,-./:=?";
    for (char c : utf8) {
        // Bytes of a non-ASCII UTF-8 character fall outside these ranges whether char is signed or
        // not. An underscore fails as well, so "my_phone" is written as UTF8String and "my-phone"
        // as PrintableString.
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || extra.contains(c);
        if (!ok)
            return false;
    }
    return true;
}

QByteArray bioContents(BIO* bio)
{
    // The pointer leads into the BIO's own buffer, so the bytes are copied out before the BIO is
    // freed.
    char* data = nullptr;
    const long len = BIO_get_mem_data(bio, &data);
    return QByteArray(data, int(len));
}

Pkey readPrivateKey(const QString& keyPem)
{
    const QByteArray bytes = keyPem.toUtf8();
    // The BIO reads from bytes without copying them; bytes is declared first so that it is
    // destroyed last.
    Bio bio(BIO_new_mem_buf(bytes.constData(), int(bytes.size())));
    if (!bio)
        return nullptr;
    Pkey key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
    if (!key)
        opensslErrorText(); // empties the error queue
    return key;
}

// Exactly one certificate: bytes after its end make the whole unreadable (a fingerprint of the text would then not
// be the fingerprint of the certificate a peer presents).
X509Ptr readDer(const QByteArray& der)
{
    const auto* begin = reinterpret_cast<const unsigned char*>(der.constData());
    // d2i_X509 moves p past what it consumed, which is why begin is kept apart.
    const auto* p = begin;
    X509Ptr cert(d2i_X509(nullptr, &p, long(der.size())));
    if (!cert) {
        opensslErrorText();
        return nullptr;
    }
    // With an 800-byte certificate and one extra byte, p stops at begin + 800 while the end is
    // begin + 801, so the input is refused.
    if (p != begin + der.size())
        return nullptr;
    return cert;
}

} // namespace

Result<GeneratedIdentity> generateSelfSignedIdentity(const QString& commonName, qint64 nowSecs)
{
    using R = Result<GeneratedIdentity>;
    PkeyCtx ctx(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
    Bn exponent(BN_new());
    // The order matters: the key size and exponent can be set only after keygen_init. The set1
    // call takes its own copy of the exponent, so this function still frees its own.
    if (!ctx || !exponent || BN_set_word(exponent.get(), kRsaExponent) != 1 || EVP_PKEY_keygen_init(ctx.get()) != 1
        || EVP_PKEY_CTX_set_rsa_keygen_bits(ctx.get(), kRsaBits) != 1
        || EVP_PKEY_CTX_set1_rsa_keygen_pubexp(ctx.get(), exponent.get()) != 1)
        return R::fail(failure("RSA key set-up"));
    // Has to start as null so that OpenSSL allocates the key; ownership passes to the smart
    // pointer once generation has succeeded.
    EVP_PKEY* raw = nullptr;
    if (EVP_PKEY_generate(ctx.get(), &raw) != 1)
        return R::fail(failure("RSA key generation"));
    Pkey key(raw);

    // With no cipher given, the PKCS#8 text is unencrypted, so readPrivateKey() can load it
    // without a passphrase.
    Bio keyBio(BIO_new(BIO_s_mem()));
    if (!keyBio || PEM_write_bio_PKCS8PrivateKey(keyBio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1)
        return R::fail(failure("private key PEM"));

    X509Ptr cert(X509_new());
    if (!cert || X509_set_version(cert.get(), X509_VERSION_3) != 1
        || ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1) != 1)
        return R::fail(failure("certificate set-up"));

    const QByteArray cn = commonName.toUtf8();
    // This points into the certificate, which keeps ownership: adding an entry edits the subject
    // in place, and the pointer must not be freed.
    X509_NAME* name = X509_get_subject_name(cert.get());
    const int type = isPrintableString(cn) ? V_ASN1_PRINTABLESTRING : V_ASN1_UTF8STRING;
    if (X509_NAME_add_entry_by_NID(
            name, NID_commonName, type, reinterpret_cast<const unsigned char*>(cn.constData()), int(cn.size()), -1, 0)
            != 1
        || X509_set_issuer_name(cert.get(), name) != 1)
        return R::fail(failure("certificate name"));

    // OpenSSL picks the time encoding (UTCTime before 2050, GeneralizedTime from then on), so a certificate
    // made late in the UTCTime range still carries its real end date.
    time_t now = time_t(nowSecs);
    // The end date is counted from the same moment as the start: 3650 days are 315,360,000 seconds
    // after nowSecs.
    if (!X509_time_adj_ex(X509_getm_notBefore(cert.get()), 0, 0, &now)
        || !X509_time_adj_ex(X509_getm_notAfter(cert.get()), kValidityDays, 0, &now))
        return R::fail(failure("certificate validity"));

    // Signing comes last because the signature covers the name, dates and public key set above.
    // X509_sign returns the signature's length, hence the test for <= 0.
    if (X509_set_pubkey(cert.get(), key.get()) != 1 || X509_sign(cert.get(), key.get(), EVP_sha256()) <= 0)
        return R::fail(failure("certificate signature"));

    // A null pointer makes i2d_X509 allocate the buffer, which has to be released with
    // OPENSSL_free once copied.
    unsigned char* derBuf = nullptr;
    const int derLen = i2d_X509(cert.get(), &derBuf);
    if (derLen <= 0)
        return R::fail(failure("certificate DER"));
    const QByteArray der(reinterpret_cast<const char*>(derBuf), derLen);
    OPENSSL_free(derBuf);

    return R::ok({QString::fromLatin1(bioContents(keyBio.get())), certificatePemFromDer(der)});
}

QString certificatePemFromDer(const QByteArray& der)
{
    // 800 DER bytes give 1068 characters: 16 full lines and one of 44. The join puts CR LF only
    // between lines, so this text differs from x509ToPem() for the same certificate; compare DER
    // bytes or fingerprints, not PEM strings.
    const QByteArray body = der.toBase64();
    QByteArrayList lines;
    for (qsizetype i = 0; i < body.size(); i += kPemLineLength)
        lines << body.mid(i, kPemLineLength);
    return QStringLiteral("-----BEGIN CERTIFICATE-----\n") + QString::fromLatin1(lines.join("\r\n"))
        + QStringLiteral("\n-----END CERTIFICATE-----");
}

QString x509ToPem(const QByteArray& der)
{
    const QByteArray body = der.toBase64();
    QString pem = QStringLiteral("-----BEGIN CERTIFICATE-----\n");
    for (qsizetype i = 0; i < body.size(); i += kPemLineLength)
        pem += QString::fromLatin1(body.mid(i, kPemLineLength)) + QLatin1Char('\n');
    return pem + QStringLiteral("-----END CERTIFICATE-----\n");
}

Result<QByteArray> derFromPem(const QString& pem)
{
    static const QRegularExpression markers(QStringLiteral("-----(BEGIN|END) CERTIFICATE-----"));
    static const QRegularExpression whitespace(QStringLiteral("\\s+"));
    QString body = pem;
    // Dropping all whitespace makes both PEM layouts above decode to the same bytes. Bare base64
    // without markers passes too, while any other marker line leaves dashes behind, which the
    // strict decoding rejects.
    body.remove(markers).remove(whitespace);
    if (body.isEmpty())
        return Result<QByteArray>::fail("empty certificate text");
    auto decoded = QByteArray::fromBase64Encoding(body.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty())
        return Result<QByteArray>::fail("certificate text is not base64");
    if (!readDer(decoded.decoded))
        return Result<QByteArray>::fail("certificate text is not exactly one certificate");
    return Result<QByteArray>::ok(decoded.decoded);
}

QString fingerprintOfDer(const QByteArray& der)
{
    // The bytes are hashed as given, without parsing; callers with PEM text decode it through
    // derFromPem() first.
    return sha256Hex(der);
}

std::optional<QString> certificateCommonName(const QByteArray& der)
{
    X509Ptr cert = readDer(der);
    if (!cert)
        return std::nullopt;
    X509_NAME* subject = X509_get_subject_name(cert.get());
    // The search starts after the given index: -1 covers the whole subject, and searching again
    // from the first hit reveals a second CN, which makes the name ambiguous.
    const int first = X509_NAME_get_index_by_NID(subject, NID_commonName, -1);
    if (first < 0 || X509_NAME_get_index_by_NID(subject, NID_commonName, first) >= 0)
        return std::nullopt;
    ASN1_STRING* value = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, first));
    // OpenSSL converts whatever string type the certificate uses to UTF-8 in a buffer of its own,
    // freed below after the copy.
    unsigned char* utf8 = nullptr;
    const int len = ASN1_STRING_to_UTF8(&utf8, value);
    if (len < 0) {
        opensslErrorText();
        return std::nullopt;
    }
    const QByteArray bytes(reinterpret_cast<const char*>(utf8), len);
    OPENSSL_free(utf8);
    if (bytes.contains('\0'))
        return std::nullopt; // an embedded NUL would let "a\0b" pass for "a"
    return QString::fromUtf8(bytes);
}

bool privateKeyMatchesCertificate(const QString& keyPem, const QByteArray& certDer)
{
    Pkey key = readPrivateKey(keyPem);
    X509Ptr cert = readDer(certDer);
    if (!key || !cert)
        return false;
    // Compares the public key in the certificate with that of the private key. A mismatch also
    // queues an OpenSSL error, which is emptied below.
    const bool match = X509_check_private_key(cert.get(), key.get()) == 1;
    if (!match)
        opensslErrorText();
    return match;
}

bool isReadablePrivateKey(const QString& keyPem)
{
    return bool(readPrivateKey(keyPem));
}

} // namespace tavelo::lan
