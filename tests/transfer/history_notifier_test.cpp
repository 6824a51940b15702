// The history holder over the recording fake service: paging, the delayed search, reloads on change, the
// direction filter, deleting and clearing, and overlapping loads where only the newest one counts.
#include "fake_transfer_service.h"
#include "features/history/history_notifier.h"
#include "qt_printers.h"
#include "run_task.h"

#include <gtest/gtest.h>

namespace tavelo::history {
namespace {

using test::drainEvents;
using test::runTask;

// A search delay that runs only when the test fires it.
class ManualTimer final : public DelayTimer {
public:
    // The test and the notifier's timer hold the same Shared, so the test can still see and fire a
    // waiting search after the timer itself has been moved into the notifier.
    struct Shared {
        std::function<void()> pending;
        std::chrono::milliseconds delay{0};
        int starts = 0;
    };
    explicit ManualTimer(std::shared_ptr<Shared> shared)
        : _shared(std::move(shared))
    {
    }
    // A new start overwrites the callback still waiting, so after several starts in a row only the
    // last one can run.
    void start(std::chrono::milliseconds delay, std::function<void()> run) override
    {
        _shared->pending = std::move(run);
        _shared->delay = delay;
        ++_shared->starts;
    }
    // Dropping the callback makes a stopped search show up in fireSearch as nothing waiting.
    void stop() override { _shared->pending = nullptr; }

private:
    std::shared_ptr<Shared> _shared;
};

// Start times fall by one second per n, so record(55) is 55 seconds older than record(0) and a
// list built with rising n runs from newest to oldest.
lan::TransferRecord record(
    int n, lan::TransferDirection direction = lan::TransferDirection::send, const QString& file = {})
{
    const QString name = file.isEmpty() ? QStringLiteral("file%1.txt").arg(n) : file;
    return lan::TransferRecord{.id = QStringLiteral("r%1").arg(n),
        .deviceId = QStringLiteral("dev"),
        .deviceName = QStringLiteral("Laptop"),
        .direction = direction,
        .files = {lan::FileEntry{.relativePath = name, .size = 10}},
        .totalBytes = 10,
        .startedAt = QDateTime::fromMSecsSinceEpoch(1'750'000'000'000 - n * 1000, Qt::UTC)};
}

QList<lan::TransferRecord> records(int count)
{
    QList<lan::TransferRecord> out;
    for (int i = 0; i < count; ++i)
        out << record(i);
    return out;
}

QStringList ids(const QList<lan::TransferRecord>& list)
{
    QStringList out;
    for (const auto& r : list)
        out << r.id;
    return out;
}

// The notifier is declared last and so destroyed first, while the service it was built on still
// exists.
class HistoryNotifierTest : public ::testing::Test {
protected:
    test::FakeTransferService service;
    std::shared_ptr<ManualTimer::Shared> timer = std::make_shared<ManualTimer::Shared>();
    std::unique_ptr<HistoryNotifier> history;

