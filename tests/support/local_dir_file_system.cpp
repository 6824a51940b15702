/*
 * Serves the Android file system interface from a local folder, with Qt file calls for listings
 * and reads and with system commands or renameat2 for changes. Calls that change something first
 * test the path as given against the root and the staging folder, and only then resolve it to its
 * spelling on disk. An upload flows from its source into a numbered staging file, and the returned
 * LocalStaged moves that file into place or deletes it. A read is a stream that fills from the
 * event loop and pauses until its consumer takes chunks.
 */
#include "local_dir_file_system.h"

#include "usb/domain/android_path.h"

#include <qcoro/qcoroprocess.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <functional>

#include <fcntl.h>
#include <stdio.h>

namespace tavelo::test {

namespace {

const QLatin1String kPartialSuffix{".tavelo-part"};
const QLatin1String kStagingFolderName{".tavelo-staging"};

// The entry carries the disk path, which list() and stat() replace with the path as asked. A link
// whose target is gone counts as missing.
std::optional<usb::AndroidFsEntry> entryOf(const QString& path)
{
    const QFileInfo info(path); // follows links, as stat -L
    if (!info.exists())
        return std::nullopt;
    QDateTime modified = info.lastModified();
    // Cuts the time to whole seconds: 12:00:05.730 becomes 12:00:05.000.
    modified = modified.addMSecs(-modified.time().msec());
    return usb::AndroidFsEntry{path, info.size(), modified, info.isDir(), false};
}

// Takes its arguments by value: callers hand back the task without awaiting it, so the strings
// must live in the coroutine's own frame.
QCoro::Task<bool> run(QString program, QStringList arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    co_await qCoro(process).start(program, arguments);
    // No time limit, as a large copy may take long.
    co_await qCoro(process).waitForFinished(-1);
    co_return process.exitStatus() == QProcess::NormalExit&& process.exitCode() == 0;
}

// A finished "no" for the methods that are plain functions returning run()'s task and so cannot
// co_return themselves.
QCoro::Task<bool> refused()
{
    co_return false;
}

// The local path that `path` names: itself, or on case-blind storage each segment below `root` replaced by the name of
// the entry in its folder that it names letter case aside (an exact name first), as far as such entries exist.
QString resolveOnDisk(const QString& root, bool caseBlind, const QString& path)
{
    const QString clean = QDir::cleanPath(path);
    // The root, paths outside it and all paths on case-sensitive storage come back unchanged, not
    // even cleaned.
    if (!caseBlind || clean == root || !usb::AndroidPath::isWithin(root, clean))
        return path;
    // Example with root /r holding only the folder Photos: /r/photos/New.jpg first meets Photos,
    // then finds no New.jpg and keeps that name as asked, giving /r/Photos/New.jpg.
    QString resolved = root;
    bool exists = true; // the folder `resolved` exists, so its entries can be looked at
    for (const QString& segment : clean.mid(root.size() + 1).split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        QString name = segment;
        if (exists) {
            const QStringList names
                = QDir(resolved).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
            const QString key = usb::AndroidPath::caseKey(segment);
            const auto match = std::find_if(
                names.begin(), names.end(), [&](const QString& n) { return usb::AndroidPath::caseKey(n) == key; });
            // The local disk may hold both Photos and photos, so the exact spelling has to win
            // over the first match. Once a segment is missing, nothing below it can be looked up
            // and the rest stays as written.
            if (names.contains(segment))
                name = segment;
            else if (match != names.end())
                name = *match;
            else
                exists = false;
        }
        resolved += QLatin1Char('/') + name;
    }
    return resolved;
}

// Reads the file in chunks while fewer than kReadAheadBytes wait to be taken, and on again (from the event loop) when
// the consumer takes, until the file ends or the stream is destroyed.
class LocalFileStream : public usb::ByteChunkStream {
public:
    explicit LocalFileStream(const QString& path)
        : _file(path)
    {
        // A failure is reported from the event loop, not from the constructor, so that the creator
        // can connect to the stream first.
        if (QFileInfo(path).isFile() && _file.open(QIODevice::ReadOnly))
            schedule();
        else
            QTimer::singleShot(0, this, [this, path] {
                fail(QStringLiteral("cannot open ") + path);
                finish();
            });
    }

