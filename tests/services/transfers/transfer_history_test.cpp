/*
 * Exercises the stored transfer history: the JSON form of one record, the statistics over a list,
 * and paging, search, edits and recovery from damage in the file on disk. Most history tests place
 * transfer_history.json in a temporary folder through HistoryFixture and read it back through a
 * NativeTransferService pointed at that folder. Fixture additions go through a separate
 * TransferHistoryStore on the same path, so what the service then returns has passed through the
 * file. Store and service calls hand back tasks, and runTask drives them so that results and
 * exceptions surface in the test body.
 */
#include "fake_secure_store.h"
#include "memory_preference_store.h"
#include "native_service_internals.h"
#include "run_task.h"
#include "services/native_transfer_service.h"
#include "services/records/errors.h"
#include "services/transfers/transfer_history_store.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace tavelo::lan;
using tavelo::test::drainEvents;
using tavelo::test::runTask;

namespace {

// No time zone is given, so this is local time, and the JSON of record(1) can be compared with the
// fixed text 12:00:01.000 wherever the test runs.
const QDateTime kBase = QDateTime(QDate(2025, 3, 1), QTime(12, 0));

// Builds a record from n and the few fields a test cares about, so repeated calls give the same
// values. record(4) has the id "id4", starts at 12:00:04 and ends at 12:00:06. The direction is
// not set here and keeps its default.
TransferRecord record(int n, const QString& device = QStringLiteral("desk"),
    TransferState state = TransferState::completed, const QString& file = QStringLiteral("f.txt"))
{
    TransferRecord r;
    r.id = QStringLiteral("id%1").arg(n);
    r.deviceId = QStringLiteral("dev");
    r.deviceName = device;
    r.files = {FileEntry{.relativePath = file, .size = 10}};
    r.totalBytes = 10;
    r.state = state;
    r.startedAt = kBase.addSecs(n); // a higher n is newer
    r.endedAt = r.startedAt.addSecs(2);
    return r;
}

// A missing file and an empty one both read as empty bytes, so comparing the result with non-empty
// text also proves that the file exists.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A failed ASSERT_TRUE leaves this helper but not the test that called it. The file is closed when
// f goes out of scope, so the text is on disk before the caller reads it.
void writeText(const QString& path, const QByteArray& text)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
}

// A service whose history lives in a temporary application data folder.
struct HistoryFixture {
    // Declared before the service, so it is destroyed after it and the folder outlives the
    // service.
    QTemporaryDir appData;
    NativeTransferService service{
        std::make_shared<tavelo::test::MemoryPreferenceStore>(), std::make_shared<tavelo::test::FakeSecureStore>()};
    HistoryFixture() { service.setAppDataDir(appData.path()); }
    QString file() const { return appData.filePath("transfer_history.json"); }
    // The store is local and asks for its path through a callback, so runTask has to finish the
    // addition before the closing brace destroys the store.
    void add(const TransferRecord& r)
    {
        TransferHistoryStore store([this] { return file(); });
        runTask(store.add(r));
    }
    // Records id0 .. id<n-1>.
    void seed(int n)
    {
        Json array = Json::array();
        // Counts down because the file holds the newest record first: seed(3) writes id2, id1,
        // id0. Writing the array directly also avoids n separate rewrites of the file.
        for (int i = n - 1; i >= 0; --i)
            array.push_back(record(i).toJson());
        writeText(file(), QByteArray::fromStdString(array.dump()));
    }
};

// Keeps the given order, so comparing the result checks the order of the records as well as which
// ones came back.
QStringList ids(const QList<TransferRecord>& records)
{
    QStringList out;
    for (const auto& r : records)
        out.append(r.id);
    return out;
}

} // namespace

