#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>

class QSslSocket;

namespace tavelo::http {

class TlsPipeWorker;
struct TlsPipeShared;

// A TLS connection whose socket runs on a thread of its own, so that encrypting and decrypting its bytes never
// holds up the event loop: the event loop hands bytes in and gets bytes, write progress and the end back.
//
//   auto* pipe = new TlsPipe(socket, this); // connected and encrypted, no parent, living on this thread
//   connect(pipe, &TlsPipe::received, this, [](const QByteArray& bytes) { ... });
//   connect(pipe, &TlsPipe::closed, this, [](const QString& error) { ... });
//   pipe->write(block); // queuedBytes() tells what the socket has not taken yet
//
// Contract: every signal arrives on the thread that made the pipe, in the order the socket produced it; every byte
// received before the end comes before `closed`, which comes once. Received bytes not yet delivered stay bounded:
// past kMaxUndeliveredBytes the socket stops reading (the peer then waits) until the event loop has caught up, and
// pauseReading() stops it outright. Nothing of the socket's own object is touched from the event loop once the pipe
// has it. Destroying the pipe aborts the connection; the socket is deleted on its thread.
class TlsPipe : public QObject {
    Q_OBJECT
public:
    // Received bytes handed to the event loop and not yet delivered, past which the socket stops reading.
    static constexpr qint64 kMaxUndeliveredBytes = 4 << 20;
    // Decrypted bytes the socket keeps while it waits for the event loop; the rest waits in the system's buffers.
    static constexpr qint64 kReadBufferWhileWaiting = 1 << 20;
    // Encrypted bytes the system holds unsent at most (TCP_NOTSENT_LOWAT); the rest waits in the socket's buffer.
    static constexpr int kMaxUnsentBytes = 64 * 1024;

    // Takes over `socket`: connected, encrypted, without parent and without connections to objects of this thread.
    explicit TlsPipe(QSslSocket* socket, QObject* parent = nullptr);
    ~TlsPipe() override;

    // Queues bytes for sending (nothing once closed).
    void write(const QByteArray& bytes);
    // Bytes given to write() on their way to the socket, and what the socket holds, plain or encrypted.
    qint64 queuedBytes() const { return _written - _accepted + _held; }
    // True when everything written has left the socket's buffers, encrypted (the system may still hold it).
    bool flushed() const { return _accepted == _written && _held == 0; }
    bool isOpen() const { return !_closed; }

    // Leaves received bytes in the socket, at most `limit` of them and the rest in the system's buffers, until
    // resumeReading(). Bytes already on their way are still delivered.
    void pauseReading(qint64 limit);
    void resumeReading();
    // Closes after the queued bytes are sent; `closed` follows.
    void disconnectFromHost();
    // Cuts the connection at once; `closed` follows unless the pipe is destroyed first.
    void abort();

Q_SIGNALS:
    void received(const QByteArray& bytes);
    // The socket took written bytes, or sent some on (queuedBytes() changed).
    void progressed();
    // The connection ended: `error` is empty when the peer closed it or we did, else what went wrong.
    void closed(const QString& error);

private:
    void _onReceived(const QByteArray& bytes);
    void _onProgress(qint64 accepted, qint64 held);
    void _onClosed(const QString& error);

    TlsPipeWorker* _worker = nullptr;
    std::shared_ptr<TlsPipeShared> _shared;
    qint64 _written = 0;
    qint64 _accepted = 0;
    qint64 _held = 0;
    bool _closed = false;
};

} // namespace tavelo::http
