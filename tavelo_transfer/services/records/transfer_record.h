#pragma once

#include "services/records/models.h"

#include <QDateTime>
#include <QList>
#include <QStringList>

#include <optional>

namespace tavelo::lan {

// One finished transfer in the history.
struct TransferRecord {
    QString id;
    QString deviceId;
    QString deviceName;
    TransferDirection direction = TransferDirection::send;
    QList<FileEntry> files;
    qint64 totalBytes = 0; // the declared total, also when the transfer did not complete
    TransferState state = TransferState::completed;
    QDateTime startedAt;
    std::optional<QDateTime> endedAt;
    qint64 averageSpeed = 0; // bytes per second
    std::optional<QString> savedPath;
    std::optional<QStringList> sourcePaths; // the paths a send was started with

    // endedAt - startedAt in milliseconds; nothing while endedAt is absent.
    std::optional<qint64> durationMs() const;
    // A send that failed or was cancelled and still knows the paths it was started with.
    bool canSendAgain() const;

    Json toJson() const;
    // Throws DecodeError when id, deviceId or deviceName is not a text, files not a list of file entries,
    // totalBytes not an integer, startedAt not a date text, endedAt neither null nor a date text,
    // averageSpeed neither absent nor an integer, or savedPath neither absent nor a text. Unknown direction
    // names read as send, unknown state names as completed.
    static TransferRecord fromJson(const Json& j);

    bool operator==(const TransferRecord&) const = default;
};

// What the end of a transfer hands to the history; the record gets its end time and average speed when
// it is added.
struct FinishedTransfer {
    QString deviceId;
    QString deviceName;
    TransferDirection direction = TransferDirection::send;
    QList<FileEntry> files;
    QDateTime startedAt;
    TransferState state = TransferState::completed;
    qint64 totalBytes = 0;
    // Of a transfer that did not complete: the bytes that moved before it ended; nothing when not known.
    std::optional<qint64> movedBytes;
    QString id;
    std::optional<QString> savedPath;
    std::optional<QStringList> sourcePaths;

    // The record as it ends at `now`: averageSpeed = the bytes that moved (every byte of a completed transfer,
    // movedBytes of another) / max(1, whole seconds since startedAt); 0 (no speed) when none moved or when that
    // is not known.
    TransferRecord toRecord(const QDateTime& now) const;
};

// Figures over the whole history.
struct TransferStats {
    qint64 totalBytes = 0; // over completed records only
    qint64 totalTransfers = 0; // records of any state
    std::optional<QString> mostActiveDevice; // the name with the most records; ties go to the newest

    // `records` newest first.
    static TransferStats aggregate(const QList<TransferRecord>& records);

    bool operator==(const TransferStats&) const = default;
};

} // namespace tavelo::lan
