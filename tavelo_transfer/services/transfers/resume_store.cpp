/*
 * Stores how far a receive got and works out later from which byte it can go on. For an offer, the
 * key is computed again from the entries, the sidecar is read and its claims are compared with the
 * files on disk; this gives a byte offset, or 0 after the state and its partial files are deleted.
 * The offset is then turned into a file index, a position in that file and a running hash of the
 * bytes already there. Blocking functions do the work, and thin coroutines queue them on one
 * worker thread, where jobs run one after another.
 */
#include "resume_store.h"

#include "platform/openssl_util.h"
#include "services/records/json_fields.h"
#include "services/records/local_time.h"
#include "services/transfers/atomic_file.h"
#include "services/transfers/resume_io.h"
#include "services/transfers/transfer_paths.h"
#include "tavelo_lan_transfers_log.h"

#include <qcoro/qcorofuture.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QtConcurrent/QtConcurrentRun>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>

namespace tavelo::lan {

namespace {

// Bytes read per step when re-hashing, 1 MiB, so memory use does not grow with the size of the
// partial file.
constexpr qint64 kRehashBlock = 1 << 20;

using json::field;

// A number read leniently: absent is 0, a fraction is cut off. Nothing for any other type, or a value
// that does not fit.
std::optional<qint64> truncatedNumber(const Json* v)
{
    if (!v)
        return 0;
    if (v->is_number_integer())
        return json::asInteger(v);
    if (v->is_number_float()) {
        const double d = std::trunc(v->get<double>());
        // The bound lies below 2^63 (about 9.22e18), because converting a double outside the range
        // of qint64 is undefined. So 3.9 becomes 3, while 1e19 gives nothing.
        if (!std::isfinite(d) || std::fabs(d) > 9.0e18)
            return std::nullopt;
        return qint64(d);
    }
    return std::nullopt;
}

// A text read leniently: absent is "". Nothing for any other type.
std::optional<QString> lenientText(const Json* v)
{
    if (!v)
        return QString();
    if (!v->is_string())
        return std::nullopt;
    return QString::fromStdString(v->get<std::string>());
}

// Stricter than the other readers: size and time must be present and be integers, since they are
// later compared exactly. A present-day time in nanoseconds is far above 2^53, beyond which a
// double no longer holds every integer.
std::optional<PromotedFile> promotedFromJson(const Json& j)
{
    if (!j.is_object())
        return std::nullopt;
    const auto path = lenientText(field(j, "path"));
    const Json* size = field(j, "size");
    const Json* modified = field(j, "modifiedNs");
    if (!path || path->isEmpty() || !size || !size->is_number_integer() || !modified || !modified->is_number_integer())
        return std::nullopt;
    return PromotedFile{*path, size->get<qint64>(), modified->get<qint64>()};
}

struct FileFacts {
    bool regular = false;
    qint64 size = 0;
    qint64 modifiedNs = 0;
};

// lstat: a symbolic link is never taken for the file it points to.
std::optional<FileFacts> statNoFollow(const QString& path)
{
    struct stat st { };
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    // Seconds and nanoseconds become one number: 5 s and 7 ns give 5'000'000'007. The seconds are
    // widened before the multiplication, so the product is computed in 64 bits.
    return FileFacts{S_ISREG(st.st_mode), qint64(st.st_size),
        qint64(st.st_mtim.tv_sec) * 1'000'000'000 + qint64(st.st_mtim.tv_nsec)};
}

const QRegularExpression& keyPattern()
{
    static const QRegularExpression re(QStringLiteral("^[0-9a-f]{32}$"));
    return re;
}

template <typename F> auto onResumeIo(F&& job)
{
    // The job runs after this call has returned, so it must own copies of all it uses.
    return QtConcurrent::run(&resumeIoPool(), std::forward<F>(job));
}

} // namespace

QThreadPool& resumeIoPool()
{
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool; // lives for the process: workers may still finish a write at exit
        p->setMaxThreadCount(1);
        // An idle worker thread ends after 30 seconds; the next job starts one again.
        p->setExpiryTimeout(30'000);
        return p;
    }();
    return *pool;
}

Json ResumeFile::toJson() const
{
    return Json{
        {"relativePath", relativePath.toStdString()}, {"size", std::int64_t(size)}, {"sha256", sha256.toStdString()}};
}

Json ResumeState::toJson() const
{
    Json files_ = Json::array();
    for (const ResumeFile& f : files)
        files_.push_back(f.toJson());
    // A file without a record is written as null, not left out, so that the records after it keep
    // the index of their file.
    Json promoted_ = Json::array();
    for (const auto& p : promoted) {
        if (p)
            promoted_.push_back(Json{{"path", p->path.toStdString()}, {"size", std::int64_t(p->size)},
                {"modifiedNs", std::int64_t(p->modifiedNs)}});
        else
            promoted_.push_back(nullptr);
    }
    return Json{{"resumeKey", resumeKey.toStdString()}, {"files", std::move(files_)},
        {"completedFiles", completedFiles}, {"partialBytes", std::int64_t(partialBytes)},
        {"updatedAt", formatLocalTimestamp(updatedAt).toStdString()}, {"promoted", std::move(promoted_)}};
}

// Yields a whole state or nothing. Only a bad updatedAt, bad promoted records and file entries
// that are not objects are tolerated; an object in files with a field of the wrong type rejects
// the state.
std::optional<ResumeState> ResumeState::fromJson(const Json& j)
{
    if (!j.is_object())
        return std::nullopt;
    ResumeState s;
    const Json* key = field(j, "resumeKey");
    if (!key || !key->is_string() || key->get_ref<const std::string&>().empty())
        return std::nullopt;
    s.resumeKey = QString::fromStdString(key->get<std::string>());

    const Json* files = field(j, "files");
    if (!files || !files->is_array())
        return std::nullopt;
    for (const Json& f : *files) {
        if (!f.is_object())
            continue;
        const auto path = lenientText(field(f, "relativePath"));
        const auto size = truncatedNumber(field(f, "size"));
        const auto sha = lenientText(field(f, "sha256"));
        if (!path || !size || !sha)
            return std::nullopt;
        s.files.append(ResumeFile{*path, *size, *sha});
    }
    if (s.files.isEmpty())
        return std::nullopt;

    const auto completed = truncatedNumber(field(j, "completedFiles"));
    const auto partial = truncatedNumber(field(j, "partialBytes"));
    // Checked as 64-bit values before the narrowing to int below. The bound on completedFiles also
    // keeps the at() in the next check inside the list. With files of 100 and 200 bytes and
    // completedFiles 1, partialBytes 150 passes and 250 does not.
    if (!completed || !partial || *completed < 0 || *completed > s.files.size() || *partial < 0)
        return std::nullopt;
    if (*completed < s.files.size() && *partial > s.files.at(*completed).size)
        return std::nullopt;
    s.completedFiles = int(*completed);
    s.partialBytes = *partial;

    const Json* updated = field(j, "updatedAt");
    std::optional<QDateTime> when;
    if (updated && updated->is_string())
        when = parseTimestamp(QString::fromStdString(updated->get<std::string>()));
    // Without a readable time the state is dated 1970, so sweepStaleNow finds it older than its
    // cutoff.
    s.updatedAt = when.value_or(QDateTime::fromMSecsSinceEpoch(0));

    // A malformed record is appended as an empty optional instead of being skipped, which keeps
    // the indexes in step with files. resolveNow returns 0 when it needs such a record.
    if (const Json* promoted = field(j, "promoted"); promoted && promoted->is_array())
        for (const Json& p : *promoted)
            s.promoted.append(promotedFromJson(p));
    return s;
}

// With sizes 100, 200 and 300, completedFiles 1 and offsetInFile 50 give 150. The loop also ends
// with the list, so a larger count adds nothing.
qint64 ResumePrep::position(const QList<FileEntry>& entries) const
{
    qint64 sum = 0;
    for (int i = 0; i < completedFiles && i < entries.size(); ++i)
        sum += entries.at(i).size;
    return sum + offsetInFile;
}

ResumeStore::ResumeStore(QString downloadDir)
    : _downloadDir(std::move(downloadDir))
{
}

// Size and digest are part of each line, so a changed file leads to another key and the old
// sidecar is not found for it. A file without a digest still has its line, such as "a.txt|5|".
QString ResumeStore::keyForFiles(const QList<ResumeFile>& files)
{
    QStringList lines;
    lines.reserve(files.size());
    for (const ResumeFile& f : files)
        lines.append(f.relativePath + u'|' + QString::number(f.size) + u'|' + f.sha256);
    std::sort(lines.begin(), lines.end()); // QString orders by UTF-16 code unit
    return sha256Hex(lines.join(QChar(u'\0')).toUtf8()).left(32);
}

QList<ResumeFile> ResumeStore::filesFor(const QList<FileEntry>& entries)
{
    QList<ResumeFile> files;
    files.reserve(entries.size());
    for (const FileEntry& e : entries)
        files.append(ResumeFile{e.relativePath, e.size, e.sha256});
    return files;
}

QString ResumeStore::sidecarPath(const QString& key) const
{
    // The key becomes part of a file name, so one that does not match gives an empty path, on
    // which readNow, writeNow and clearNow do nothing.
    if (!keyPattern().match(key).hasMatch())
        return {};
    return _downloadDir + u'/' + kResumeFolderName + u'/' + key + QStringLiteral(".json");
}

QString ResumeStore::partialPathFor(const QString& sanitisedRelativePath) const
{
    return partialFileOf(_downloadDir + u'/' + sanitisedRelativePath);
}

std::optional<ResumeState> ResumeStore::readNow(const QString& key) const
{
    const QString path = sidecarPath(key);
    if (path.isEmpty())
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray data = file.readAll();
    // With exceptions switched off, broken text parses to a discarded value. That is no object, so
    // fromJson yields nothing, and the caller sees a damaged sidecar just like an absent one.
    const Json doc = Json::parse(data.constData(), data.constData() + data.size(), nullptr, false);
    return ResumeState::fromJson(doc);
}

// A key that has no sidecar path counts as a failed write too. ResumeTracker uses the result to
// decide whether the partial files may stay.
bool ResumeStore::writeNow(const ResumeState& state) const
{
    const QString path = sidecarPath(state.resumeKey);
    if (path.isEmpty())
        return false;
    const std::string text = state.toJson().dump();
    if (Status s = writeFileAtomically(path, QByteArray(text.data(), qsizetype(text.size()))); !s) {
        qCDebug(lcTaveloLanTransfers).noquote()
            << "[Transfer] resume state not written:" << QString::fromStdString(s.error());
        return false;
    }
    return true;
}

void ResumeStore::clearNow(const QString& key) const
{
    const QString path = sidecarPath(key);
    if (!path.isEmpty())
        QFile::remove(path);
}

// The partial files go first: if the work stops halfway, the sidecar still names the rest for a
// later discard or sweep. Paths are stored as offered, so they are sanitised here to reach the
// names used on disk. For a symbolic link, the link itself is removed, not its target.
void ResumeStore::discardNow(const ResumeState& state) const
{
    for (const ResumeFile& f : state.files) {
        const QString partial = partialPathFor(sanitizeRelativePath(f.relativePath));
        if (statNoFollow(partial))
            QFile::remove(partial);
    }
    clearNow(state.resumeKey);
}

// Adds up the completed files and the partial one, checking each against the disk. One mismatch
// makes the whole result 0, because a single byte offset cannot describe a gap. With sizes 100 and
// 200, completedFiles 1 and partialBytes 50, the result is 150.
qint64 ResumeStore::resolveNow(const ResumeState& state) const
{
    // With every file complete there is nothing to continue, and no next file to look up below.
    if (state.completedFiles >= state.files.size())
        return 0;
    qint64 done = 0;
    for (int i = 0; i < state.completedFiles; ++i) {
        const ResumeFile& f = state.files.at(i);
        // A complete file counts only while it is exactly the file this receive placed: same path, size
        // and modification time. Size alone would trust a file edited since, or one planted by someone else.
        if (i >= state.promoted.size() || !state.promoted.at(i))
            return 0;
        // The file is looked up under its recorded path, which may differ from the offered one.
        const PromotedFile& p = *state.promoted.at(i);
        const auto facts = statNoFollow(_downloadDir + u'/' + sanitizeRelativePath(p.path));
        if (!facts || !facts->regular || facts->size != f.size || p.size != f.size || facts->modifiedNs != p.modifiedNs)
            return 0;
        done += f.size;
    }
    // The partial file is not looked at here: the next file starts at its first byte.
    if (state.partialBytes == 0)
        return done;
    const ResumeFile& next = state.files.at(state.completedFiles);
    const auto partial = statNoFollow(partialPathFor(sanitizeRelativePath(next.relativePath)));
    // The size must equal the record exactly; with more or fewer bytes the recorded position no
    // longer describes the file.
    if (!partial || !partial->regular || partial->size != state.partialBytes || partial->size > next.size)
        return 0;
    return done + state.partialBytes;
}

int ResumeStore::sweepStaleNow(const QDateTime& now) const
{
    const QDir folder(_downloadDir + u'/' + kResumeFolderName);
    if (!folder.exists())
        return 0;
    const qint64 cutoffMs = now.toMSecsSinceEpoch() - kStaleAgeMs;
    int removed = 0;
    // The names are collected before anything is deleted, so removals do not disturb the loop.
    const QStringList names
        = folder.entryList({QStringLiteral("*.json")}, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDir::Name);
    for (const QString& name : names) {
        const QString path = folder.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            removed += QFile::remove(path) ? 1 : 0;
            continue;
        }
        const QByteArray data = file.readAll();
        file.close();
        const Json doc = Json::parse(data.constData(), data.constData() + data.size(), nullptr, false);
        const auto state = ResumeState::fromJson(doc);
        // A sidecar that cannot be decoded names no partial files, so only the sidecar itself can
        // be removed.
        if (!state) {
            removed += QFile::remove(path) ? 1 : 0;
            continue;
        }
        if (state->updatedAt.toMSecsSinceEpoch() < cutoffMs) {
            discardNow(*state);
            QFile::remove(path); // also when its name is not its key
            ++removed;
        }
    }
    return removed;
}

qint64 ResumeStore::resolveOffsetNow(const std::optional<QString>& offeredKey, const QList<FileEntry>& entries) const
{
    const QList<ResumeFile> files = filesFor(entries);
    // Computed from the entries, so an offered key counts only when it fits the files offered with
    // it.
    const QString key = keyForFiles(files);
    if (!offeredKey || offeredKey->isEmpty() || *offeredKey != key)
        return 0;
    const auto state = readNow(key);
    if (!state)
        return 0;
    // The key ignores the order of the files, the byte offset does not: a state written for the same files
    // in another order cannot be continued.
    if (state->files == files)
        if (const qint64 offset = resolveNow(*state); offset > 0)
            return offset;
    // Also reached when the state is in order but nothing had been received yet; starting over
    // loses nothing then.
    discardNow(*state);
    return 0;
}

ResumePrep ResumeStore::prepareNow(const QList<FileEntry>& entries, qint64 offset) const
{
    if (entries.isEmpty())
        return {};
    int index = 0;
    qint64 remaining = offset;
    // Walks the offset through the files: with sizes 100, 200 and 300, offset 150 stops at index 1
    // with 50 remaining. Because of >=, an offset on a boundary belongs to the next file: 100
    // gives index 1 and 0 remaining.
    while (index < entries.size() && remaining >= entries.at(index).size) {
        remaining -= entries.at(index).size;
        ++index;
    }
    // The offset covers all the data, so no file is left to position in and the default is
    // returned.
    if (index >= entries.size())
        return {};

    ResumePrep prep;
    prep.completedFiles = index;
    prep.offsetInFile = remaining;
    // Only records of files before the index are carried over. Without a sidecar the list stays
    // empty, and resolveNow would not count those files later.
    if (const auto state = readNow(keyForFiles(filesFor(entries))))
        prep.promoted = state->promoted.mid(0, index);

    const FileEntry& next = entries.at(index);
    // The digest covers the file from its first byte, so the bytes on disk must be hashed before
    // new ones are added. At the start of a file, or without a digest, hashState stays null.
    if (remaining > 0 && !next.sha256.isEmpty()) {
        QFile partial(partialPathFor(sanitizeRelativePath(next.relativePath)));
        try {
            if (!partial.open(QIODevice::ReadOnly))
                throw std::runtime_error(partial.errorString().toStdString());
            auto hash = std::make_shared<RunningSha256>();
            QByteArray block(int(kRehashBlock), Qt::Uninitialized);
            qint64 fed = 0;
            while (fed < remaining) {
                // Never reads past the offset, as later bytes do not belong to the hash: 2.5 MiB
                // are read as 1, 1 and 0.5 MiB at most.
                const qint64 n = partial.read(block.data(), std::min(kRehashBlock, remaining - fed));
                if (n < 0)
                    throw std::runtime_error(partial.errorString().toStdString());
                if (n == 0)
                    break;
                hash->update(block.constData(), n);
                fed += n;
            }
            // The file ended before the offset. prep already holds that position, so a fresh
            // default is returned instead.
            if (fed < remaining) {
                (void)hash->finishHex();
                return {};
            }
            prep.hashState = std::move(hash);
            prep.expectedSha256 = next.sha256;
        } catch (const std::exception& e) {
            qCWarning(lcTaveloLanTransfers).noquote() << "[Transfer] resume re-hash failed, restarting:" << e.what();
            return {};
        }
    }
    return prep;
}

std::optional<PromotedFile> ResumeStore::describePromoted(const QString& finalPath) const
{
    // For the folder /d, /d/a/b.txt gives "a/b.txt", while /x/b.txt gives "../x/b.txt" and is
    // refused. The folder itself gives "." and fails the check for a regular file.
    const QString relative = QDir(_downloadDir).relativeFilePath(finalPath);
    if (relative.isEmpty() || relative.startsWith(QStringLiteral("../")) || relative == u".."
        || QDir::isAbsolutePath(relative))
        return std::nullopt;
    const auto facts = statNoFollow(finalPath);
    if (!facts || !facts->regular)
        return std::nullopt;
    return PromotedFile{relative, facts->size, facts->modifiedNs};
}

// Here and in the coroutines below, parameters are taken by value and the job gets its own copy of
// the store, because the caller's objects may be gone before the worker reaches the job.
QCoro::Task<std::optional<ResumeState>> ResumeStore::read(QString key) const
{
    auto job = onResumeIo([store = *this, key] { return store.readNow(key); });
    co_return co_await job;
}

QCoro::Task<void> ResumeStore::write(ResumeState state) const
{
    // The result of writeNow is dropped, so the awaiting caller does not learn of a failed write.
    auto job = onResumeIo([store = *this, state] { store.writeNow(state); });
    co_await job;
}

QCoro::Task<void> ResumeStore::clear(QString key) const
{
    auto job = onResumeIo([store = *this, key] { store.clearNow(key); });
    co_await job;
}

QCoro::Task<void> ResumeStore::discard(ResumeState state) const
{
    auto job = onResumeIo([store = *this, state] { store.discardNow(state); });
    co_await job;
}

QCoro::Task<qint64> ResumeStore::resolve(ResumeState state) const
{
    auto job = onResumeIo([store = *this, state] { return store.resolveNow(state); });
    co_return co_await job;
}

QCoro::Task<int> ResumeStore::sweepStale(QDateTime now) const
{
    auto job = onResumeIo([store = *this, now] { return store.sweepStaleNow(now); });
    co_return co_await job;
}

QCoro::Task<qint64> ResumeStore::resolveOffset(std::optional<QString> offeredKey, QList<FileEntry> entries) const
{
    // Reading, checking and discarding form one job, so no other job of this pool can change the
    // sidecar in between.
    auto job = onResumeIo([store = *this, offeredKey, entries] { return store.resolveOffsetNow(offeredKey, entries); });
    co_return co_await job;
}

QCoro::Task<ResumePrep> ResumeStore::prepare(QList<FileEntry> entries, qint64 offset) const
{
    // Re-hashing a large partial file keeps the worker busy, and other resume jobs wait behind it.
    auto job = onResumeIo([store = *this, entries, offset] { return store.prepareNow(entries, offset); });
    co_return co_await job;
}

} // namespace tavelo::lan
