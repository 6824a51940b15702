#pragma once

// The embedded previews of the phone's photos, read once per file and kept for the life of an explorer page.
//
//   ThumbnailCache cache([fs](QString path, qint64 bytes) { return fs->readHead(path, bytes); });
//   const std::optional<QByteArray> jpeg = co_await cache.thumbnailFor(entry);   // none: show the file's icon
//
// Only files whose name ends in .jpg, .jpeg or .jpe are read, each with one head read of kHeadBytes. Results are kept
// under "<path>|<size>|<modified ms>", so a file that changed is read again; "none" (no preview, a failed or
// malformed read) is kept like a picture. At most `capacity` results are kept, the first stored leaving first (a
// read does not make a result younger). Callers of a key whose read is under way share that read. Runs on the UI
// thread; a read that ends after the cache was destroyed still answers its callers.

#include "usb/domain/android_fs_entry.h"

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace tavelo::usb {

class ThumbnailCache : public QObject {
    Q_OBJECT
public:
    // The bytes read from the start of each photo.
    static constexpr qint64 kHeadBytes = 65536;
    // The greatest number of results kept.
    static constexpr int kCapacity = 300;

    // The head reader: the file's first `bytes` bytes, empty on failure (it may also throw).
    using HeadReader = std::function<QCoro::Task<QByteArray>(QString path, qint64 bytes)>;

    explicit ThumbnailCache(HeadReader readHead, QObject* parent = nullptr);
    ~ThumbnailCache() override;

    int capacity() const { return kCapacity; }
    // The thumbnail's JPEG bytes, or none; at once when known or not worth reading.
    QCoro::Task<std::optional<QByteArray>> thumbnailFor(AndroidFsEntry entry);
    // The results kept.
    int size() const { return int(_order.size()); }

    // "<path>|<size>|<modified in whole milliseconds since the epoch>".
    static QString keyFor(const AndroidFsEntry& entry);
    // Whether the entry is a file (a link that is not a folder counts as one) named *.jpg, *.jpeg or *.jpe, in any
    // case.
    static bool canCarryThumbnail(const AndroidFsEntry& entry);

private:
    struct Pending;
    class PendingAwaiter;

    QCoro::Task<void> _load(QString path, QString key, std::shared_ptr<Pending> pending);
    void _remember(const QString& key, const std::optional<QByteArray>& value);

    HeadReader _readHead;
    QHash<QString, std::optional<QByteArray>> _results;
    std::deque<QString> _order; // the keys of _results, first stored first
    QHash<QString, std::shared_ptr<Pending>> _inFlight;
    std::shared_ptr<bool> _alive;
};

} // namespace tavelo::usb
