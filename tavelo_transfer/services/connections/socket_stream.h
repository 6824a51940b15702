#pragma once

#include "services/records/models.h"

#include <qcoro/qcorotask.h>

#include <QIODevice>
#include <QPointer>
#include <QSslSocket>

#include <QList>

#include <functional>
#include <memory>

namespace tavelo::detail {
class TaskFinished;
} // namespace tavelo::detail

namespace tavelo::lan {

class PeerConnection;
class StagedFile;

// File bytes go into a connection in blocks of this size, with at most this much waiting in its buffers.
inline constexpr qint64 kStreamBlockBytes = 1 << 20;
inline constexpr qint64 kStreamMaxQueuedBytes = 4 << 20;

// One message as it goes on the wire: its compact JSON text and a line feed.
QByteArray messageLine(const Json& message);

// Writes one message line and starts sending it at once; false when there is no socket or it took fewer bytes.
bool writeMessageLine(QAbstractSocket* socket, const Json& message);

// Waits until at most `pending` bytes wait in the socket's buffers (plain and encrypted); false when the socket
// left the connected state or was destroyed first.
QCoro::Task<bool> awaitDrained(QPointer<QSslSocket> socket, qint64 pending = 0);

// Streams `size` bytes of `file` (from its current position) into the connection, block by block, keeping the
// connection's buffers short; `onChunk(total so far)` runs as each block is handed over. Throws
// TransferException when the file ends early or cannot be read, or when the connection ends.
QCoro::Task<void> streamFileToSocket(
    QPointer<QSslSocket> socket, QIODevice& file, qint64 size, std::function<void(qint64)> onChunk = {});

// The same, with the file read on the transfers' pool one block ahead of the block being sent, so that a slow disk
// never holds up the event loop. The file is shared with the read job and no job runs on it once this has ended.
QCoro::Task<void> streamFileToSocket(QPointer<QSslSocket> socket, std::shared_ptr<QIODevice> file, qint64 size,
    std::function<void(qint64)> onChunk = {});

// Waits until `ready` holds for the connection, waking as it moves to its own thread, as its socket takes written
// bytes and when it ends; false when the connection ended on its own thread, was dropped or was destroyed first.
QCoro::Task<bool> awaitConnection(
    QPointer<PeerConnection> connection, std::function<bool(const PeerConnection&)> ready);

// Streams `size` bytes of `file` into a connection whose socket runs on its own thread (moveToOwnThread(); the
// bytes wait for the move), read on the transfers' pool one block ahead, with at most kStreamMaxQueuedBytes
// waiting for the socket. `onChunk(total so far)` runs as each block is handed over. Throws TransferException when
// the file ends early or cannot be read, or when the connection ends. No read job runs on the file once this ended.
QCoro::Task<void> streamFileToConnection(QPointer<PeerConnection> connection, std::shared_ptr<QIODevice> file,
    qint64 size, std::function<void(qint64)> onChunk = {});

// Received bytes on their way into a staged file: written on the transfers' pool in the order they came, one write
// at a time, so that a slow disk never holds up the event loop. While more than kMaxWaitingBytes wait for the disk,
// the connection stops reading (the peer then waits) until the disk has caught up.
//
//   auto sink = FileSink::create(std::move(staged), connection);
//   sink->onWritten = [](qint64 total) { ... };        // after each write, until stopped
//   sink->onFailed = [](const QString& error) { ... }; // once, when a write failed
//   sink->append(bytes);                               // as they arrive
//   if (co_await sink->settle()) commit sink->file(), else sink->discard();
class FileSink : public std::enable_shared_from_this<FileSink> {
public:
    static constexpr qint64 kMaxWaitingBytes = 8 << 20;
    // What the connection keeps decrypted while it waits for the disk; the rest waits in the system's buffers.
    static constexpr qint64 kReadLimitWhileWaiting = 1 << 20;

    static std::shared_ptr<FileSink> create(std::unique_ptr<StagedFile> file, QPointer<PeerConnection> connection);
    ~FileSink();

    std::function<void(qint64 written)> onWritten;
    std::function<void(const QString& error)> onFailed;

    // Queues bytes for the file; nothing once stopped or failed.
    void append(const QByteArray& bytes);
    // Bytes the disk has taken.
    qint64 written() const { return _written; }
    bool failed() const { return _failed; }
    // Waits until no byte waits and no write runs; true when every byte appended is in the file.
    QCoro::Task<bool> settle();
    // Drops what waits and calls nothing more; a write under way still ends.
    void stop();
    // Stops, and removes the staged file once no write runs (at once when none does).
    void discard();
    // The staged file; free to commit once settle() has returned true.
    const std::shared_ptr<StagedFile>& file() const { return _file; }

private:
    FileSink(std::unique_ptr<StagedFile> file, QPointer<PeerConnection> connection);
    QCoro::Task<void> _pump();

    std::shared_ptr<StagedFile> _file;
    QPointer<PeerConnection> _connection;
    std::shared_ptr<detail::TaskFinished> _idle; // fires when the pump stops
    QList<QByteArray> _waiting;
    qint64 _waitingBytes = 0;
    qint64 _written = 0;
    bool _writing = false;
    bool _stopped = false;
    bool _failed = false;
    bool _discardWhenIdle = false;
    bool _pausedReading = false;
};

} // namespace tavelo::lan