    // Can be called again within a test: it replaces the notifier, but the service and its log of
    // calls stay, so call counts add up over both starts.
    void start(QList<lan::TransferRecord> stored)
    {
        service.history = std::move(stored);
        history = std::make_unique<HistoryNotifier>(
            service, HistoryNotifier::Options{.searchTimer = std::make_unique<ManualTimer>(timer)});
        drainEvents(); // the first page loads once the event loop runs
    }
    const HistoryState& state() const { return history->state(); }
    void fireSearch()
    {
        // A failed ASSERT leaves only this helper, not the calling test. The check comes first
        // because calling an empty std::function would throw.
        ASSERT_TRUE(timer->pending) << "no search is waiting";
        // The slot is emptied before the callback runs, so a search that the callback itself
        // schedules is kept and not wiped.
        std::exchange(timer->pending, nullptr)();
        drainEvents();
    }
};

TEST_F(HistoryNotifierTest, pagesOfFiftyUntilAShortPage)
{
    // 120 records make pages of 50, 50 and 20. The offset goes 50, 100, 120, and the page of 20 is
    // the short one that ends the paging.
    start(records(120));
    EXPECT_EQ(state().records.size(), 50);
    EXPECT_TRUE(state().hasMore);
    EXPECT_EQ(state().offset, 50);
    EXPECT_EQ(state().stats.totalTransfers, 120);
    EXPECT_FALSE(state().isLoading);

    runTask(history->loadMore());
    EXPECT_EQ(state().records.size(), 100);
    EXPECT_EQ(state().offset, 100);
    runTask(history->loadMore());
    EXPECT_EQ(ids(state().records), ids(service.history)) << "the pages follow one another in order";
    EXPECT_EQ(state().offset, 120);
    EXPECT_FALSE(state().hasMore);

    // This fourth load must not reach the service. The logged lines hold the page size and then
    // the offset.
    runTask(history->loadMore());
    EXPECT_EQ(service.transferCallLines("getTransferHistory"),
        (QStringList{"getTransferHistory 50 0", "getTransferHistory 50 50", "getTransferHistory 50 100"}))
        << "nothing more is asked after a short page";
}

TEST_F(HistoryNotifierTest, exactlyFiftyNeedOneEmptyPage)
{
    // A full page can't tell whether more follows, so hasMore stays true until the next page comes
    // back empty. That page adds nothing, and the offset stays at 50.
    start(records(50));
    EXPECT_TRUE(state().hasMore);
    runTask(history->loadMore());
    EXPECT_EQ(state().records.size(), 50);
    EXPECT_FALSE(state().hasMore);
    EXPECT_EQ(state().offset, 50);
}

TEST_F(HistoryNotifierTest, typingSearchesOnceForTheLastTextAndClearingReloadsTheFirstPage)
{
    auto stored = records(60);
    // Index 55 lies beyond the first page of 50, so filtering only the loaded records would miss
    // it.
    stored[55] = record(55, lan::TransferDirection::receive, QStringLiteral("dir/abc.txt"));
    start(stored);

    history->setSearchQuery("a");
    history->setSearchQuery("ab");
    history->setSearchQuery("abc");
    EXPECT_EQ(state().searchQuery, "abc") << "the query is set at once";
    // The fixture passes only a timer in the options, so 300 ms is the notifier's default delay.
    EXPECT_EQ(timer->delay, std::chrono::milliseconds(300));
    EXPECT_TRUE(service.transferCallLines("searchTransferHistory").isEmpty());
    fireSearch();
    EXPECT_EQ(service.transferCallLines("searchTransferHistory"), QStringList{"searchTransferHistory abc"});
    EXPECT_EQ(ids(state().records), QStringList{"r55"}) << "a search covers the whole history";
    EXPECT_FALSE(state().hasMore);

    runTask(history->loadMore());
    // The one call is the first page loaded by start.
    EXPECT_EQ(service.transferCallLines("getTransferHistory").size(), 1) << "no paging under a search";

    // Clearing the text goes through the delay too: fireSearch would fail if nothing were waiting.
    // The reload also reads the statistics, which makes the second getTransferStats call after the
    // one at the start.
    history->setSearchQuery("");
    fireSearch();
    EXPECT_EQ(service.transferCallLines("searchTransferHistory").size(), 1) << "an empty text is no search";
    EXPECT_EQ(state().records.size(), 50);
    EXPECT_TRUE(state().hasMore);
    EXPECT_EQ(service.transferCallLines("getTransferStats").size(), 2);
}

TEST_F(HistoryNotifierTest, aChangeSearchesAgainUnderAQueryElseReloadsFromTheStart)
{
    start(records(120));
    runTask(history->loadMore());
    // The fake's list order decides what comes first, not the start time: by its time r500 would
    // be older than all the others.
    service.history.prepend(record(500, lan::TransferDirection::send, QStringLiteral("new.txt")));
    Q_EMIT service.historyChanged();
    drainEvents();
    EXPECT_EQ(state().records.size(), 50) << "back to the first page";
    EXPECT_EQ(state().records.first().id, "r500");
    EXPECT_EQ(state().offset, 50);
    EXPECT_EQ(state().stats.totalTransfers, 121);

    history->setSearchQuery("new");
    fireSearch();
    // The new name also contains "new", so the repeated search has to return both records.
    service.history.prepend(record(501, lan::TransferDirection::send, QStringLiteral("new2.txt")));
    Q_EMIT service.historyChanged();
    drainEvents();
    EXPECT_EQ(service.transferCallLines("searchTransferHistory"),
        (QStringList{"searchTransferHistory new", "searchTransferHistory new"}));
    EXPECT_EQ(ids(state().records), (QStringList{"r501", "r500"}));
}

TEST_F(HistoryNotifierTest, theFilterWorksOnWhatIsLoaded)
{
    start({record(1), record(2, lan::TransferDirection::receive), record(3)});
    history->setFilter(HistoryFilter::sent);
    EXPECT_EQ(ids(history->filteredRecords()), (QStringList{"r1", "r3"}));
    history->setFilter(HistoryFilter::received);
    EXPECT_EQ(ids(history->filteredRecords()), QStringList{"r2"});

    start({record(1), record(3)});
    history->setFilter(HistoryFilter::received);
    EXPECT_TRUE(history->filteredRecords().isEmpty());
    EXPECT_EQ(state().records.size(), 2) << "the records stay";
    // The two calls are the first pages of the two starts; none of the three setFilter calls added
    // one.
    EXPECT_EQ(service.transferCallLines("getTransferHistory").size(), 2) << "a filter loads nothing";
}

TEST_F(HistoryNotifierTest, deleteAndClearPassFailuresOnAndKeepTheState)
{
    start({record(1), record(2)});
    // A failure is keyed by method name and lasts until it is removed, so each step takes its own
    // out before the next.
    service.failures.insert("deleteHistoryRecord", "locked");
    EXPECT_THROW(runTask(history->deleteRecord("r1")), std::runtime_error);
    EXPECT_EQ(ids(state().records), (QStringList{"r1", "r2"}));
    service.failures.remove("deleteHistoryRecord");

    service.failures.insert("getTransferStats", "busy");
    // The deletion itself succeeds and only the statistics read fails, so the total stays at 2
    // beside a single record.
    runTask(history->deleteRecord("r1"));
    EXPECT_EQ(ids(state().records), QStringList{"r2"});
    EXPECT_EQ(state().stats.totalTransfers, 2) << "a failed statistics read is swallowed";
    service.failures.remove("getTransferStats");

    service.failures.insert("clearTransferHistory", "locked");
    EXPECT_THROW(runTask(history->clearAll()), std::runtime_error);
    EXPECT_EQ(state().records.size(), 1);
    service.failures.remove("clearTransferHistory");

    runTask(history->clearAll());
    EXPECT_TRUE(state().records.isEmpty());
    EXPECT_EQ(state().stats, lan::TransferStats{});
    EXPECT_FALSE(state().hasMore);
    EXPECT_EQ(state().offset, 0);
}

TEST_F(HistoryNotifierTest, failedLoadsAndSearchesOnlyEndTheLoading)
{
    start(records(3));
    service.failures.insert("getTransferHistory", "disk");
    // runTask passes exceptions on, as the deletion test relies on, so the plain call also checks
    // that refresh doesn't throw.
    runTask(history->refresh());
    EXPECT_FALSE(state().isLoading);
    EXPECT_EQ(state().records.size(), 3);
    service.failures.insert("searchTransferHistory", "disk");
    history->setSearchQuery("x");
    fireSearch();
    EXPECT_FALSE(state().isLoading);
    EXPECT_EQ(state().records.size(), 3);
}

TEST_F(HistoryNotifierTest, anOlderLoadEndingAfterANewerSearchIsDropped)
{
    auto stored = records(60);
    stored[7] = record(7, lan::TransferDirection::send, QStringLiteral("match.txt"));
    start(stored);

    // Calls to a held method wait until the test resolves them. Clearing the set later lets new
    // calls through but doesn't release the one already waiting.
    service.held = {"getTransferHistory"};
    Q_EMIT service.historyChanged(); // a reload starts and waits
    drainEvents();
    EXPECT_TRUE(state().isLoading);
    service.held.clear();

    history->setSearchQuery("match");
    fireSearch();
    EXPECT_EQ(ids(state().records), QStringList{"r7"});
    // The old reload is still waiting here, yet it no longer counts as loading.
    EXPECT_FALSE(state().isLoading) << "the loading flag follows the newest";

    // The late page would replace r7 with 50 records and set hasMore again if it were taken.
    service.pendingCall("getTransferHistory")->resolve();
    drainEvents();
    EXPECT_EQ(ids(state().records), QStringList{"r7"}) << "the slow page does not land under the query";
    EXPECT_FALSE(state().hasMore);
    EXPECT_FALSE(state().isLoading);
}

TEST_F(HistoryNotifierTest, aLoadStillUnderWayDoesNotBringBackAClearedHistory)
{
    start(records(3));
    // The refresh is started without runTask, which would wait for a reply that comes only after
    // the clearing.
    service.held = {"getTransferHistory"};
    (void)history->refresh();
    service.held.clear();
    runTask(history->clearAll());
    service.pendingCall("getTransferHistory")->resolve();
    drainEvents();
    EXPECT_TRUE(state().records.isEmpty());
    EXPECT_FALSE(state().isLoading);
}

} // namespace
} // namespace tavelo::history
