/*
 * Hands the bytes read from one TLS socket to a raw handler or, cut into lines, to a callback, and
 * takes care of teardown around that. A callback may drop the connection, take it over or delete
 * it while deliver() is still running, so delivery rechecks those states before each line and
 * releaseConnection() defers deletion. Pausing caps the socket's read buffer; resuming delivers
 * what piled up.
 */
#include "peer_connection.h"

namespace tavelo::lan {

PeerConnection::PeerConnection(QSslSocket* socket, QObject* parent)
    : QObject(parent)
    , _socket(socket)
{
    socket->setParent(this);
}

PeerConnection::~PeerConnection()
{
    if (_socket) {
        // Disconnecting first keeps signals emitted by abort() from reaching this half-destroyed
        // object.
        _socket->disconnect(this);
        _socket->abort();
    }
}

QString PeerConnection::address() const
{
    if (!_socket)
        return QStringLiteral("?");
    QHostAddress a = _socket->peerAddress();
    bool isV4 = false;
    const quint32 v4 = a.toIPv4Address(&isV4);
    return isV4 ? QHostAddress(v4).toString() : a.toString();
}

void PeerConnection::takeOverForRawBytes(std::function<void(const QByteArray&)> handler)
{
    _rawHandler = std::move(handler);
}

void PeerConnection::deliver(const QByteArray& bytes)
{
    if (dropped)
        return;
    if (_rawHandler) {
        _rawHandler(bytes);
        return;
    }
    const LineReader::Chunk chunk = reader.feed(bytes);
    if (chunk.overflow) {
        if (onOverflow)
            onOverflow(this);
        return;
    }
    QPointer<PeerConnection> alive(this);
    for (const QString& line : chunk.lines) {
        // The guard comes first because onLine may have deleted this object, after which no member
        // may be read.
        if (!alive || dropped || _rawHandler || !onLine)
            return;
        onLine(this, line);
    }
}

void PeerConnection::pauseReading(qint64 limit)
{
    _readingPaused = true;
    if (_socket)
        _socket->setReadBufferSize(limit);
}

void PeerConnection::resumeReading()
{
    if (!_readingPaused)
        return;
    // Cleared before delivering, so a handler that pauses again during deliver() keeps its pause.
    _readingPaused = false;
    if (!_socket)
        return;
    _socket->setReadBufferSize(0);
    if (_socket->bytesAvailable() > 0)
        deliver(_socket->readAll());
}

void releaseConnection(std::unique_ptr<PeerConnection>& connection)
{
    if (!connection)
        return;
    connection->dropped = true;
    if (QSslSocket* socket = connection->socket()) {
        QObject::disconnect(socket, nullptr, connection.get(), nullptr);
        socket->abort();
    }
    connection.release()->deleteLater();
}

} // namespace tavelo::lan
