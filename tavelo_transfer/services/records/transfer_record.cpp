/*
 * Turns finished transfers into history records, converts those records to and from JSON, and sums
 * them up for statistics. FinishedTransfer::toRecord() works out the end time and average speed
 * once; afterwards toJson() and fromJson() only carry them. Decoding throws DecodeError when ids,
 * files, the byte total or the start time are missing, but an unknown direction or state falls
 * back to a default.
 */
#include "transfer_record.h"

#include "services/records/errors.h"
#include "services/records/json_fields.h"
#include "services/records/local_time.h"

#include <QHash>

#include <algorithm>

namespace tavelo::lan {

namespace {

using namespace json;

// Takes the value rather than the object, so each caller decides what absence means. A non-text
// and a text that does not parse both fall through to the same error.
QDateTime requireDate(const Json& v, const char* key)
{
    if (v.is_string())
        if (auto d = parseTimestamp(QString::fromStdString(v.get<std::string>())))
            return *d;
    throw DecodeError(std::string("\"") + key + "\" is not a date");
}

} // namespace

std::optional<qint64> TransferRecord::durationMs() const
{
    if (!endedAt)
        return std::nullopt;
    // The difference is signed: an end before the start gives a negative duration.
    return startedAt.msecsTo(*endedAt);
}

bool TransferRecord::canSendAgain() const
{
    // Both a missing and an empty path list mean there is nothing to send again.
    return direction == TransferDirection::send && (state == TransferState::failed || state == TransferState::cancelled)
        && sourcePaths && !sourcePaths->isEmpty();
}

Json TransferRecord::toJson() const
{
    Json files_ = Json::array();
    for (const FileEntry& f : files)
        files_.push_back(f.toJson());
    // An unset endedAt is written as null, while savedPath and sourcePaths are left out when
    // unset; fromJson() accepts null and absence alike for all three.
    Json j{{"id", id.toStdString()}, {"deviceId", deviceId.toStdString()}, {"deviceName", deviceName.toStdString()},
        {"direction", std::string(enumName(direction))}, {"files", std::move(files_)},
        {"totalBytes", std::int64_t(totalBytes)}, {"state", std::string(enumName(state))},
        {"startedAt", formatLocalTimestamp(startedAt).toStdString()},
        {"endedAt", endedAt ? Json(formatLocalTimestamp(*endedAt).toStdString()) : Json(nullptr)},
        {"averageSpeed", std::int64_t(averageSpeed)}};
    if (savedPath)
        j["savedPath"] = savedPath->toStdString();
    if (sourcePaths) {
        Json paths = Json::array();
        for (const QString& p : *sourcePaths)
            paths.push_back(p.toStdString());
        j["sourcePaths"] = std::move(paths);
    }
    return j;
}

TransferRecord TransferRecord::fromJson(const Json& j)
{
    if (!j.is_object())
        throw DecodeError("history record is not an object");
    TransferRecord r;
    r.id = requireText(j, "id");
    r.deviceId = requireText(j, "deviceId");
    r.deviceName = requireText(j, "deviceName");
    r.direction = enumOr(j, "direction", TransferDirection::send);

    const Json* files = field(j, "files");
    if (!files || !files->is_array())
        throw DecodeError("\"files\" is not a list");
    // One bad file entry throws and so rejects the whole record.
    for (const Json& f : *files)
        r.files.append(FileEntry::fromJson(f));

    r.totalBytes = requireInt(j, "totalBytes");
    r.state = enumOr(j, "state", TransferState::completed);

    const Json* started = field(j, "startedAt");
    // A missing key is passed on as a JSON null, which requireDate() refuses like any other
    // non-text.
    r.startedAt = requireDate(started ? *started : Json(), "startedAt");
    if (const Json* ended = field(j, "endedAt"); ended && !ended->is_null())
        r.endedAt = requireDate(*ended, "endedAt");

    if (const Json* speed = field(j, "averageSpeed"); speed && !speed->is_null()) {
        r.averageSpeed = requireInt(j, "averageSpeed");
    }
    if (const Json* saved = field(j, "savedPath"); saved && !saved->is_null())
        r.savedPath = requireText(j, "savedPath");
    // Anything but a list is ignored and entries that are not texts are skipped, so damaged paths
    // do not cost the record.
    if (const Json* paths = field(j, "sourcePaths"); paths && paths->is_array()) {
        QStringList kept;
        for (const Json& p : *paths)
            if (p.is_string())
                kept.append(text(p));
        r.sourcePaths = kept;
    }
    return r;
}

TransferRecord FinishedTransfer::toRecord(const QDateTime& now) const
{
    TransferRecord r;
    r.id = id;
    r.deviceId = deviceId;
    r.deviceName = deviceName;
    r.direction = direction;
    r.files = files;
    r.totalBytes = totalBytes;
    r.state = state;
    r.startedAt = startedAt;
    r.endedAt = now;
    // At least one second, which avoids dividing by zero and a negative speed if the clock was set
    // back. 5,000,000 bytes in 400 ms count as 5,000,000 per second.
    const qint64 seconds = std::max<qint64>(1, startedAt.secsTo(now));
    // An unfinished transfer counts only the bytes known to have moved: 3,000 bytes in 2 seconds
    // give 1,500, and an unknown amount gives 0.
    const qint64 moved = state == TransferState::completed ? totalBytes : movedBytes.value_or(0);
    r.averageSpeed = moved < 1 ? 0 : moved / seconds;
    r.savedPath = savedPath;
    r.sourcePaths = sourcePaths;
    return r;
}

TransferStats TransferStats::aggregate(const QList<TransferRecord>& records)
{
    TransferStats stats;
    QHash<QString, qint64> counts;
    QStringList order; // names by their newest record
    for (const TransferRecord& r : records) {
        // Saturates: a hand-edited file must not overflow the sum.
        if (r.state == TransferState::completed
            && __builtin_add_overflow(stats.totalBytes, r.totalBytes, &stats.totalBytes))
            stats.totalBytes = std::numeric_limits<qint64>::max();
        // Counts records in every state, whereas totalBytes adds up completed ones only.
        ++stats.totalTransfers;
        // Must be asked before the increment below, because operator[] inserts the name.
        if (!counts.contains(r.deviceName))
            order.append(r.deviceName);
        ++counts[r.deviceName];
    }
    qint64 best = 0;
    for (const QString& name : order) {
        // The strict comparison leaves a tie with the name met first: with A and B at 2 each and A
        // first in the list, A stays. Walking `order` instead of the hash makes that repeatable,
        // as QHash has no fixed order.
        if (counts.value(name) > best) {
            best = counts.value(name);
            stats.mostActiveDevice = name;
        }
    }
    return stats;
}

} // namespace tavelo::lan