TEST(TransferRecord, JsonRoundTripAndKeyOrder)
{
    TransferRecord r = record(1);
    r.averageSpeed = 5;
    r.savedPath = "/home/u/Downloads/f.txt";
    const Json j = r.toJson();
    // The order is meaningful only while Json keeps keys as they were inserted; a sorted object
    // would start with averageSpeed. sourcePaths is left unset in this record and is not among the
    // expected keys.
    std::vector<std::string> keys;
    for (auto it = j.begin(); it != j.end(); ++it)
        keys.push_back(it.key());
    EXPECT_EQ(keys,
        (std::vector<std::string>{"id", "deviceId", "deviceName", "direction", "files", "totalBytes", "state",
            "startedAt", "endedAt", "averageSpeed", "savedPath"}));
    EXPECT_EQ(j["startedAt"], "2025-03-01T12:00:01.000");
    EXPECT_EQ(TransferRecord::fromJson(j), r);
    // Without an end there is no duration to compute, so durationMs gives no value instead of
    // zero.
    r.endedAt.reset();
    EXPECT_TRUE(r.toJson()["endedAt"].is_null());
    EXPECT_FALSE(r.durationMs().has_value());
}

// Each row edits one key of a valid record: the read fails, or what it reads.
TEST(TransferRecord, LenientAndStrictReads)
{
    struct Case {
        const char* key;
        Json value; // a discarded value removes the key
        bool fails;
        std::function<void(const TransferRecord&)> check;
    };
    // Null is a value a key may really hold, so "no such key" needs a marker of its own.
    const Json removed = Json(Json::value_t::discarded);
    // Lesser details are forgiven: an unknown state reads as completed, an unknown direction as
    // send, a number among the source paths is dropped, and .123456 seconds becomes 123 ms. A
    // wrong id, a fractional byte total, an unreadable start or a non-object in files is refused.
    // endedAt sits between the two: it may be absent, but text that is no date fails the whole
    // record.
    const std::vector<Case> cases{
        {"averageSpeed", removed, false, [](auto& r) { EXPECT_EQ(r.averageSpeed, 0); }},
        {"state", "archived", false, [](auto& r) { EXPECT_EQ(r.state, TransferState::completed); }},
        {"direction", "upload", false, [](auto& r) { EXPECT_EQ(r.direction, TransferDirection::send); }},
        {"sourcePaths", Json::array({"/a", 3, "/b"}), false,
            [](auto& r) {
                // The parentheses keep the comma inside the braces from splitting the macro's
                // arguments. An unset sourcePaths would not equal this list either.
                EXPECT_EQ(r.sourcePaths, (QStringList{"/a", "/b"}));
            }},
        {"sourcePaths", "/a", false, [](auto& r) { EXPECT_FALSE(r.sourcePaths.has_value()); }},
        {"startedAt", "2025-03-01T12:00:01.123456", false, [](auto& r) { EXPECT_EQ(r.startedAt.time().msec(), 123); }},
        {"endedAt", removed, false, [](auto& r) { EXPECT_FALSE(r.endedAt.has_value()); }},
        {"id", 7, true, {}},
        {"totalBytes", 10.5, true, {}},
        {"startedAt", "yesterday", true, {}},
        {"files", Json::array({1}), true, {}},
        {"endedAt", "soon", true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + c.value.dump());
        // Starts from a fresh valid record for each row, so one edit never hides behind another.
        Json j = record(1).toJson();
        if (c.value.is_discarded())
            j.erase(c.key);
        else
            j[c.key] = c.value;
        // Failing rows carry an empty check, and calling an empty std::function throws, so the
        // flag has to be looked at first.
        if (c.fails) {
            EXPECT_THROW(TransferRecord::fromJson(j), DecodeError);
        } else {
            c.check(TransferRecord::fromJson(j));
        }
    }
}

TEST(TransferRecord, CanSendAgain)
{
    // A failed send with source paths is the case that can be repeated; the steps below then spoil
    // it. The first expectation leans on the default direction being send.
    TransferRecord r = record(1, "desk", TransferState::failed);
    r.sourcePaths = QStringList{"/a"};
    EXPECT_TRUE(r.canSendAgain());
    r.direction = TransferDirection::receive;
    EXPECT_FALSE(r.canSendAgain()); // a failed receive
    r.direction = TransferDirection::send;
    r.sourcePaths.reset();
    r.state = TransferState::cancelled;
    EXPECT_FALSE(r.canSendAgain()); // a cancelled send without paths
}

