/*
 * Drives the table of active transfers by hand and checks what comes out of it: progress events,
 * one end per stream, and the records given to the history sink. Most tests go openProgress,
 * registerActive, updates, then endTransfer or completeTransfer, with a Listener on the stream and
 * a Fixture catching the records. Events can arrive through the event loop, so the tests drain it
 * before they look. Time comes from a fake clock that a test moves itself. The last tests check
 * the speed arithmetic on its own and the same table behind a whole service.
 */
#include "fake_clock.h"
#include "fake_secure_store.h"
#include "memory_preference_store.h"
#include "run_task.h"
#include "services/native_transfer_service.h"
#include "services/transfers/active_transfers.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>

using namespace tavelo::lan;
using tavelo::test::drainEvents;
using tavelo::test::FakeClock;
using tavelo::test::runTask;

namespace {

// The size of the one file and totalSize are both 100, and the expected events and records below
// rely on that number. The start is a fixed moment, so that a test can add a known span to it and
// compare the resulting duration exactly.
TransferStatus status(const QString& id, TransferDirection direction, TransferState state, double progress = 0)
{
    TransferStatus s;
    s.transferId = id;
    s.senderId = QStringLiteral("peer0001");
    s.senderName = QStringLiteral("Laptop");
    s.direction = direction;
    s.files = {FileEntry{.relativePath = QStringLiteral("dir/a.bin"), .size = 100}};
    s.totalSize = 100;
    s.state = state;
    s.progress = progress;
    s.startedAt = QDateTime::fromMSecsSinceEpoch(1'750'000'000'000);
    return s;
}

// A test varies the progress, which may be thinned out, and state or preparing, whose change makes
// an event of a new kind that must get through.
TransferProgress chunk(double progress, TransferState state = TransferState::inProgress, bool preparing = false)
{
    return TransferProgress{.currentFile = QStringLiteral("a.bin"),
        .progress = progress,
        .state = state,
        .totalSize = 100,
        .preparing = preparing};
}

// Everything one listener of a progress stream gets.
struct Listener {
    explicit Listener(std::shared_ptr<TransferProgressStream> s)
        : stream(std::move(s))
    {
        // The handlers capture this, so a Listener has to stay where it was built: a copy or a
        // moved object would leave them writing to the old one.
        QObject::connect(
            stream.get(), &TransferProgressStream::progressed, [this](const TransferProgress& p) { events.append(p); });
        QObject::connect(stream.get(), &TransferProgressStream::ended, [this] { ++ends; });
    }
    std::shared_ptr<TransferProgressStream> stream;
    QList<TransferProgress> events;
    int ends = 0;
};

// An ActiveTransfers whose history sink only collects.
struct Fixture {
    FakeClock clock;
    // Built from clock, which therefore has to be declared first: members are initialised in the
    // order of declaration.
    ActiveTransfers table{clock};
    QList<FinishedTransfer> recorded;
    Fixture()
    {
        // The co_return makes the lambda a coroutine although it waits for nothing, so a record is
        // already in the list when the call returns.
        table.setHistorySink([this](FinishedTransfer f) -> QCoro::Task<void> {
            recorded.append(std::move(f));
            co_return;
        });
    }
};

} // namespace

