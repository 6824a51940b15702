#pragma once

#include "services/records/transfer_record.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace tavelo::lan {
class TransferService;
}

namespace tavelo::history {

enum class HistoryFilter { all, sent, received };

// The history half of the transfers page; immutable, replaced whole on every change (HistoryNotifier).
struct HistoryState {
    // Newest first: the loaded pages one after another, or the result of the current search.
    QList<lan::TransferRecord> records;
    lan::TransferStats stats;
    HistoryFilter filter = HistoryFilter::all;
    // What the user typed; empty when no search is active.
    QString searchQuery;
    // While the newest page load or search runs.
    bool isLoading = false;
    // While further pages may exist; false after a short page, a search and clearing.
    bool hasMore = true;
    // How many records of the whole history the loaded pages cover; the next page starts there.
    int offset = 0;

    struct Changes {
        std::optional<QList<lan::TransferRecord>> records;
        std::optional<lan::TransferStats> stats;
        std::optional<HistoryFilter> filter;
        std::optional<QString> searchQuery;
        std::optional<bool> isLoading;
        std::optional<bool> hasMore;
        std::optional<int> offset;
    };
    HistoryState copyWith(const Changes& changes) const;

    // `records` of the current filter's direction, in their order.
    QList<lan::TransferRecord> filteredRecords() const;
};

// The one-shot timer behind the search delay; tests give one they fire by hand.
class DelayTimer {
public:
    virtual ~DelayTimer() = default;
    // Replaces any pending run.
    virtual void start(std::chrono::milliseconds delay, std::function<void()> run) = 0;
    virtual void stop() = 0;
};

// The transfer history in pages of 50, its statistics, a text search over the whole history and a direction
// filter over what is loaded. Reloads by itself when the service reports a change (a search again while a query
// is set, else the first page).
//
//   HistoryNotifier history(service);        // loads the first page once the event loop runs
//   history.setSearchQuery("photo");         // searches 300 ms after the last call
//   co_await history.loadMore();
//
// Page loads, searches and change-driven reloads may overlap: only the newest one started writes its result
// (and its end clears isLoading); older ones are dropped when they complete. Loads and searches swallow their
// failures (isLoading goes back to false, the records stay); deleteRecord and clearAll pass them on with the
// state unchanged.
class HistoryNotifier : public QObject {
    Q_OBJECT
public:
    static constexpr int pageSize = 50;

    struct Options {
        std::chrono::milliseconds searchDelay{300};
        // Null: a QTimer.
        std::unique_ptr<DelayTimer> searchTimer;
    };

    HistoryNotifier(lan::TransferService& service, Options options, QObject* parent = nullptr);
    explicit HistoryNotifier(lan::TransferService& service, QObject* parent = nullptr)
        : HistoryNotifier(service, Options{}, parent)
    {
    }
    ~HistoryNotifier() override;

    const HistoryState& state() const { return _state; }
    QList<lan::TransferRecord> filteredRecords() const { return _state.filteredRecords(); }

    // The next page; nothing while loading or when nothing more exists.
    QCoro::Task<void> loadMore();
    // The first page and the statistics again.
    QCoro::Task<void> refresh();
    void setFilter(HistoryFilter filter);
    // Sets the query at once and searches (or, for an empty text, loads the first page) after the delay.
    void setSearchQuery(const QString& text);
    QCoro::Task<void> deleteRecord(QString id);
    QCoro::Task<void> clearAll();

Q_SIGNALS:
    void stateChanged();

private:
    QCoro::Task<void> _loadInitial();
    QCoro::Task<void> _performSearch(QString text);
    void _onHistoryChanged();
    void _publish(HistoryState next);

    lan::TransferService& _service;
    Options _options;
    HistoryState _state;
    // Counts started loads and searches; a result is stored only by the newest.
    quint64 _generation = 0;
};

} // namespace tavelo::history