TEST(TransferStats, MostActiveDeviceAndCompletedBytes)
{
    // Newest first: A, B, B, A. A tie goes to the name whose newest record comes first.
    const QList<TransferRecord> records{
        record(4, "A"), record(3, "B", TransferState::failed), record(2, "B"), record(1, "A")};
    // A and B have two records each, so the tie rule decides. The failed record still counts as
    // one of the four transfers, but the bytes come from the other three: 3 x 10 = 30.
    const TransferStats stats = TransferStats::aggregate(records);
    EXPECT_EQ(stats.mostActiveDevice, "A");
    EXPECT_EQ(stats.totalTransfers, 4);
    EXPECT_EQ(stats.totalBytes, 30); // the failed record does not count
    EXPECT_FALSE(TransferStats::aggregate({}).mostActiveDevice.has_value());
}

TEST(TransferHistory, Paging)
{
    HistoryFixture f;
    f.seed(25); // id24 is the newest
    struct Case {
        int limit, offset;
        int first, count;
    };
    // With id24 to id0 stored, offset 20 skips id24 to id5 and leaves id4 to id0, so a limit of 10
    // yields five records. An offset at the very end is an empty page, not an error.
    for (const Case& c : std::vector<Case>{{10, 20, 4, 5}, {10, 25, 0, 0}, {5, 0, 24, 5}, {100, 0, 24, 25}}) {
        SCOPED_TRACE(testing::Message() << c.limit << "/" << c.offset);
        const auto page = runTask(f.service.getTransferHistory(c.limit, c.offset));
        // Has to stop the test on a mismatch, because first() below must not be called on an empty
        // list.
        ASSERT_EQ(page.size(), c.count);
        if (c.count > 0) {
            EXPECT_EQ(page.first().id, QStringLiteral("id%1").arg(c.first));
        }
    }
    EXPECT_THROW(runTask(f.service.getTransferHistory(-1)), ArgumentError);
}

TEST(TransferHistory, SearchIgnoresCase)
{
    HistoryFixture f;
    f.add(record(1, "mac-mini"));
    f.add(record(2, "desk", TransferState::completed, "docs/Macro.txt"));
    f.add(record(3, "desk", TransferState::completed, "notes.md"));
    struct Case {
        const char* query;
        QStringList ids;
    };
    // "MAC" finds id1 by its device name and id2 by its file path, newest first. An empty query
    // matches all three records.
    for (const Case& c : std::vector<Case>{{"MAC", {"id2", "id1"}}, {"", {"id3", "id2", "id1"}}, {"zzz", {}}}) {
        SCOPED_TRACE(c.query);
        EXPECT_EQ(ids(runTask(f.service.searchTransferHistory(c.query))), c.ids);
    }
}

TEST(TransferHistory, FullHistoryDropsItsOldestRecord)
{
    HistoryFixture f;
    // Fills the history to its limit with id499 to id0. One more record makes 501, so the last
    // one, id0, has to go.
    f.seed(500);
    f.add(record(1000));
    // Asks for more than the history may hold, so the page limit cannot hide a surplus record.
    const auto all = runTask(f.service.getTransferHistory(1000));
    ASSERT_EQ(all.size(), 500);
    EXPECT_EQ(all.first().id, "id1000");
    EXPECT_EQ(all.last().id, "id1"); // id0 went
    EXPECT_FALSE(QFile::exists(f.file() + ".tmp"));
}

// One bad record costs only itself; the file as it was is kept aside before it is rewritten.
TEST(TransferHistory, CorruptRecordAmongGoodOnes)
{
    HistoryFixture f;
    // The two bad entries differ in kind, an object with a wrong id and a bare string, and stand
    // between good ones, so the reader has to go on past both.
    Json array = Json::array({record(3).toJson(), Json{{"id", 42}}, record(2).toJson(), "junk", record(1).toJson()});
    const QByteArray original = QByteArray::fromStdString(array.dump());
    writeText(f.file(), original);

    EXPECT_EQ(ids(runTask(f.service.getTransferHistory(10))), (QStringList{"id3", "id2", "id1"}));
    f.add(record(4));
    EXPECT_EQ(ids(runTask(f.service.getTransferHistory(10))), (QStringList{"id4", "id3", "id2", "id1"}));
    // The copy must match byte for byte, bad entries included, and must not contain id4.
    EXPECT_EQ(readAll(f.file() + ".bad"), original);
}