// Every way out of a transfer gives exactly one final event, then the end, and at most one history record.
TEST(ActiveTransfers, ProgressEndsExactlyOnceOnEveryPath)
{
    // registeredState and progressSoFar set up the transfer, end is the action under test, and
    // recorded says whether the sink must have got a record. It is false for the completed case
    // alone: completeTransfer gives the sink nothing, and the cancel that follows it finds nothing
    // left to record.
    struct Case {
        const char* name;
        TransferDirection direction;
        TransferState registeredState;
        double progressSoFar;
        std::function<void(ActiveTransfers&)> end;
        TransferProgress expectedFinal;
        bool recorded;
    };
    const TransferProgress completed{
        .currentFile = "a.bin", .progress = 1, .state = TransferState::completed, .totalSize = 100};
    // An offer still pending ends with progress 0 although 0.3 was noted before, while a transfer
    // in progress keeps its last value, 0.4 or 0.5, in the final event.
    const std::vector<Case> cases{
        {"send cancelled while its offer waits", TransferDirection::send, TransferState::pending, 0.3,
            [](ActiveTransfers& t) { runTask(t.endTransfer("t1", TransferState::cancelled)); },
            {.progress = 0, .state = TransferState::cancelled, .totalSize = 100}, true},
        {"receive cancelled at 40 %", TransferDirection::receive, TransferState::inProgress, 0.4,
            [](ActiveTransfers& t) { runTask(t.endTransfer("t1", TransferState::cancelled)); },
            {.progress = 0.4, .state = TransferState::cancelled, .totalSize = 100}, true},
        {"failed twice", TransferDirection::send, TransferState::inProgress, 0.5,
            [](ActiveTransfers& t) {
                // The first end decides: the later cancel changes neither the failed state nor the
                // number of events and records.
                runTask(t.endTransfer("t1", TransferState::failed));
                runTask(t.endTransfer("t1", TransferState::cancelled));
            },
            {.progress = 0.5, .state = TransferState::failed, .totalSize = 100}, true},
        {"completed, then cancelled", TransferDirection::receive, TransferState::inProgress, 0.9,
            [completed](ActiveTransfers& t) {
                // The return value tells the caller whether it was the one that completed the
                // transfer: true once, then false for the same id.
                EXPECT_TRUE(t.completeTransfer("t1", completed));
                EXPECT_FALSE(t.completeTransfer("t1", completed));
                runTask(t.endTransfer("t1", TransferState::cancelled));
            },
            completed, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.table.openProgress("t1");
        f.table.registerActive(status("t1", c.direction, c.registeredState));
        f.table.updateActiveProgress("t1", std::chrono::seconds(3), 10, c.progressSoFar);
        Listener listener(f.table.progressStream("t1"));
        c.end(f.table);
        drainEvents();
        ASSERT_FALSE(listener.events.isEmpty());
        EXPECT_EQ(listener.events.last(), c.expectedFinal);
        EXPECT_EQ(std::count_if(listener.events.begin(), listener.events.end(),
                      [](const TransferProgress& p) { return p.isFinal(); }),
            1);
        EXPECT_EQ(listener.ends, 1);
        EXPECT_TRUE(listener.stream->isEnded());
        EXPECT_FALSE(f.table.isActive("t1"));
        EXPECT_TRUE(f.table.activeTransfers().isEmpty());
        EXPECT_EQ(f.recorded.size(), c.recorded ? 1 : 0);
        // A stream asked for after the end ends at once, without events.
        Listener late(f.table.progressStream("t1"));
        drainEvents();
        EXPECT_TRUE(late.events.isEmpty());
        EXPECT_EQ(late.ends, 1);
    }
}

// The source paths are optional in a record: a send carries the paths its caller named, not the
// relative dir/a.bin of its file entry, and a receive carries no value at all, which differs from
// an empty list.
TEST(ActiveTransfers, EndedSendRecordsCallerPathsAndReceiveDoesNot)
{
    Fixture f;
    f.table.registerActive(status("s1", TransferDirection::send, TransferState::pending));
    f.table.setSendSourcePaths("s1", {"/home/u/dir"});
    f.table.registerActive(status("r1", TransferDirection::receive, TransferState::inProgress));
    runTask(f.table.endTransfer("s1", TransferState::cancelled));
    runTask(f.table.endTransfer("r1", TransferState::failed));
    ASSERT_EQ(f.recorded.size(), 2);
    EXPECT_EQ(f.recorded[0].sourcePaths, QStringList{"/home/u/dir"});
    EXPECT_EQ(f.recorded[0].state, TransferState::cancelled);
    EXPECT_EQ(f.recorded[0].deviceName, "Laptop");
    EXPECT_EQ(f.recorded[0].totalBytes, 100);
    EXPECT_FALSE(f.recorded[1].sourcePaths.has_value());
    EXPECT_EQ(f.recorded[1].state, TransferState::failed);
}

// A transfer that does not complete counts the bytes that moved, over the time until it ended; a speed that is not
// known is not made up from the declared size.
TEST(ActiveTransfers, AnUnfinishedTransferRecordsWhatMoved)
{
    // 60,000,000 of these bytes are the 15 % of the cases. The record's speed is bytes per whole
    // second: 1,300 ms count as one second, so 60,000,000 moved bytes give 60,000,000, not the 46
    // million that dividing by 1.3 would give.
    constexpr qint64 kDeclared = 400'000'000;
    struct Case {
        const char* name;
        TransferDirection direction;
        TransferState end;
        std::optional<qint64> moved; // noted by the session; nothing: never noted
        qint64 speed;
    };
    for (const Case& c :
        {Case{"send cancelled at 15%", TransferDirection::send, TransferState::cancelled, 60'000'000, 60'000'000},
            Case{"receive failed at 15%", TransferDirection::receive, TransferState::failed, 60'000'000, 60'000'000},
            Case{"send failed before a byte moved", TransferDirection::send, TransferState::failed, 0, 0},
            Case{"nothing known of what moved", TransferDirection::send, TransferState::cancelled, std::nullopt, 0}}) {
        SCOPED_TRACE(c.name);
        Fixture f;
        // The status claims 15 % in each case, also where noteMoved is not called; the expected
        // speed of 0 there shows that progress is not turned into moved bytes.
        TransferStatus s = status("t1", c.direction, TransferState::inProgress, 0.15);
        s.totalSize = kDeclared;
        f.table.registerActive(s);
        if (c.moved)
            f.table.noteMoved("t1", *c.moved);
        runTask(f.table.endTransfer("t1", c.end));
        ASSERT_EQ(f.recorded.size(), 1);
        const TransferRecord r = f.recorded[0].toRecord(s.startedAt.addMSecs(1300));
        EXPECT_EQ(r.state, c.end);
        EXPECT_EQ(r.totalBytes, kDeclared); // the declared total stays
        EXPECT_EQ(r.durationMs(), 1300);
        EXPECT_EQ(r.averageSpeed, c.speed);
    }
}

// Registering an id a second time replaces its entry in place: the list stays a, b and does not
// become b, a, but the start is the newer one, five seconds later.
TEST(ActiveTransfers, ReRegistrationKeepsItsPlaceWithANewStart)
{
    Fixture f;
    QSignalSpy registered(&f.table, &ActiveTransfers::registered);
    f.table.registerActive(status("a", TransferDirection::send, TransferState::pending));
    f.table.registerActive(status("b", TransferDirection::receive, TransferState::inProgress));
    TransferStatus offered = status("a", TransferDirection::send, TransferState::pending);
    offered.startedAt = offered.startedAt.addSecs(5);
    f.table.registerActive(offered);
    f.table.setState("a", TransferState::inProgress); // acceptance: no event
    EXPECT_EQ(registered.count(), 3);
    const auto list = f.table.activeTransfers();
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].transferId, "a");
    EXPECT_EQ(list[0].startedAt, offered.startedAt);
    EXPECT_EQ(list[0].state, TransferState::inProgress);
    EXPECT_EQ(list[1].transferId, "b");
}

