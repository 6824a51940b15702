/*
 * Opens an outgoing TLS connection and hands it over once the peer's certificate has passed the
 * checks asked for. secureConnect() picks a TLS configuration, waits for the handshake, an error
 * or the time limit, and then compares the certificate's fingerprint with the pin of the expected
 * device. Without an expected device no pin is compared, but the peer must still present a
 * certificate.
 */
#include "secure_connector.h"

#include "platform/secure_store.h"
#include "services/records/errors.h"
#include "services/security/certificate_utils.h"
#include "services/security/identity_service.h"

#include <qcoro/qcorosignal.h>

#include <QSslSocket>

namespace tavelo::lan {

namespace {

const QString kNoCertificate = QStringLiteral("Peer presented no certificate");
const QString kPinMismatch = QStringLiteral("Peer cert does not match pinned cert (re-pair required)");

} // namespace

SecureConnector::SecureConnector(IdentityService& identity, std::function<bool(const QString&)> isPaired)
    : _identity(identity)
    , _isPaired(std::move(isPaired))
{
}

QCoro::Task<std::unique_ptr<PeerConnection>> SecureConnector::secureConnect(
    QString host, quint16 port, std::chrono::milliseconds timeLimit, Options options)
{
    QSslConfiguration config;
    if (options.anonymous) {
        config.setProtocol(QSsl::TlsV1_2OrLater);
        config.setCaCertificates({});
        // The handshake accepts whatever certificate the server shows; its identity is judged only
        // by the pin comparison below.
        config.setPeerVerifyMode(QSslSocket::VerifyNone);
    } else {
        config = _identity.clientContext();
    }
    auto* socket = new QSslSocket;
    // Owns the socket from here on, so each throw below also closes it.
    auto connection = std::make_unique<PeerConnection>(socket);
    socket->setSslConfiguration(config);

    auto done = std::make_shared<detail::TaskFinished>();
    auto error = std::make_shared<QString>();
    QObject::connect(socket, &QSslSocket::encrypted, done.get(), [done] { Q_EMIT done->finished(); });
    QObject::connect(socket, &QAbstractSocket::errorOccurred, done.get(), [done, error, socket] {
        // Keeps the first error text; later errors do not overwrite it.
        if (error->isEmpty())
            *error = socket->errorString();
        Q_EMIT done->finished();
    });
    socket->connectToHostEncrypted(host, port);
    const auto finished = co_await qCoro(done.get(), &detail::TaskFinished::finished, timeLimit);
    // The handshake's handlers end here: the connection may move the socket to another thread, and a later error
    // there must not call back into this thread (the handler reads the socket's error text).
    QObject::disconnect(socket, nullptr, done.get(), nullptr);
    if (!finished)
        throw SocketError(QStringLiteral("Connection timed out"));
    // An error ends the wait just as success does, so the socket itself is asked which of them it
    // was.
    if (!socket->isEncrypted())
        throw SocketError(error->isEmpty() ? QStringLiteral("Connection failed") : *error);

    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    const QSslCertificate cert = socket->peerCertificate();
    if (cert.isNull())
        throw SocketError(kNoCertificate);
    const QString fingerprint = IdentityService::fingerprintOf(cert);
    if (options.expectedDeviceId) {
        // Whenever a pin exists it is compared; a paired device without one is a pairing to repair.
        std::optional<QString> pinned;
        try {
            pinned = _identity.getPinnedCertFingerprint(*options.expectedDeviceId);
        } catch (const std::exception&) {
            // A failed pin lookup counts as a mismatch, so the connection is refused.
            throw SocketError(kPinMismatch);
        }
        // With a pin, the fingerprints must be equal. Without one, a paired device is refused, and
        // an unpaired one is let through with its fingerprint recorded below.
        if (pinned ? *pinned != fingerprint : _isPaired(*options.expectedDeviceId))
            throw SocketError(kPinMismatch);
    }
    connection->certFingerprint = fingerprint;
    connection->certPem = x509ToPem(cert.toDer());
    co_return connection;
}

} // namespace tavelo::lan
