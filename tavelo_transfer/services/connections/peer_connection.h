#pragma once

#include "http/tls_pipe.h"
#include "services/connections/line_reader.h"

#include <QObject>
#include <QPointer>
#include <QSslSocket>

#include <functional>
#include <memory>
#include <optional>

namespace tavelo::lan {

using http::TlsPipe;

// One TLS connection to a peer with what the service knows of it: the client certificate's fingerprint and
// PEM (when one was presented), whether it is unauthenticated, and its line reader. Destroying it closes it.
class PeerConnection : public QObject {
    Q_OBJECT
public:
    // Takes ownership of the socket.
    explicit PeerConnection(QSslSocket* socket, QObject* parent = nullptr);
    ~PeerConnection() override;

    // Null once the socket runs on its own thread (moveToOwnThread()).
    QSslSocket* socket() const { return _socket; }
    QString address() const;

    // Moves the socket, and with it the encryption and decryption of every further byte, onto a thread of its own:
    // for a connection that now carries a transfer's raw bytes. The move happens on the next turn of the event loop
    // (never inside one of the socket's own signals): `aboutToMove` first, for the owner to cut its connections to
    // the socket's signals, then `moved`. Received bytes keep coming through deliver(), pausing works as before, and
    // the end comes as `ended`; writes go through write(). Nothing happens once the connection was dropped.
    void moveToOwnThread();
    bool onOwnThread() const { return _pipe != nullptr; }
    // Only on its own thread: queues bytes for sending; what the socket has not taken yet, and whether all of it
    // left the socket's buffers; progress comes as `written`.
    void write(const QByteArray& bytes);
    qint64 queuedBytes() const;
    bool flushed() const;
    void disconnectFromHost();
    // False once the connection has ended.
    bool isOpen() const;
    // Cuts the connection at once, wherever its socket runs.
    void abort();

    std::optional<QString> certFingerprint;
    std::optional<QString> certPem;
    bool unauthenticated = false;
    // Set when the service has let go of the connection (it is deleted later); nothing more is read.
    bool dropped = false;
    LineReader reader;

    // From now on every received byte goes to `handler` and no more lines are read; text still waiting for
    // its line feed is dropped. Install it before writing the message after which the peer sends raw bytes.
    void takeOverForRawBytes(std::function<void(const QByteArray&)> handler);
    bool takenOver() const { return bool(_rawHandler); }
    // Bytes received: to the raw-bytes handler, or cut into lines for `onLine` one by one (stopping when a
    // line's handler closed the connection or took it over). Past the size limit, `onOverflow` runs instead.
    void deliver(const QByteArray& bytes);
    std::function<void(PeerConnection*, const QString& line)> onLine;
    std::function<void(PeerConnection*)> onOverflow;

    // Leaves received bytes in the socket, at most `limit` of them and the rest in the system's buffers so that the
    // peer has to wait, until resumeReading(), which delivers what waited. The server reads only while not paused.
    void pauseReading(qint64 limit);
    void resumeReading();
    bool readingPaused() const { return _readingPaused; }

Q_SIGNALS:
    void aboutToMove();
    void moved();
    // Only on its own thread: the socket took written bytes; the connection ended (`error` empty when closed).
    void written();
    void ended(const QString& error);

private:
    void _move();

    QPointer<QSslSocket> _socket;
    TlsPipe* _pipe = nullptr;
    QString _address;
    std::function<void(const QByteArray&)> _rawHandler;
    bool _readingPaused = false;
    qint64 _pausedLimit = 0;
};

// Lets go of an outgoing connection: nothing more is read, the socket is closed and the object deleted later (it
// may be in the middle of delivering the bytes being handled).
void releaseConnection(std::unique_ptr<PeerConnection>& connection);

} // namespace tavelo::lan
