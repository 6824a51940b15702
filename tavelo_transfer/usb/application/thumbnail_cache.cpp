/*
 * Answers thumbnail requests from stored results, from a read already under way, or by starting a
 * new read. A request that has to wait suspends on a shared Pending record, and _load fills that
 * record, stores the result and then resumes the waiters. Each read holds its own references to
 * what it needs, so it can finish after the cache is gone. The maps are used without locks, so all
 * calls belong on one thread.
 */
#include "thumbnail_cache.h"

#include "usb/domain/exif_thumbnail.h"

#include <coroutine>
#include <utility>
#include <vector>

namespace tavelo::usb {

// One read under way: its result once done, and the callers waiting for it.
struct ThumbnailCache::Pending {
    bool done = false;
    std::optional<QByteArray> result;
    std::vector<std::coroutine_handle<>> waiters;

    // Must run once per read. `done` and `result` are set before anyone is resumed, because a
    // resumed caller copies the result at once.
    void complete(std::optional<QByteArray> value)
    {
        done = true;
        result = std::move(value);
        // A waiter may start new reads or drop the cache when it resumes: take the list first.
        const std::vector<std::coroutine_handle<>> resumed = std::exchange(waiters, {});
        for (const std::coroutine_handle<> waiter : resumed)
            waiter.resume();
    }
};

class ThumbnailCache::PendingAwaiter {
public:
    explicit PendingAwaiter(std::shared_ptr<Pending> pending)
        : _pending(std::move(pending))
    {
    }
    // True when the reader finished without suspending; the caller then goes on directly, as
    // complete() has already run and would never resume it.
    bool await_ready() const noexcept { return _pending->done; }
    void await_suspend(std::coroutine_handle<> waiter) { _pending->waiters.push_back(waiter); }
    std::optional<QByteArray> await_resume() const { return _pending->result; }

private:
    // Keeps the record alive while a caller waits, even after _inFlight has dropped it.
    std::shared_ptr<Pending> _pending;
};

ThumbnailCache::ThumbnailCache(HeadReader readHead, QObject* parent)
    : QObject(parent)
    , _readHead(std::move(readHead))
    , _alive(std::make_shared<bool>(true))
{
}

ThumbnailCache::~ThumbnailCache()
{
    *_alive = false;
}

QString ThumbnailCache::keyFor(const AndroidFsEntry& entry)
{
    return QStringLiteral("%1|%2|%3").arg(entry.path).arg(entry.size).arg(entry.modified.toMSecsSinceEpoch());
}

bool ThumbnailCache::canCarryThumbnail(const AndroidFsEntry& entry)
{
    if (entry.isDirectory)
        return false;
    const QString name = entry.name().toLower();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return false;
    // A view into `name`, which has to outlive it. Only the last suffix counts: "a.jpg.png" gives
    // "png".
    const QStringView ext = QStringView(name).mid(dot + 1);
    return ext == u"jpg" || ext == u"jpeg" || ext == u"jpe";
}

QCoro::Task<std::optional<QByteArray>> ThumbnailCache::thumbnailFor(AndroidFsEntry entry)
{
    if (!canCarryThumbnail(entry))
        co_return std::nullopt;
    const QString key = keyFor(entry);
    // Looked up by iterator because a stored none is a valid answer and must not start another
    // read.
    if (const auto it = _results.constFind(key); it != _results.constEnd())
        co_return *it;
    std::shared_ptr<Pending> pending = _inFlight.value(key);
    if (!pending) {
        pending = std::make_shared<Pending>();
        // Inserted before _load starts, since a read that finishes at once removes the key again;
        // the other order would leave a finished entry behind.
        _inFlight.insert(key, pending);
        _load(entry.path, key, pending);
    }
    co_return co_await PendingAwaiter(std::move(pending));
}

QCoro::Task<void> ThumbnailCache::_load(QString path, QString key, std::shared_ptr<Pending> pending)
{
    const std::shared_ptr<bool> alive = _alive;
    // The reader lives in this frame, so a reader that is itself a coroutine keeps its captures while it reads.
    const HeadReader readHead = _readHead;
    std::optional<QByteArray> result;
    // A failed read has to reach complete() too, or its callers would wait forever.
    try {
        const QByteArray head = co_await readHead(path, kHeadBytes);
        if (const auto thumbnail = extractExifThumbnail(head))
            result = thumbnail->toByteArray(); // a copy of the preview alone, not of the whole head
    } catch (...) {
        result.reset();
    }
    // The cache may have been destroyed during the read, so members are touched only while the
    // shared flag is true.
    if (*alive) {
        _inFlight.remove(key);
        _remember(key, result);
    }
    // Comes last: a resumed caller then finds the result stored, and may destroy the cache because
    // no member is used afterwards.
    pending->complete(std::move(result));
}

void ThumbnailCache::_remember(const QString& key, const std::optional<QByteArray>& value)
{
    // Each key enters _order once, which keeps its length equal to that of _results.
    if (!_results.contains(key))
        _order.push_back(key);
    _results.insert(key, value);
    // Storing the 301st key removes the first.
    while (int(_order.size()) > kCapacity) {
        _results.remove(_order.front());
        _order.pop_front();
    }
}

} // namespace tavelo::usb
