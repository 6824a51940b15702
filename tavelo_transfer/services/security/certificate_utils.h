#pragma once

#include "platform/result.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace tavelo::lan {

// A freshly made device identity: the private key (PKCS#8 PEM) and its self-signed certificate (PEM).
struct GeneratedIdentity {
    QString keyPem;
    QString certPem;
};

// Makes an RSA-2048 key (exponent 65537) and a self-signed X.509 v3 certificate for it: serial 1,
// sha256WithRSAEncryption, issuer = subject = CN <commonName>, valid for 3650 days from `nowSecs` (seconds
// since 1970). Blocking: run it on a worker thread.
Result<GeneratedIdentity> generateSelfSignedIdentity(const QString& commonName, qint64 nowSecs);

// The certificate's stored PEM form: the base64 body in lines of 64 characters separated by CR LF, a line
// feed after the header and before the footer.
QString certificatePemFromDer(const QByteArray& der);

// The PEM form of a peer's certificate (the form pins are stored in): the base64 body in lines of 64
// characters, each ended by a line feed, between the header and the footer line, each ended by a line feed.
QString x509ToPem(const QByteArray& der);

// The DER bytes of PEM text: the marker lines and all whitespace removed, the rest strictly base64-decoded; fails
// unless the bytes are exactly one X.509 certificate with nothing after it.
Result<QByteArray> derFromPem(const QString& pem);

// SHA-256 over DER bytes, 64 lower-case hexadecimal characters.
QString fingerprintOfDer(const QByteArray& der);

// The common name of a DER certificate's subject, when the subject has exactly one CN attribute that reads
// as UTF-8 text; nothing otherwise (no CN, two CNs, bad encoding, not a certificate).
std::optional<QString> certificateCommonName(const QByteArray& der);

// Whether the PEM private key parses and belongs to the certificate given as DER.
bool privateKeyMatchesCertificate(const QString& keyPem, const QByteArray& certDer);

// Whether the text is a private key that OpenSSL can read.
bool isReadablePrivateKey(const QString& keyPem);

} // namespace tavelo::lan
