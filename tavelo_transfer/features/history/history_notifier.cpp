/*
 * Keeps an immutable picture of the transfer history and replaces it through _publish, which
 * stores the new state and then emits stateChanged. Page loads and searches are coroutines that
 * take a number from _generation before they suspend; on resuming they check that the object still
 * exists and that their number is still the newest, otherwise they end without touching the state.
 * Typing goes through a restartable delay timer, while a change reported by the service starts a
 * reload or a search directly. Deletion waits for the service first and then edits the state in
 * place of a full reload.
 */
#include "features/history/history_notifier.h"

#include "platform/record_changes.h"
#include "services/transfer_service.h"
#include "tavelo_history_log.h"

#include <QPointer>
#include <QTimer>

namespace tavelo::history {

// A field added to HistoryState needs its line here as well as in Changes, or a change to it would
// be lost without notice.
HistoryState HistoryState::copyWith(const Changes& c) const
{
    HistoryState next = *this;
    applyChange(next.records, c.records);
    applyChange(next.stats, c.stats);
    applyChange(next.filter, c.filter);
    applyChange(next.searchQuery, c.searchQuery);
    applyChange(next.isLoading, c.isLoading);
    applyChange(next.hasMore, c.hasMore);
    applyChange(next.offset, c.offset);
    return next;
}

QList<lan::TransferRecord> HistoryState::filteredRecords() const
{
    if (filter == HistoryFilter::all)
        return records;
    // With `all` handled above, whatever is not `sent` can only be `received`.
    const auto wanted = filter == HistoryFilter::sent ? lan::TransferDirection::send : lan::TransferDirection::receive;
    QList<lan::TransferRecord> out;
    for (const lan::TransferRecord& r : records)
        if (r.direction == wanted)
            out << r;
    return out;
}

namespace {

class QtDelayTimer final : public DelayTimer {
public:
    QtDelayTimer() { _timer.setSingleShot(true); }
    void start(std::chrono::milliseconds delay, std::function<void()> run) override
    {
        _timer.stop();
        // Stopping the timer leaves the earlier callable connected. Without this disconnect,
        // typing "p", "ph", "pho" would run three searches on the one timeout.
        QObject::disconnect(_connection);
        _connection = QObject::connect(&_timer, &QTimer::timeout, std::move(run));
        _timer.start(delay);
    }
    void stop() override { _timer.stop(); }

private:
    QTimer _timer;
    QMetaObject::Connection _connection;
};

} // namespace

HistoryNotifier::HistoryNotifier(lan::TransferService& service, Options options, QObject* parent)
    : QObject(parent)
    , _service(service)
    , _options(std::move(options))
{
    if (!_options.searchTimer)
        _options.searchTimer = std::make_unique<QtDelayTimer>();
    connect(&_service, &lan::TransferService::historyChanged, this, &HistoryNotifier::_onHistoryChanged);
    // Queued, so the first stateChanged comes after the constructor has returned and its caller
    // could connect; with `this` as context, the call is dropped if the object is destroyed before
    // then.
    QMetaObject::invokeMethod(
        this, [this] { (void)_loadInitial(); }, Qt::QueuedConnection);
}

HistoryNotifier::~HistoryNotifier()
{
    // The pending callable holds a raw `this`, and the timer may be one supplied from outside, so
    // it must not fire from here on.
    _options.searchTimer->stop();
}

void HistoryNotifier::_publish(HistoryState next)
{
    _state = std::move(next);
    Q_EMIT stateChanged();
}

QCoro::Task<void> HistoryNotifier::_loadInitial()
{
    const quint64 generation = ++_generation;
    QPointer<HistoryNotifier> self(this);
    _publish(_state.copyWith({.isLoading = true}));
    try {
        QList<lan::TransferRecord> page = co_await _service.getTransferHistory(pageSize, 0);
        // `self` is tested first because _generation is itself a member and cannot be read once
        // the object is gone.
        if (!self || generation != _generation)
            co_return;
        // Records and statistics are published together, so a failure here also leaves the
        // previous records in place.
        lan::TransferStats stats = co_await _service.getTransferStats();
        if (!self || generation != _generation)
            co_return;
        // Taken before the page is moved: the initializers below run in order, and the size would
        // already be lost when hasMore and offset are computed.
        const int length = int(page.size());
        _publish(_state.copyWith({.records = std::move(page),
            .stats = stats,
            .isLoading = false,
            .hasMore = length >= pageSize,
            .offset = length}));
    } catch (const std::exception& e) {
        if (!self || generation != _generation)
            co_return;
        qCDebug(lcTaveloHistory).noquote() << "[History] load failed:" << e.what();
        _publish(_state.copyWith({.isLoading = false}));
    }
}

QCoro::Task<void> HistoryNotifier::loadMore()
{
    if (_state.isLoading || !_state.hasMore)
        co_return;
    // Taking a new number also drops a search or reload still on its way, which would otherwise
    // replace the list this page is appended to.
    const quint64 generation = ++_generation;
    QPointer<HistoryNotifier> self(this);
    const int offset = _state.offset;
    _publish(_state.copyWith({.isLoading = true}));
    try {
        QList<lan::TransferRecord> page = co_await _service.getTransferHistory(pageSize, offset);
        if (!self || generation != _generation)
            co_return;
        const int length = int(page.size());
        // With offset 50, a page of 50 gives offset 100 and hasMore true; a following page of 20
        // gives 120 and false. A history of exactly 100 needs one more, empty page before hasMore
        // turns false.
        _publish(_state.copyWith({.records = _state.records + page,
            .isLoading = false,
            .hasMore = length >= pageSize,
            .offset = offset + length}));
    } catch (const std::exception& e) {
        if (!self || generation != _generation)
            co_return;
        qCDebug(lcTaveloHistory).noquote() << "[History] next page failed:" << e.what();
        _publish(_state.copyWith({.isLoading = false}));
    }
}

QCoro::Task<void> HistoryNotifier::refresh()
{
    _publish(_state.copyWith({.hasMore = true, .offset = 0}));
    co_await _loadInitial();
}

void HistoryNotifier::setFilter(HistoryFilter filter)
{
    if (filter != _state.filter)
        _publish(_state.copyWith({.filter = filter}));
}

void HistoryNotifier::setSearchQuery(const QString& text)
{
    if (text != _state.searchQuery)
        _publish(_state.copyWith({.searchQuery = text}));
    // Restarted even when the text is unchanged, so calling again with the same query repeats the
    // search.
    _options.searchTimer->start(_options.searchDelay, [this, text] { (void)_performSearch(text); });
}

// The text is taken by value because _onHistoryChanged passes the state's own query, and that
// state is replaced while the search runs.
QCoro::Task<void> HistoryNotifier::_performSearch(QString text)
{
    if (text.isEmpty()) {
        co_await _loadInitial();
        co_return;
    }
    const quint64 generation = ++_generation;
    QPointer<HistoryNotifier> self(this);
    _publish(_state.copyWith({.isLoading = true}));
    try {
        QList<lan::TransferRecord> found = co_await _service.searchTransferHistory(text);
        if (!self || generation != _generation)
            co_return;
        // The result is taken as complete, so hasMore goes false and loadMore does nothing until
        // the first page is loaded again. Statistics and offset keep their values.
        _publish(_state.copyWith({.records = std::move(found), .isLoading = false, .hasMore = false}));
    } catch (const std::exception& e) {
        if (!self || generation != _generation)
            co_return;
        qCDebug(lcTaveloHistory).noquote() << "[History] search failed:" << e.what();
        _publish(_state.copyWith({.isLoading = false}));
    }
}

void HistoryNotifier::_onHistoryChanged()
{
    if (!_state.searchQuery.isEmpty())
        (void)_performSearch(_state.searchQuery);
    else
        (void)refresh();
}

QCoro::Task<void> HistoryNotifier::deleteRecord(QString id)
{
    QPointer<HistoryNotifier> self(this);
    // Outside the try block, so a failed deletion reaches the caller before the state is touched.
    co_await _service.deleteHistoryRecord(id);
    if (!self)
        co_return;
    // Built from the state as it is after the wait, not from a copy taken before it, so records
    // that arrived meanwhile are kept.
    QList<lan::TransferRecord> kept;
    for (const lan::TransferRecord& r : std::as_const(_state.records))
        if (r.id != id)
            kept << r;
    _publish(_state.copyWith({.records = std::move(kept)}));
    try {
        lan::TransferStats stats = co_await _service.getTransferStats();
        if (self)
            _publish(_state.copyWith({.stats = stats}));
    } catch (const std::exception& e) {
        // The record is already deleted at this point, so failing statistics are logged and the
        // old figures stay.
        if (self)
            qCDebug(lcTaveloHistory).noquote() << "[History] statistics after a deletion failed:" << e.what();
    }
}

QCoro::Task<void> HistoryNotifier::clearAll()
{
    QPointer<HistoryNotifier> self(this);
    co_await _service.clearTransferHistory();
    if (!self)
        co_return;
    // A load still under way would bring back what was just deleted: it is dropped.
    ++_generation;
    // isLoading is cleared here because the load dropped above no longer does it; left true, it
    // would block loadMore.
    _publish(_state.copyWith({.records = QList<lan::TransferRecord>(),
        .stats = lan::TransferStats{},
        .isLoading = false,
        .hasMore = false,
        .offset = 0}));
}

} // namespace tavelo::history
