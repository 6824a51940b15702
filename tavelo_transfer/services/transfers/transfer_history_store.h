#pragma once

#include "services/records/transfer_record.h"

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QThreadPool>

#include <atomic>
#include <functional>
#include <memory>

namespace tavelo::lan {

// The transfer history: a JSON array of records in one file, newest first, at most kMaxRecords. There is no
// cache: every load reads the file and every change rewrites it atomically. All reads and writes run one
// after another, in the order they were asked for, on a worker thread of the store's own.
//
// A damaged file gives every record that reads: a record that does not read is skipped, and of a file that is not
// JSON (cut short, overwritten in part) the records before the damage are read. One line says how many were kept,
// and the file is copied to "<file>.bad" before the next write replaces it.
class TransferHistoryStore final : public QObject {
    Q_OBJECT
public:
    static constexpr qsizetype kMaxRecords = 500;
    static inline const QString kFileName = QStringLiteral("transfer_history.json");

    // Yields the history file's path; throws when there is no place for it.
    using FileSource = std::function<QString()>;

    explicit TransferHistoryStore(FileSource file, QObject* parent = nullptr);
    ~TransferHistoryStore() override;

    // The records, newest first; empty when the file is missing or unreadable.
    QCoro::Task<QList<TransferRecord>> load();
    // At most `limit` records from `offset` on; ArgumentError when either is negative.
    QCoro::Task<QList<TransferRecord>> page(int limit, int offset);
    // The records whose device name or a file's relative path holds `query`, ignoring case.
    QCoro::Task<QList<TransferRecord>> search(QString query);
    // The totals over every record.
    QCoro::Task<TransferStats> stats();
    // Puts `record` in front of the stored ones. Fails, leaving the file as it was, when the file exists
    // but cannot be read, or cannot be written.
    QCoro::Task<void> add(TransferRecord record);
    // Records a finished transfer that ended at `endedAt`; never fails: a transfer does not fail for its history.
    QCoro::Task<void> record(FinishedTransfer finished, QDateTime endedAt);
    // Removes the records with this id; fails like add().
    QCoro::Task<void> remove(QString id);
    // Writes an empty history; fails only when the write fails.
    QCoro::Task<void> clear();

Q_SIGNALS:
    // After every successful write.
    void changed();

private:
    using Transform = std::function<QList<TransferRecord>(QList<TransferRecord>)>;
    // Read for write, transform, write; or, with `replaceAll`, write the transform of nothing without reading.
    QCoro::Task<void> _mutate(Transform transform, bool replaceAll = false);

    FileSource _file;
    // Whether the damage of the file as it is now was logged; read and written on the I/O thread.
    std::shared_ptr<std::atomic_bool> _damageReported = std::make_shared<std::atomic_bool>(false);
    QThreadPool _io; // one thread: its queue is the order of every read and write
};

} // namespace tavelo::lan
