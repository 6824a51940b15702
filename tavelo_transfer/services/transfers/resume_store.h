#pragma once

#include "services/records/models.h"
#include "services/transfers/running_sha256.h"

#include <qcoro/qcorotask.h>

#include <QDateTime>
#include <QList>

#include <memory>
#include <optional>

namespace tavelo::lan {

// One offered file as resume bookkeeping knows it.
struct ResumeFile {
    QString relativePath; // as offered, before sanitising
    qint64 size = 0;
    QString sha256;

    Json toJson() const;
    bool operator==(const ResumeFile&) const = default;
};

// A file that a receive put under its final name, as it was right after it was placed and dated. A later
// resume counts the file as complete only while it is still exactly this file.
struct PromotedFile {
    QString path; // relative to the download folder, "/"-separated (may be a numbered name)
    qint64 size = 0;
    qint64 modifiedNs = 0; // modification time, nanoseconds since 1970-01-01 UTC

    bool operator==(const PromotedFile&) const = default;
};

// How far a receive got: the sidecar's content.
struct ResumeState {
    QString resumeKey;
    QList<ResumeFile> files; // the whole offered list, in offer order
    int completedFiles = 0; // leading files complete under their final names
    qint64 partialBytes = 0; // bytes of file number completedFiles in its partial file
    QDateTime updatedAt;
    QList<std::optional<PromotedFile>> promoted; // by file index, for the completed files

    Json toJson() const;
    // Nothing unless resumeKey is a non-empty text, files holds at least one object, completedFiles lies in
    // [0, number of files] and partialBytes in [0, size of file number completedFiles].
    static std::optional<ResumeState> fromJson(const Json& j);
};

// Where a resumed receive starts.
struct ResumePrep {
    int completedFiles = 0;
    qint64 offsetInFile = 0;
    // SHA-256 over bytes [0, offsetInFile) of the next file, when that file has a digest to check.
    std::shared_ptr<RunningSha256> hashState;
    std::optional<QString> expectedSha256;
    // What the earlier receive recorded of the completed files; carried into the next sidecar.
    QList<std::optional<PromotedFile>> promoted;

    // The byte position in the concatenated file data: the completed files plus offsetInFile.
    qint64 position(const QList<FileEntry>& entries) const;
};

// Resume bookkeeping of one download folder: sidecars under "<folder>/.tavelo-resume", partial files next
// to their final names. A small value, created where needed. Every file operation runs on one worker thread
// shared by all resume stores, in the order asked for; file errors are swallowed (a transfer never fails
// because of its resume bookkeeping).
class ResumeStore {
public:
    static constexpr qint64 kStaleAgeMs = 7LL * 24 * 3600 * 1000;

    explicit ResumeStore(QString downloadDir);

    const QString& downloadDir() const { return _downloadDir; }

    // First 32 lower-case hex of the SHA-256 of the lines "<relativePath>|<size>|<sha256>", sorted by code
    // unit and joined by U+0000. The same in any order of the list.
    static QString keyForFiles(const QList<ResumeFile>& files);
    static QList<ResumeFile> filesFor(const QList<FileEntry>& entries);

    // "<download folder>/.tavelo-resume/<key>.json"; empty for a key that is not 32 lower-case hex.
    QString sidecarPath(const QString& key) const;
    QString partialPathFor(const QString& sanitisedRelativePath) const;

    QCoro::Task<std::optional<ResumeState>> read(QString key) const;
    // Writes the whole sidecar, flushed to disk.
    QCoro::Task<void> write(ResumeState state) const;
    QCoro::Task<void> clear(QString key) const;
    // Deletes the partial file of every file of the state, then its sidecar.
    QCoro::Task<void> discard(ResumeState state) const;
    // The byte offset from which the state can be continued on this disk, 0 when it cannot.
    QCoro::Task<qint64> resolve(ResumeState state) const;
    // Removes sidecars older than 7 days (with their partial files) and unreadable ones; yields how many.
    QCoro::Task<int> sweepStale(QDateTime now) const;

    // The offset to answer an offer with. An offered key that is absent or not the key of `entries` means
    // no resume (no sidecar is touched). A state that cannot be continued is discarded.
    QCoro::Task<qint64> resolveOffset(std::optional<QString> offeredKey, QList<FileEntry> entries) const;
    // Positions a receive accepted at `offset`, re-hashing the bytes of the next file already on disk;
    // the default (start from 0) when that cannot be done.
    QCoro::Task<ResumePrep> prepare(QList<FileEntry> entries, qint64 offset) const;

    // Blocking forms of the operations above, for code already running on a worker thread.
    std::optional<ResumeState> readNow(const QString& key) const;
    // False when the sidecar could not be written (a full disk).
    bool writeNow(const ResumeState& state) const;
    void clearNow(const QString& key) const;
    void discardNow(const ResumeState& state) const;
    qint64 resolveNow(const ResumeState& state) const;
    int sweepStaleNow(const QDateTime& now) const;
    qint64 resolveOffsetNow(const std::optional<QString>& offeredKey, const QList<FileEntry>& entries) const;
    ResumePrep prepareNow(const QList<FileEntry>& entries, qint64 offset) const;
    // The record of a file just placed and dated at `finalPath`; nothing when it is not a regular file
    // inside the download folder. Blocking.
    std::optional<PromotedFile> describePromoted(const QString& finalPath) const;

private:
    QString _downloadDir;
};

} // namespace tavelo::lan