TEST(TransferHistory, UnreadableFileReadsEmptyAndIsKeptAside)
{
    // The first text is valid JSON but not an array, the second is no JSON at all. A new fixture
    // for each keeps the first .bad file out of the second round.
    for (const QByteArray& text : {QByteArray("{}"), QByteArray("not json at all")}) {
        SCOPED_TRACE(text.toStdString());
        HistoryFixture f;
        writeText(f.file(), text);
        EXPECT_TRUE(runTask(f.service.getTransferHistory(10)).isEmpty());
        f.add(record(1));
        EXPECT_EQ(ids(runTask(f.service.getTransferHistory(10))), QStringList{"id1"});
        EXPECT_EQ(readAll(f.file() + ".bad"), text);
    }
}

namespace {

// Qt takes a plain function as its message handler, which cannot carry state, so the list to fill
// is reached through this pointer. While it is null, messages are dropped.
QStringList* historyLog = nullptr;
void captureHistoryLog(QtMsgType, const QMessageLogContext&, const QString& text)
{
    if (historyLog)
        *historyLog << text;
}

} // namespace

// A file cut short or overwritten in part gives the records before the damage, says how many once, and keeps the
// damaged file aside when it is written again.
TEST(TransferHistory, ADamagedFileKeepsTheRecordsBeforeTheDamage)
{
    // damage is a plain function pointer, so the lambdas below may not capture; the offset of the
    // third record is passed in instead.
    struct Case {
        const char* name;
        QByteArray (*damage)(const QByteArray& whole, qsizetype thirdRecord);
        QStringList kept;
    };
    for (const Case& c : {
             // third is the offset of the record's opening brace. Adding 20 keeps the first 20
             // bytes of that record, while subtracting 1 also drops the comma before it, so the
             // text ends on the closing brace of id4 and the array is never closed.
             Case{"cut inside the third record",
                 [](const QByteArray&whole, qsizetype third) { return whole.left(third + 20); }, {"id5", "id4"}},
             Case{"cut right after the second record",
                 [](const QByteArray&whole, qsizetype third) { return whole.left(third - 1); }, {"id5", "id4"}},
             Case{"bytes overwritten in the third record",
                 [](const QByteArray&whole, qsizetype third) {
                     QByteArray damaged = whole;
                     // The 40 bytes start at the quote that closes "id3" and are not valid UTF-8.
                     // The length stays the same, and id2 to id0 after the damage are intact but
                     // not expected back.
                     damaged.replace(third + 10, 40, QByteArray(40, '\xee'));
                     return damaged;
                 },
                 {"id5", "id4"}},
         }) {
        SCOPED_TRACE(c.name);
        HistoryFixture f;
        f.seed(6); // id5 (newest) first in the file
        const QByteArray whole = readAll(f.file());
        // Relies on the compact dump and on id being the first key of a record.
        const qsizetype third = whole.indexOf("{\"id\":\"id3\"");
        ASSERT_GT(third, 0);
        const QByteArray damaged = c.damage(whole, third);
        writeText(f.file(), damaged);

        QStringList log;
        // The handler covers just the two reads. Both it and the pointer are put back before the
        // first ASSERT that could leave the test, since log is a local and must not be written to
        // later.
        historyLog = &log;
        const auto previous = qInstallMessageHandler(captureHistoryLog);
        EXPECT_EQ(ids(runTask(f.service.getTransferHistory(10))), c.kept);
        // Reads the same damaged file again: the records are the same, but the warning must not be
        // logged twice.
        EXPECT_EQ(ids(runTask(f.service.getTransferHistory(10))), c.kept);
        qInstallMessageHandler(previous);
        historyLog = nullptr;
        const QStringList lines = log.filter("[History]");
        ASSERT_EQ(lines.size(), 1) << log.join('\n').toStdString();
        EXPECT_TRUE(lines[0].contains(QString("is damaged: %1 record(s) read").arg(c.kept.size())))
            << lines[0].toStdString();

        f.add(record(9));
        EXPECT_EQ(ids(runTask(f.service.getTransferHistory(10))), QStringList{"id9"} + c.kept);
        EXPECT_EQ(readAll(f.file() + ".bad"), damaged);
    }
}

