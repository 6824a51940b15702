#pragma once

#include "services/records/models.h"

#include <QDateTime>
#include <QList>
#include <QMetaType>

#include <chrono>
#include <optional>

namespace tavelo::lan {

// The live state of one active transfer; a change replaces the whole record in the table.
struct TransferStatus {
    QString transferId;
    QString senderId; // the peer: the receiving device of a send, the sending device of a receive
    QString senderName;
    TransferDirection direction = TransferDirection::send;
    QList<FileEntry> files; // while a send prepares: without digests
    qint64 totalSize = 0;
    TransferState state = TransferState::pending; // pending or inProgress
    double progress = 0; // 0..1
    qint64 speed = 0; // bytes per second
    std::chrono::seconds eta{0};
    QDateTime startedAt;
    bool preparing = false; // a send hashing its files

    struct Changes {
        std::optional<double> progress;
        std::optional<qint64> speed;
        std::optional<std::chrono::seconds> eta;
        std::optional<TransferState> state;
    };
    TransferStatus copyWith(const Changes& c) const;

    bool operator==(const TransferStatus&) const = default;
};

// One event of a transfer's progress stream.
struct TransferProgress {
    QString currentFile; // a file name: the last "/" segment of a relative path
    double progress = 0;
    qint64 speed = 0;
    std::chrono::seconds eta{0};
    TransferState state = TransferState::pending;
    qint64 totalSize = 0;
    bool preparing = false;

    bool isFinal() const
    {
        return state == TransferState::completed || state == TransferState::failed || state == TransferState::cancelled;
    }
    bool operator==(const TransferProgress&) const = default;
};

// Progress, speed and time left of a transfer at one moment, by the rules both directions share.
struct ProgressFigures {
    double progress = 0;
    qint64 speed = 0;
    std::chrono::seconds eta{0};

    // `position`: bytes of the concatenated file data done so far, counting bytes that were already on the
    // peer's disk when the transfer resumed; `movedOnConnection`: bytes moved since this connection's data
    // started, `elapsedMs` ago. Speed is per whole second elapsed (at least one), so within the first second
    // it equals the bytes moved.
    static ProgressFigures compute(qint64 position, qint64 movedOnConnection, qint64 totalSize, qint64 elapsedMs);
};

} // namespace tavelo::lan

Q_DECLARE_METATYPE(tavelo::lan::TransferProgress)