    QByteArray takeChunk() override
    {
        QByteArray bytes = usb::ByteChunkStream::takeChunk();
        // Taking a chunk makes room, which is what restarts a read that had paused at the limit.
        schedule();
        return bytes;
    }

private:
    void schedule()
    {
        // Keeps at most one pump pending, and none after the end or while enough bytes wait.
        if (_scheduled || _done || bytesAvailable() >= LocalDirFileSystem::kReadAheadBytes)
            return;
        _scheduled = true;
        // With the stream as context object, the call is dropped when the stream is destroyed
        // first.
        QTimer::singleShot(0, this, [this] {
            // Cleared before pump(), so a takeChunk() made from a slot of deliver() can schedule
            // the next round.
            _scheduled = false;
            pump();
        });
    }

    void pump()
    {
        QPointer<LocalFileStream> self(this); // a slot of deliver() may delete the stream
        // With chunks of 1 MiB and a limit of 8 MiB, a consumer that takes nothing gets eight
        // chunks before the loop stops. `self` is tested first because the other conditions touch
        // members.
        while (self && !_done && bytesAvailable() < LocalDirFileSystem::kReadAheadBytes) {
            QByteArray bytes = _file.read(LocalDirFileSystem::kReadChunkBytes);
            // An empty read is either the end or an error; the file's error state tells them
            // apart. An empty file finishes without delivering a chunk.
            if (bytes.isEmpty()) {
                // Set before finish(), so a takeChunk() from one of its slots schedules nothing
                // more.
                _done = true;
                if (_file.error() != QFileDevice::NoError)
                    fail(_file.errorString());
                finish();
                return;
            }
            deliver(std::move(bytes));
        }
    }