TEST(TransferHistory, FileThatCannotBeReadFailsChangesAndStaysPut)
{
    HistoryFixture f;
    // The path exists but cannot be read as a file. Reading then gives an empty history, while a
    // change has to fail, or it would replace content that nobody could read.
    ASSERT_TRUE(QDir().mkpath(f.file())); // a folder where the file should be
    EXPECT_TRUE(runTask(f.service.getTransferHistory(10)).isEmpty());
    TransferHistoryStore store([&] { return f.file(); });
    EXPECT_THROW(runTask(store.add(record(1))), TransferException);
    EXPECT_THROW(runTask(store.remove("id1")), TransferException);
    EXPECT_TRUE(QFileInfo(f.file()).isDir());
}

TEST(TransferHistory, NoApplicationDataFolder)
{
    // setAppDataDir is not called, so there is no place for the file: reading gives nothing and
    // clearing throws.
    NativeTransferService service(
        std::make_shared<tavelo::test::MemoryPreferenceStore>(), std::make_shared<tavelo::test::FakeSecureStore>());
    EXPECT_TRUE(runTask(service.getTransferHistory(10)).isEmpty());
    EXPECT_THROW(runTask(service.clearTransferHistory()), TransferException);
    // Recording a transfer never fails.
    runTask(internalsOf(service).transferHistory().record(FinishedTransfer{.id = "x"}, QDateTime::currentDateTime()));
}

TEST(TransferHistory, EditsAreSerialisedAndAnnounced)
{
    HistoryFixture f;
    QSignalSpy changed(&f.service, &TransferService::historyChanged);
    // Two transfers that end together: neither record is lost.
    const QDateTime now = QDateTime::currentDateTime();
    // Both recordings are created before either is waited for. If the second worked from the list
    // as it was before the first, its write would lose "a".
    auto first = internalsOf(f.service).transferHistory().record(
        FinishedTransfer{.startedAt = kBase, .totalBytes = 100, .id = "a"}, now);
    auto second = internalsOf(f.service).transferHistory().record(
        FinishedTransfer{.startedAt = kBase.addSecs(1), .totalBytes = 5, .id = "b"}, now);
    runTask(std::move(first));
    runTask(std::move(second));
    EXPECT_EQ(ids(runTask(f.service.getTransferHistory(10))), (QStringList{"b", "a"}));

    runTask(f.service.deleteHistoryRecord("a"));
    EXPECT_EQ(ids(runTask(f.service.getTransferHistory(10))), QStringList{"b"});
    runTask(f.service.clearTransferHistory());
    // Clearing writes an empty array and leaves the file in place.
    EXPECT_EQ(readAll(f.file()), "[]");
    drainEvents();
    // Two recordings, one deletion and one clearing. The events are drained first so that a
    // notification still in the queue is counted.
    EXPECT_EQ(changed.count(), 4);
    EXPECT_EQ(runTask(f.service.getTransferStats()), TransferStats{});
}

TEST(FinishedTransfer, AverageSpeedOverWholeSeconds)
{
    FinishedTransfer f{.startedAt = kBase, .totalBytes = 1000};
    // 400 ms is raised to one second, so 1000 bytes give 1000 / 1; four seconds give 1000 / 4 =
    // 250.
    EXPECT_EQ(f.toRecord(kBase.addMSecs(400)).averageSpeed, 1000); // under a second counts as one
    EXPECT_EQ(f.toRecord(kBase.addSecs(4)).averageSpeed, 250);
    f.totalBytes = 0;
    EXPECT_EQ(f.toRecord(kBase.addSecs(4)).averageSpeed, 0);
    EXPECT_EQ(f.toRecord(kBase.addSecs(4)).endedAt, kBase.addSecs(4));
}