// A fast transfer is thinned to about 30 events a second; changes of kind and the final event always get
// through, in order.
TEST(ActiveTransfers, ProgressIsCoalescedButNeverLosesKindChangesOrTheEnd)
{
    Fixture f; // the clock stands still: every event after the first falls inside one interval
    f.table.openProgress("t");
    f.table.registerActive(status("t", TransferDirection::send, TransferState::pending));
    Listener listener(f.table.progressStream("t"));
    f.table.addProgress("t", chunk(0.1, TransferState::pending, true));
    f.table.addProgress("t", chunk(0.2, TransferState::pending, true)); // held
    f.table.addProgress("t", chunk(0, TransferState::pending, false)); // offer out: new kind
    for (int i = 1; i <= 1000; ++i)
        f.table.addProgress("t", chunk(i / 1000.0));
    f.table.addProgress("t", TransferProgress{.progress = 1, .state = TransferState::completed});
    f.table.completeTransfer("t", TransferProgress{.progress = 1, .state = TransferState::completed});
    drainEvents();
    QList<double> seen;
    for (const auto& p : listener.events)
        seen.append(p.progress);
    // Traced: 0.1 goes out at once and 0.2 is held. The event with preparing false is of a new
    // kind, so 0.2 is let out before it. The first in-progress event, 0.001, is again a new kind;
    // the next 999 replace one another in the held place. The completed event then takes the place
    // of the held in-progress 1, which is why the list has a single 1.
    EXPECT_EQ(seen, (QList<double>{0.1, 0.2, 0, 0.001, 1}));
    EXPECT_EQ(listener.events.last().state, TransferState::completed);
    EXPECT_EQ(listener.ends, 1);
}

