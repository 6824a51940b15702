#pragma once

#include "android_fs_entry.h"

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace tavelo::usb {

// The bytes of one file as they arrive, on the App's thread: any number of chunk(), then failed() when the read
// ended before the end of the file, and last closed(). A consumer must not keep a file that failed() as complete.
// Destroying the stream stops the read.
class ByteChunkStream : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    bool isClosed() const { return _closed; }

    // The producer's side.
    void deliver(const QByteArray& bytes);
    void fail(const QString& error);
    void finish();

Q_SIGNALS:
    void chunk(const QByteArray& bytes);
    void failed(const QString& error);
    void closed();

private:
    bool _closed = false;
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
    // Replaces the file only with a complete upload.
    virtual QCoro::Task<bool> write(QString path, std::unique_ptr<ByteChunkSource> source) = 0;
    // Deletes a file, or a folder with its contents when `recursive`.
    virtual QCoro::Task<bool> remove(QString path, bool recursive) = 0;
    virtual QCoro::Task<bool> move(QString from, QString to) = 0;
    virtual QCoro::Task<bool> copy(QString from, QString to) = 0;
    // Makes the folder and its missing parents.
    virtual QCoro::Task<bool> makeDirectory(QString path) = 0;
};

} // namespace tavelo::usb
