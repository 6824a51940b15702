/*
 * Supplies the small tools of a pairing: the code derived from two certificate fingerprints and
 * its display form, the common message frame, a line write that waits for its flush, timer
 * disposal and log lines. A code is derived raw first and then grouped for display. A message
 * built here can go to the coroutine writeLine, which tells its caller whether the line left the
 * socket. Nothing here keeps state between calls.
 */
#include "pairing_code.h"

#include "services/connections/socket_stream.h"

#include "platform/openssl_util.h"
#include "platform/secure_store.h"
#include "services/connections/peer_connection.h"
#include "services/security/protocol_security.h"
#include "tavelo_lan_pairing_log.h"

#include <qcoro/qcorosignal.h>

#include <QPointer>
#include <QSslSocket>

namespace tavelo::lan::pairing {

QString symmetricPairFingerprint(const QString& fingerprintA, const QString& fingerprintB)
{
    const bool ordered = fingerprintA < fingerprintB;
    const QString& first = ordered ? fingerprintA : fingerprintB;
    const QString& second = ordered ? fingerprintB : fingerprintA;
    const QString text = first + u'|' + second + QStringLiteral("-pair");
    return sha256Hex(text.toUtf8()).left(16);
}

QString formatFingerprint(const QString& raw)
{
    QString hex;
    for (const QChar c : raw)
        if (c.isDigit() || (c.toLower() >= u'a' && c.toLower() <= u'f'))
            hex.append(c.toUpper());
    QStringList groups;
    // Sixteen digits give four full groups. A shorter input ends in a short group, so "ab:cd:ef"
    // becomes ABCD-EF, and one without hex digits gives an empty string.
    for (qsizetype i = 0; i < hex.size() && groups.size() < 4; i += 4)
        groups << hex.mid(i, 4);
    return groups.join(u'-');
}

Json message(const QString& type, const DeviceInfo& sender)
{
    Json m = Json::object();
    m["type"] = type.toStdString();
    m["magic"] = std::string(kProtocolMagic);
    m["sender"] = sender.toJson();
    return m;
}

QCoro::Task<bool> writeLine(PeerConnection* connection, Json message, std::chrono::milliseconds limit)
{
    // The guarded pointer turns null if the socket is deleted during the wait; the checks after it
    // rely on that.
    QPointer<QSslSocket> socket = connection ? connection->socket() : nullptr;
    if (!socket || socket->state() != QAbstractSocket::ConnectedState)
        co_return false;
    if (!writeMessageLine(socket.data(), message))
        co_return false;
    // Plain bytes not yet encrypted and encrypted bytes not yet sent are counted apart, so both
    // must reach zero.
    const auto flushed
        = [&socket] { return socket && socket->bytesToWrite() == 0 && socket->encryptedBytesToWrite() == 0; };
    const auto connected = [&socket] { return socket && socket->state() == QAbstractSocket::ConnectedState; };
    if (!flushed() && connected()) {
        // Our own signal object: it goes away with this frame, and with it anything still queued for it.
        auto done = std::make_shared<detail::TaskFinished>();
        QSslSocket* s = socket.data();
        const auto check = [done, s] {
            if ((s->bytesToWrite() == 0 && s->encryptedBytesToWrite() == 0)
                || s->state() != QAbstractSocket::ConnectedState)
                Q_EMIT done->finished();
        };
        QObject::connect(s, &QSslSocket::encryptedBytesWritten, done.get(), check);
        QObject::connect(s, &QAbstractSocket::disconnected, done.get(), check);
        QObject::connect(s, &QAbstractSocket::errorOccurred, done.get(), [done] { Q_EMIT done->finished(); });
        auto waiting = qCoro(done.get(), &detail::TaskFinished::finished, limit);
        co_await std::move(waiting);
    }
    // The wait also ends on a time-out, an error or a disconnect, so the state is tested again
    // here.
    co_return flushed() && connected();
}

void stopTimer(std::unique_ptr<QTimer>& timer)
{
    if (!timer)
        return;
    timer->stop();
    timer.release()->deleteLater();
}

void log(const QString& text)
{
    qCInfo(lcTaveloLanPairing).noquote() << QStringLiteral("[Pairing] ") + text;
}

void warn(const QString& text)
{
    qCWarning(lcTaveloLanPairing).noquote() << QStringLiteral("[Pairing] ") + text;
}

} // namespace tavelo::lan::pairing
