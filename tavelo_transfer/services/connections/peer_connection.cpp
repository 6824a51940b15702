/*
 * Carries one peer's TLS traffic in two stages: first through the socket on this thread, then,
 * once _move() has run, through a TlsPipe. `_pipe` selects the stage in the closing and pausing
 * calls, and `_socket` is null from the move on. Received bytes enter through deliver(), which
 * gives them to the raw handler if there is one and otherwise cuts them into lines. A line's
 * handler may drop the connection or take it over, so that state is tested before each line.
 */
#include "peer_connection.h"

#include "services/connections/address_text.h"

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
        // Disconnected first, because abort() emits signals that would reach a half-destroyed
        // object.
        _socket->disconnect(this);
        _socket->abort();
    }
}

QString PeerConnection::address() const
{
    if (_pipe)
        return _address;
    if (!_socket)
        return QStringLiteral("?");
    return addressText(_socket->peerAddress());
}

void PeerConnection::moveToOwnThread()
{
    QMetaObject::invokeMethod(this, &PeerConnection::_move, Qt::QueuedConnection);
}

void PeerConnection::_move()
{
    if (_pipe || !_socket || dropped)
        return;
    Q_EMIT aboutToMove();
    // Slots run by aboutToMove may have dropped the connection.
    if (_pipe || !_socket || dropped)
        return;
    // Read while the socket is still here; address() answers from this copy afterwards.
    _address = address();
    QSslSocket* socket = _socket.data();
    socket->disconnect(this);
    // Qt does not move an object that has a parent to another thread.
    socket->setParent(nullptr);
    _socket = nullptr;
    _pipe = new TlsPipe(socket, this);
    connect(_pipe, &TlsPipe::received, this, [this](const QByteArray& bytes) { deliver(bytes); });
    connect(_pipe, &TlsPipe::progressed, this, &PeerConnection::written);
    connect(_pipe, &TlsPipe::closed, this, &PeerConnection::ended);
    if (_readingPaused)
        _pipe->pauseReading(_pausedLimit);
    Q_EMIT moved();
}

void PeerConnection::write(const QByteArray& bytes)
{
    if (_pipe)
        _pipe->write(bytes);
}

qint64 PeerConnection::queuedBytes() const
{
    // 0 without a pipe says nothing about the socket's own buffers.
    return _pipe ? _pipe->queuedBytes() : 0;
}

bool PeerConnection::flushed() const
{
    return !_pipe || _pipe->flushed();
}

void PeerConnection::disconnectFromHost()
{
    if (_pipe)
        _pipe->disconnectFromHost();
    else if (_socket)
        _socket->disconnectFromHost();
}

bool PeerConnection::isOpen() const
{
    if (_pipe)
        return _pipe->isOpen();
    return _socket && _socket->state() != QAbstractSocket::UnconnectedState;
}

void PeerConnection::abort()
{
    if (_pipe)
        _pipe->abort();
    else if (_socket) {
        _socket->disconnect(this);
        _socket->abort();
    }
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
        // `alive` is tested first, as a handler may have deleted this object. If the first of
        // three lines takes the connection over, the other two are discarded.
        if (!alive || dropped || _rawHandler || !onLine)
            return;
        onLine(this, line);
    }
}

void PeerConnection::pauseReading(qint64 limit)
{
    _readingPaused = true;
    _pausedLimit = limit;
    if (_pipe)
        _pipe->pauseReading(limit);
    else if (_socket)
        _socket->setReadBufferSize(limit);
}

void PeerConnection::resumeReading()
{
    if (!_readingPaused)
        return;
    _readingPaused = false;
    if (_pipe) {
        _pipe->resumeReading();
        return;
    }
    if (!_socket)
        return;
    _socket->setReadBufferSize(0);
    // Bytes that already waited bring no new readyRead, so they are delivered here. The flag is
    // already clear, so a handler may pause again.
    if (_socket->bytesAvailable() > 0)
        deliver(_socket->readAll());
}

void releaseConnection(std::unique_ptr<PeerConnection>& connection)
{
    if (!connection)
        return;
    // Set before abort(), so that deliver() ignores anything that still comes in.
    connection->dropped = true;
    connection->abort();
    connection.release()->deleteLater();
}

} // namespace tavelo::lan
