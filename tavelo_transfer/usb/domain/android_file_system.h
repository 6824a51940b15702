#pragma once

#include "android_fs_entry.h"

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <deque>
#include <memory>
#include <optional>

namespace tavelo::usb {

// The bytes of one file, on the App's thread, taken by the consumer at its own pace:
//
//     connect(stream, &ByteChunkStream::readyRead, [=] {
//         while (stream->hasChunk() && roomFor())
//             use(stream->takeChunk());
//     });
//     connect(stream, &ByteChunkStream::closed, [=] { stream->error() ? dropIt() : keepIt(); });
//
// A read does not run ahead of its consumer by more than a few megabytes: the chunks wait in the stream until
// takeChunk(), and the producer waits while too many do. A consumer that stopped taking because it had no room
// takes again when it has (its own signal, such as a socket's bytesWritten), without waiting for another
// readyRead(). The end comes after the last chunk was taken: failed() when the read ended before the end of the
// file (a consumer must not keep such a file as complete), then closed(). A slot may delete the stream;
// destroying the stream stops the read.
//
// This class is also the in-memory producer (deliver, fail, finish) that fakes use; a file system whose chunks
// wait elsewhere overrides the three taking functions.
class ByteChunkStream : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual bool hasChunk() const { return !_chunks.empty(); }
    // The bytes waiting to be taken.
    virtual qint64 bytesAvailable() const { return _available; }
    // The next waiting chunk, empty when none waits.
    virtual QByteArray takeChunk();
    // Whether the end was told (closed() was emitted).
    bool isClosed() const { return _closed; }
    // Why the read ended early, once the end arrived.
    const std::optional<QString>& error() const { return _error; }

    // The producer's side: chunks in order, then the reason of an early end, then the end.
    void deliver(QByteArray bytes);
    void fail(const QString& error);
    void finish();

Q_SIGNALS:
    // A chunk arrived and waits to be taken.
    void readyRead();
    void failed(const QString& error);
    void closed();

protected:
    // Tells the end once the last chunk was taken; from takeChunk() it is told from the event loop.
    void tellEndIfDrained(bool fromTake);

private:
    void _tellEnd();

    std::deque<QByteArray> _chunks;
    qint64 _available = 0;
    bool _finished = false; // the end arrived
    bool _closed = false; // the end was told
    std::optional<QString> _error;
};

// The bytes of an upload, pulled one chunk at a time.
class ByteChunkSource {
public:
    virtual ~ByteChunkSource() = default;
    // The next chunk, none at the end; throws when the source fails.
    virtual QCoro::Task<std::optional<QByteArray>> next() = 0;
};

// An upload whose bytes are all in memory.
class MemoryByteSource : public ByteChunkSource {
public:
    explicit MemoryByteSource(QByteArray bytes)
        : _bytes(std::move(bytes))
    {
    }
    QCoro::Task<std::optional<QByteArray>> next() override;

private:
    QByteArray _bytes;
    bool _taken = false;
};

// An upload whose bytes are all on the phone under a staging name beside its target, not yet in place. The one who
// staged it decides, at the moment it would replace the target, whether it goes in (commit) or away (discard); one
// that is dropped undecided leaves its staging file to the next sweep.
class StagedUpload {
public:
    virtual ~StagedUpload() = default;
    // Moves the upload over its target (never onto a folder); false when that fails, and the staging file is gone.
    virtual QCoro::Task<bool> commit() = 0;
    // Removes the staging file.
    virtual QCoro::Task<void> discard() = 0;
};

// What a rename that never replaces came to.
enum class RenameOutcome {
    renamed,
    nameTaken, // the new name already named something; nothing changed
    failed, // the entry could not be renamed, or went somewhere other than the new name
};

// The one way the App touches a phone's files (the drive server, the explorer, the thumbnails). Paths are absolute
// phone paths; keeping them under the storage root is the callers' duty (AndroidPath::resolve).
class AndroidFileSystem {
public:
    static constexpr qint64 kDefaultHeadBytes = 65536;

    virtual ~AndroidFileSystem() = default;

    // The folder every client path is anchored in ("/sdcard" on a phone).
    virtual QString root() const = 0;

    // The folder's entries, sorted (sortListing), without partial uploads; empty for a folder that cannot be read.
    virtual QCoro::Task<QList<AndroidFsEntry>> list(QString path) = 0;
    virtual QCoro::Task<std::optional<AndroidFsEntry>> stat(QString path) = 0;
    // The file's first bytes, at most `bytes`; empty on any failure.
    virtual QCoro::Task<QByteArray> readHead(QString path, qint64 bytes = kDefaultHeadBytes) = 0;
    // The whole file, returned at once.
    virtual std::unique_ptr<ByteChunkStream> read(const QString& path) = 0;
    // Replaces the file only with a complete upload: stage, then commit.
    QCoro::Task<bool> write(QString path, std::unique_ptr<ByteChunkSource> source);
    // The whole upload staged beside `path`; none (and nothing left behind) when the source or the upload fails.
    virtual QCoro::Task<std::unique_ptr<StagedUpload>> stage(QString path, std::unique_ptr<ByteChunkSource> source) = 0;
    // Deletes a file, or a folder with its contents when `recursive`.
    virtual QCoro::Task<bool> remove(QString path, bool recursive) = 0;
    // Moves `from` to `to`, replacing a file there (onto a folder it moves into that folder, as mv does).
    virtual QCoro::Task<bool> move(QString from, QString to) = 0;
    // Renames `from` to `to` only when nothing is named `to` at that moment; never replaces, never moves into a folder.
    virtual QCoro::Task<RenameOutcome> rename(QString from, QString to) = 0;
    virtual QCoro::Task<bool> copy(QString from, QString to) = 0;
    // Makes the folder and its missing parents.
    virtual QCoro::Task<bool> makeDirectory(QString path) = 0;
};

} // namespace tavelo::usb