    QFile _file;
    bool _scheduled = false;
    bool _done = false;
};

} // namespace

// Cleaning drops a trailing slash, which resolveOnDisk relies on when it cuts the root and one
// slash off a path.
LocalDirFileSystem::LocalDirFileSystem(QString root, bool caseBlind)
    : _root(QDir::cleanPath(std::move(root)))
    , _caseBlind(caseBlind)
{
}

QString LocalDirFileSystem::stagingFolder() const
{
    return _root + QLatin1Char('/') + kStagingFolderName;
}

QCoro::Task<QList<usb::AndroidFsEntry>> LocalDirFileSystem::list(QString path)
{
    QList<usb::AndroidFsEntry> entries;
    if (inStaging(path))
        co_return entries;
    const QDir dir(onDisk(path));
    for (const QString& name : dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        if (name.contains(QLatin1Char('\n')) || name.endsWith(kPartialSuffix))
            continue;
        // Children extend the path as the caller spelled it, not as the disk does; trailing
        // slashes go, so /r/a/ gives /r/a/x and not /r/a//x.
        QString child = path;
        while (child.endsWith(QLatin1Char('/')))
            child.chop(1);
        child += QLatin1Char('/') + name;
        // As `path` itself passed the check above, this can only hit the staging folder, met while
        // listing the root.
        if (inStaging(child))
            continue;
        if (auto entry = entryOf(dir.filePath(name))) {
            entry->path = child;
            entries.append(*entry);
        }
    }
    usb::sortListing(entries);
    co_return entries;
}

QCoro::Task<std::optional<usb::AndroidFsEntry>> LocalDirFileSystem::stat(QString path)
{
    if (inStaging(path))
        co_return std::nullopt;
    std::optional<usb::AndroidFsEntry> entry = entryOf(onDisk(path));
    if (entry)
        entry->path = path; // as stat names it
    co_return entry;
}

QCoro::Task<QByteArray> LocalDirFileSystem::readHead(QString path, qint64 bytes)
{
    QFile file(onDisk(path));
    if (!file.open(QIODevice::ReadOnly))
        co_return QByteArray();
    // A negative count reads nothing. An unreadable file gives the same empty result as an empty
    // one.
    co_return file.read(std::max<qint64>(bytes, 0));
}

std::unique_ptr<usb::ByteChunkStream> LocalDirFileSystem::read(const QString& path)
{
    return std::make_unique<LocalFileStream>(onDisk(path));
}

namespace {

// A complete upload in the staging folder; moved into place (its folders made) only onto what is not a folder.
class LocalStaged final : public usb::StagedUpload {
public:
    // The target is a function, so the path is resolved at commit, when entries may differ from
    // those at staging time.
    LocalStaged(QString staging, std::function<QString()> target)
        : _staging(std::move(staging))
        , _target(std::move(target))
    {
    }
    // An upload dropped without a decision leaves no staging file behind.
    ~LocalStaged() override
    {
        if (!_staging.isEmpty())
            QFile::remove(_staging);
    }
    QCoro::Task<bool> commit() override
    {
        // Taking the name out settles the upload: a second commit() returns false, and the
        // destructor has nothing left to delete.
        const QString staging = std::exchange(_staging, QString());
        if (staging.isEmpty())
            co_return false;
        const QString path = _target(); // the entry the path names now
        // std::rename replaces an existing file in one step, but cannot cross file systems, so the
        // staging folder's place inside the root matters. Parent folders made here stay even if
        // the move then fails.
        if (QDir().mkpath(QFileInfo(path).path()) && !QFileInfo(path).isDir()
            && std::rename(QFile::encodeName(staging).constData(), QFile::encodeName(path).constData()) == 0)
            co_return true;
        QFile::remove(staging);
        co_return false;
    }
    QCoro::Task<void> discard() override
    {
        if (const QString staging = std::exchange(_staging, QString()); !staging.isEmpty())
            QFile::remove(staging);
        co_return;
    }

private:
    QString _staging; // empty once decided
    std::function<QString()> _target;
};

} // namespace

QCoro::Task<std::unique_ptr<usb::StagedUpload>> LocalDirFileSystem::stage(
    QString path, std::unique_ptr<usb::ByteChunkSource> source)
{
    if (touchesStaging(path) || coversRoot(path))
        co_return std::unique_ptr<usb::StagedUpload>();
    // The result is not looked at; without the folder, opening the staging file below fails.
    QDir().mkpath(stagingFolder());
    // A name of its own per upload, so that uploads of one path at once never share a staging file.
    const QString partial
        = stagingFolder() + QStringLiteral("/.") + QString::number(++_stagingCounter) + kPartialSuffix;
    // The block after this closes the file before it is deleted or handed on for the move.
    bool complete = false;
    {
        QFile file(partial);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            co_return std::unique_ptr<usb::StagedUpload>();
        try {
            complete = true;
            // An empty optional ends the upload. A short write or an exception from the source
            // marks it incomplete.
            while (auto bytes = co_await source->next()) {
                if (file.write(*bytes) != bytes->size()) {
                    complete = false;
                    break;
                }
            }
            // write() may only have filled a buffer, so a full disk can show first at the flush.
            complete = complete && file.flush();
        } catch (const std::exception&) {
            complete = false;
        }
    }
    if (!complete) {
        QFile::remove(partial);
        co_return std::unique_ptr<usb::StagedUpload>();
    }
    // The lambda copies the root and the flag and does not hold `this`, so the upload may outlive
    // the file system object.
    co_return std::unique_ptr<usb::StagedUpload>(std::make_unique<LocalStaged>(
        partial, [root = _root, caseBlind = _caseBlind, path] { return resolveOnDisk(root, caseBlind, path); }));
}

QCoro::Task<bool> LocalDirFileSystem::remove(QString path, bool recursive)
{
    if (coversRoot(path) || touchesStaging(path))
        return refused();
    // With -f a path that does not exist counts as removed; without -r a folder is not deleted and
    // the result is false.
    return run(QStringLiteral("rm"), {recursive ? QStringLiteral("-rf") : QStringLiteral("-f"), onDisk(path)});
}

QCoro::Task<bool> LocalDirFileSystem::move(QString from, QString to)
{
    if (coversRoot(from) || touchesStaging(from) || touchesStaging(to))
        return refused();
    // As mv does, an existing folder as target receives the entry inside it: /r/a moved to /r/b
    // becomes /r/b/a.
    return run(QStringLiteral("mv"), {QStringLiteral("-f"), onDisk(from), onDisk(to)});
}

QCoro::Task<usb::RenameOutcome> LocalDirFileSystem::rename(QString from, QString to)
{
    if (coversRoot(from) || coversRoot(to) || touchesStaging(from) || touchesStaging(to))
        co_return usb::RenameOutcome::failed;
    const QString source = onDisk(from);
    QString target = onDisk(to);
    // The kernel checks for the target and renames in one step, so no entry made in between can be
    // overwritten.
    int flags = RENAME_NOREPLACE;
    // Renaming /r/Photos to /r/photos resolves both to /r/Photos; the target is rebuilt from its
    // resolved parent and the new name as asked.
    if (_caseBlind && target == source) {
        // Another spelling of the entry itself: the storage respells it.
        target = onDisk(usb::AndroidPath::parentOf(to)) + QLatin1Char('/') + usb::AndroidPath::nameOf(to);
        // An entry spelled exactly as asked would have been resolved first, so the target is now
        // either free or the source itself. RENAME_NOREPLACE would refuse the latter, while a
        // plain rename leaves it as it is.
        flags = 0;
    }
    if (::renameat2(AT_FDCWD, QFile::encodeName(source).constData(), AT_FDCWD, QFile::encodeName(target).constData(),
            static_cast<unsigned>(flags))
        == 0)
        co_return usb::RenameOutcome::renamed;
    // Other errors, such as a missing source, are plain failures.
    co_return errno == EEXIST ? usb::RenameOutcome::nameTaken : usb::RenameOutcome::failed;
}

QCoro::Task<bool> LocalDirFileSystem::copy(QString from, QString to)
{
    // The root and the folders above it hold the staging folder, so this refuses them too, as
    // source or as target.
    if (touchesStaging(from) || touchesStaging(to))
        return refused();
    return run(QStringLiteral("cp"), {QStringLiteral("-r"), onDisk(from), onDisk(to)});
}

QCoro::Task<bool> LocalDirFileSystem::makeDirectory(QString path)
{
    if (touchesStaging(path))
        return refused();
    // With -p missing parents are made, and a folder that already exists counts as success.
    return run(QStringLiteral("mkdir"), {QStringLiteral("-p"), onDisk(path)});
}

bool LocalDirFileSystem::coversRoot(const QString& path) const
{
    // A relative path counts as covering the root, so the callers refuse it. With root /data/r,
    // /data/x/.. cleans to /data and is covered, while /data/r/a is not.
    return !path.startsWith(QLatin1Char('/')) || usb::AndroidPath::isWithin(QDir::cleanPath(path), _root);
}

bool LocalDirFileSystem::inStaging(const QString& path) const
{
    // Ignores letter case even on case-sensitive storage, so there a folder named .Tavelo-Staging
    // in the root is left alone too.
    return usb::AndroidPath::isWithinIgnoringCase(stagingFolder(), QDir::cleanPath(path));
}

bool LocalDirFileSystem::touchesStaging(const QString& path) const
{
    const QString clean = QDir::cleanPath(path);
    // The second test catches folders above the staging folder, whose removal or move would take
    // it along.
    return inStaging(clean) || usb::AndroidPath::isWithinIgnoringCase(clean, stagingFolder());
}

QString LocalDirFileSystem::onDisk(const QString& path) const
{
    // Looked up afresh on each call, since entries may appear, vanish or be respelled between
    // calls.
    return resolveOnDisk(_root, _caseBlind, path);
}

} // namespace tavelo::test