TEST(ActiveTransfers, HeldProgressIsDeliveredWhenTheIntervalIsOver)
{
    Fixture f;
    f.table.openProgress("t");
    Listener listener(f.table.progressStream("t"));
    f.table.addProgress("t", chunk(0.1));
    f.table.addProgress("t", chunk(0.2));
    // 0.3 replaces the held 0.2, so only the newest value is waiting when the interval ends.
    f.table.addProgress("t", chunk(0.3));
    drainEvents();
    ASSERT_EQ(listener.events.size(), 1);
    f.clock.advanceMs(ProgressSource::kDefaultIntervalMs);
    QSignalSpy progressed(listener.stream.get(), &TransferProgressStream::progressed);
    // Advancing the clock alone delivers nothing; the event loop has to run for the held event to
    // come out. The two seconds are only a limit for failure.
    ASSERT_TRUE(progressed.wait(2000));
    ASSERT_EQ(listener.events.size(), 2);
    EXPECT_EQ(listener.events[1].progress, 0.3);
}

TEST(ProgressFigures, SpeedPerWholeSecondAndTimeLeft)
{
    // Progress and time left go by position, speed by moved. The second row: 2,500 ms are two
    // whole seconds, 400 moved bytes give 200 a second, and the 400 bytes from 600 to 1,000 then
    // take 2 seconds. An elapsed time below a second is taken as one, and a total of 0 gives
    // progress 0 instead of a division by zero.
    struct Case {
        qint64 position, moved, total, elapsedMs;
        double progress;
        qint64 speed, eta;
    };
    for (const Case& c : std::vector<Case>{
             {500, 500, 1000, 900, 0.5, 500, 1}, // within the first second: the bytes moved
             {600, 400, 1000, 2500, 0.6, 200, 2}, // resumed at 200: only this connection's bytes count
             {0, 0, 1000, 10'000, 0, 0, 0}, // no speed, no time left
             {0, 0, 0, 0, 0, 0, 0}, // empty transfer
         }) {
        const auto f = ProgressFigures::compute(c.position, c.moved, c.total, c.elapsedMs);
        EXPECT_DOUBLE_EQ(f.progress, c.progress);
        EXPECT_EQ(f.speed, c.speed);
        EXPECT_EQ(f.eta.count(), c.eta);
    }
}

TEST(NativeTransferService, CancelRecordsHistoryAndAnnouncesRegistrations)
{
    QTemporaryDir appData;
    NativeTransferService service(
        std::make_shared<tavelo::test::MemoryPreferenceStore>(), std::make_shared<tavelo::test::FakeSecureStore>());
    service.setAppDataDir(appData.path());
    QSignalSpy changed(&service, &TransferService::activeTransfersChanged);
    QSignalSpy historyChanged(&service, &TransferService::historyChanged);

    auto& table = service.activeTransfers();
    table.openProgress("t1");
    table.registerActive(status("t1", TransferDirection::send, TransferState::pending));
    table.setSendSourcePaths("t1", {"/data/photos"});
    EXPECT_EQ(changed.count(), 0); // delivered later, never inside the registering code
    drainEvents();
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(runTask(service.getActiveTransfers()).size(), 1);

    Listener listener(service.getTransferProgress("t1"));
    runTask(service.cancelTransfer("t1"));
    // Cancelling again has no effect: the stream still ends once, and the history keeps one record
    // with one change signal.
    runTask(service.cancelTransfer("t1"));
    drainEvents();
    EXPECT_EQ(listener.ends, 1);
    EXPECT_TRUE(runTask(service.getActiveTransfers()).isEmpty());
    const auto history = runTask(service.getTransferHistory(10));
    ASSERT_EQ(history.size(), 1);
    EXPECT_EQ(history[0].state, TransferState::cancelled);
    EXPECT_TRUE(history[0].canSendAgain());
    EXPECT_EQ(historyChanged.count(), 1);
}
