/*
 * Reads and rewrites a JSON file of transfer records on a pool with one thread. page(), search()
 * and stats() work on the list that load() returns. add(), remove() and clear() hand a Transform
 * to _mutate(), which runs the whole change as a single job, so no other read or write of this
 * store falls between its steps. The worker reports failures as Result or Status; load() turns
 * them into a log line and an empty list, _mutate() into an exception.
 */
#include "transfer_history_store.h"

#include "platform/result.h"
#include "services/records/errors.h"
#include "services/transfers/atomic_file.h"
#include "tavelo_lan_transfers_log.h"

#include <qcoro/qcorofuture.h>

#include <QFile>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <atomic>
#include <memory>

namespace tavelo::lan {

namespace {

struct ReadOutcome {
    QList<TransferRecord> records; // newest first
    // The file held something that is not a record (or nothing readable at all): it is kept aside as
    // "<path>.bad" before the next write replaces it, so that nothing is lost without a trace.
    bool hasUnreadable = false;
};

// The elements of a JSON array up to its first fault (a file cut short, or broken in the middle): each element
// that was complete before it.
QList<Json> elementsBeforeTheFault(const QByteArray& data)
{
    QList<Json> elements;
    bool inArray = false;
    // The parser calls this as it goes. Depth 0 is the outer array and depth 1 its direct
    // elements, so for `[{"a":1},{"b":` the 1 (depth 2) is passed over, the first object is taken
    // when it closes, and the second never closes. A document whose outermost value is an object
    // never sets `inArray` and yields nothing.
    const Json::parser_callback_t collect = [&](int depth, Json::parse_event_t event, Json& parsed) {
        if (depth == 0 && event == Json::parse_event_t::array_start)
            inArray = true;
        else if (inArray && depth == 1
            && (event == Json::parse_event_t::object_end || event == Json::parse_event_t::array_end
                || event == Json::parse_event_t::value)) {
            elements.append(std::move(parsed));
            return false; // taken: the array itself need not keep it
        }
        return true;
    };
    // Parsing throws at the fault. `elements` lives outside the try, so what was moved into it
    // survives.
    try {
        const Json whole = Json::parse(data.constData(), data.constData() + data.size(), collect);
    } catch (const std::exception&) {
        // the fault: what came before it is in `elements`
    }
    return elements;
}

// Blocking. Fails only when the file exists but cannot be read. A damaged file is reported once, with what was
// read of it, until a write replaces it (`reported`).
Result<ReadOutcome> readHistory(const QString& path, std::atomic_bool& reported)
{
    ReadOutcome out;
    QFile file(path);
    // A missing file is an empty history and no failure; this is what lets the first add() create
    // it.
    if (!file.exists())
        return Result<ReadOutcome>::ok(out);
    if (!file.open(QIODevice::ReadOnly))
        return Result<ReadOutcome>::fail("cannot read " + path.toStdString() + ": " + file.errorString().toStdString());
    const QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return Result<ReadOutcome>::fail("cannot read " + path.toStdString() + ": " + file.errorString().toStdString());

    // With exceptions turned off, broken text gives a discarded value, for which is_array() is
    // false. An empty file ends up the same way: no records, and marked unreadable.
    const Json doc = Json::parse(data.constData(), data.constData() + data.size(), nullptr, false);
    // A file that is not JSON (cut short, overwritten in part) keeps the records that came before the damage.
    const QList<Json> elements = doc.is_array() ? QList<Json>(doc.begin(), doc.end()) : elementsBeforeTheFault(data);
    out.hasUnreadable = !doc.is_array();
    // One bad record costs that record only.
    for (const Json& element : elements) {
        try {
            out.records.append(TransferRecord::fromJson(element));
        } catch (const std::exception&) {
            out.hasUnreadable = true;
        }
    }
    // exchange() returns the old value, so only the first read of a damaged file logs. The flag
    // goes back to false in _mutate() after a successful write.
    if (out.hasUnreadable && !reported.exchange(true))
        qCWarning(lcTaveloLanTransfers).noquote()
            << QStringLiteral("[History] %1 is damaged: %2 record(s) read from it are kept; the file is copied to "
                              "%1.bad before it is written again")
                   .arg(path)
                   .arg(out.records.size());
    // Stable, so records that started in the same millisecond keep their order in the file, and
    // the one add() put in front stays in front of its equals.
    std::stable_sort(out.records.begin(), out.records.end(), [](const TransferRecord& a, const TransferRecord& b) {
        return a.startedAt.toMSecsSinceEpoch() > b.startedAt.toMSecsSinceEpoch();
    });
    return Result<ReadOutcome>::ok(out);
}

Status keepAside(const QString& path)
{
    const QString bad = path + QStringLiteral(".bad");
    // QFile::copy does not overwrite, so an earlier copy has to go first. Only the latest damaged
    // file is kept.
    QFile::remove(bad);
    if (!QFile::copy(path, bad))
        return Status::fail("cannot keep " + path.toStdString() + " aside as " + bad.toStdString());
    return okStatus();
}

Status writeHistory(const QString& path, QList<TransferRecord> records)
{
    // The cut takes from the end: with 500 records stored, add() makes 501 and the last one is
    // dropped.
    if (records.size() > TransferHistoryStore::kMaxRecords)
        records.resize(TransferHistoryStore::kMaxRecords);
    Json array = Json::array();
    for (const TransferRecord& r : records)
        array.push_back(r.toJson());
    const std::string text = array.dump();
    return writeFileAtomically(path, QByteArray(text.data(), qsizetype(text.size())));
}

} // namespace

TransferHistoryStore::TransferHistoryStore(FileSource file, QObject* parent)
    : QObject(parent)
    , _file(std::move(file))
{
    // More threads would let two changes read the same list, and the later write would lose the
    // earlier change.
    _io.setMaxThreadCount(1);
}

TransferHistoryStore::~TransferHistoryStore()
{
    // Jobs already queued are finished here, so a change that was asked for still reaches the
    // file.
    _io.waitForDone();
}

QCoro::Task<QList<TransferRecord>> TransferHistoryStore::load()
{
    QString path;
    // Without a path, reading gives an empty list; _mutate() lets the same exception through to
    // its caller.
    try {
        path = _file();
    } catch (const std::exception& e) {
        qCWarning(lcTaveloLanTransfers).noquote() << "[History] no history file:" << e.what();
        co_return {};
    }
    // The job holds its own copy of the path and a share of the flag, so it never reaches through
    // `this`.
    QFuture<Result<ReadOutcome>> reading
        = QtConcurrent::run(&_io, [path, reported = _damageReported] { return readHistory(path, *reported); });
    const Result<ReadOutcome> read = co_await reading;
    if (!read) {
        qCWarning(lcTaveloLanTransfers).noquote() << "[History]" << QString::fromStdString(read.error());
        co_return {};
    }
    co_return read.value().records;
}

QCoro::Task<QList<TransferRecord>> TransferHistoryStore::page(int limit, int offset)
{
    if (limit < 0 || offset < 0)
        throw ArgumentError(QStringLiteral("limit and offset must not be negative"));
    QCoro::Task<QList<TransferRecord>> loading = load();
    const QList<TransferRecord> all = co_await std::move(loading);
    // An offset past the end is an empty page, and a limit that is too large is cut: of 5 records,
    // offset 3 and limit 10 give the last 2.
    if (offset >= all.size())
        co_return {};
    co_return all.mid(offset, limit);
}

QCoro::Task<QList<TransferRecord>> TransferHistoryStore::search(QString query)
{
    const QString needle = query.toLower();
    QList<TransferRecord> found;
    QCoro::Task<QList<TransferRecord>> loading = load();
    const QList<TransferRecord> all = co_await std::move(loading);
    for (const TransferRecord& r : all) {
        bool match = r.deviceName.toLower().contains(needle);
        // File names are looked at only while nothing has matched, so a record is found at most
        // once.
        for (qsizetype i = 0; !match && i < r.files.size(); ++i)
            match = r.files.at(i).relativePath.toLower().contains(needle);
        if (match)
            found.append(r);
    }
    co_return found;
}

QCoro::Task<TransferStats> TransferHistoryStore::stats()
{
    QCoro::Task<QList<TransferRecord>> loading = load();
    const QList<TransferRecord> all = co_await std::move(loading);
    co_return TransferStats::aggregate(all);
}

QCoro::Task<void> TransferHistoryStore::add(TransferRecord record)
{
    // The record is captured by value because the transform runs later, on the I/O thread.
    Transform prepend = [record](QList<TransferRecord> records) {
        records.prepend(record);
        return records;
    };
    QCoro::Task<void> writing = _mutate(std::move(prepend));
    co_await std::move(writing);
}

QCoro::Task<void> TransferHistoryStore::record(FinishedTransfer finished, QDateTime endedAt)
{
    // The await has to stay inside the try: a failed write surfaces there, not where add() is
    // called.
    try {
        QCoro::Task<void> adding = add(finished.toRecord(endedAt));
        co_await std::move(adding);
    } catch (const std::exception& e) {
        qCWarning(lcTaveloLanTransfers).noquote() << "[History] record" << finished.id << "not written:" << e.what();
    }
}

QCoro::Task<void> TransferHistoryStore::remove(QString id)
{
    Transform drop = [id](QList<TransferRecord> records) {
        // Drops every record with this id. An unknown id leaves the list as it was, yet the file
        // is rewritten and changed() is emitted.
        records.removeIf([&](const TransferRecord& r) { return r.id == id; });
        return records;
    };
    QCoro::Task<void> writing = _mutate(std::move(drop));
    co_await std::move(writing);
}

QCoro::Task<void> TransferHistoryStore::clear()
{
    Transform empty = [](QList<TransferRecord>) { return QList<TransferRecord>{}; };
    // `true` skips the read, so a file that cannot be read does not stop clear(), and no ".bad"
    // copy is made on this path.
    QCoro::Task<void> writing = _mutate(std::move(empty), true);
    co_await std::move(writing);
}

QCoro::Task<void> TransferHistoryStore::_mutate(Transform transform, bool replaceAll)
{
    const QString path = _file(); // a missing folder fails the change
    // The store may be destroyed while the coroutine waits; the pointer is then null and changed()
    // is not emitted.
    QPointer<TransferHistoryStore> self(this);
    QFuture<Status> job
        = QtConcurrent::run(&_io, [path, transform = std::move(transform), replaceAll, reported = _damageReported]() {
              const auto written = [&reported](Status status) {
                  if (status)
                      *reported = false; // the file reads whole again
                  return status;
              };
              if (replaceAll)
                  return written(writeHistory(path, transform({})));
              // A failed read ends the job before the write. Going on with an empty list would
              // replace the whole history with the new record alone.
              auto read = readHistory(path, *reported);
              if (!read)
                  return Status::fail(read.error());
              // The copy must succeed before the write, since the write replaces the only file
              // that still holds the damaged part.
              if (read.value().hasUnreadable)
                  if (Status aside = keepAside(path); !aside)
                      return aside;
              return written(writeHistory(path, transform(std::move(read.value().records))));
          });
    const Status done = co_await job;
    if (!done)
        throw TransferException(QString::fromStdString(done.error()));
    if (self)
        Q_EMIT self->changed();
}

} // namespace tavelo::lan
