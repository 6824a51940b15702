#pragma once

#include "services/records/transfer_record.h"
#include "services/records/transfer_status.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

namespace tavelo::transfer {

// Where a history record's files are on this computer, as the transfers page shows and opens it.
struct RecordLocation {
    QString path;
    bool exists = false; // something is there (links followed)
    bool isFile = false;
};

// A record's location: its savedPath when not empty; else, for a received record and a download folder, the
// download folder joined with the only file's relative path (a file received as "dir/x.txt" lands in
// "<folder>/dir/x.txt"), or the folder itself for none or several files; else none.
std::optional<RecordLocation> recordLocation(const lan::TransferRecord& record, const QString& downloadDir);

// What an active transfer row shows: the latest progress event first, then the transfer's status, then defaults.
struct ActiveRowValues {
    double fraction = 0;
    qint64 speed = 0;
    std::chrono::seconds eta{0};
    lan::TransferState state = lan::TransferState::pending;
    bool preparing = false;

    // Pending and not preparing: the bar runs without a figure.
    bool waiting() const { return state == lan::TransferState::pending && !preparing; }
    // The progress block and the cancel button: only while pending or in progress.
    bool running() const { return state == lan::TransferState::pending || state == lan::TransferState::inProgress; }
    // The fraction as a whole percentage cut toward zero (0.999 is 99).
    int percent() const;
    // "1.5 MB/s · 3m 20s remaining", "1.5 MB/s" without a time left, "" without a speed.
    QString speedText() const;
};
ActiveRowValues activeRowValues(const lan::TransferStatus* status, const lan::TransferProgress* event);

// The row's title: the event's current file, else the only file's name, else "<n> files (<size>)"; "Transfer"
// without a status.
QString activeDisplayName(const lan::TransferStatus* status, const lan::TransferProgress* event);
// The history row's title: the only file's name, else "<n> files" (also "0 files").
QString recordDisplayName(const lan::TransferRecord& record);
// The names a transfer's icon is chosen from: the last "/" segment of each relative path (the whole path where
// that segment is empty).
QStringList iconNames(const QList<lan::FileEntry>& files);
// The icon of a transfer: the extension of exactly one name (for FileTypeIcon), none for no or several names
// (the several-files glyph).
std::optional<QString> transferIcon(const QStringList& fileNames);

} // namespace tavelo::transfer
