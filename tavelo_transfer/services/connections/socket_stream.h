#pragma once

#include "services/records/models.h"

#include <qcoro/qcorotask.h>

#include <QIODevice>
#include <QPointer>
#include <QSslSocket>

#include <functional>
#include <memory>

namespace tavelo::lan {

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

} // namespace tavelo::lan
