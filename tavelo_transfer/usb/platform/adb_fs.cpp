#include "adb_fs.h"

#include "tavelo_usb_platform_log.h"

#include "bridge/native_byte_stream.h"
#include "services/records/errors.h"

#include "platform/openssl_util.h"

#include <qcoro/qcorotimer.h>

#include <QDir>
#include <QFile>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QSocketNotifier>
#include <QStringList>
#include <QTemporaryDir>

#include <coroutine>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavelo::usb {

namespace {

using TargetPtr = std::shared_ptr<const AdbFs::Target>;

const QString kStatFormat = QStringLiteral("%n|%s|%Y|%F");
// The pipe between an upload's source and its push, when the system lets us make it this large.
constexpr int kPipeBytes = 1024 * 1024;
// The longest pause while an upload waits for its push to open the pipe.
constexpr int kReaderPollMaxMs = 50;

QString q(const QString& text)
{
    return AndroidPath::shellQuote(text);
}

// A path that may be handed to the phone's shell: absolute (so that no path reads as an option) and without NUL,
// which would cut the command short.
bool shellSafe(const QString& path)
{
    return path.startsWith(QLatin1Char('/')) && !path.contains(QChar(u'\0'));
}

// The absolute `path` after "." and ".." are taken into account, as the shell resolves it (links aside).
QString lexical(const QString& path)
{
    QStringList segments;
    for (const QString& segment : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (segment == QLatin1String("."))
            continue;
        if (segment == QLatin1String("..")) {
            if (!segments.isEmpty())
                segments.removeLast();
            continue;
        }
        segments.append(segment);
    }
    return QLatin1Char('/') + segments.join(QLatin1Char('/'));
}

// Whether `path` names the storage root or a folder above it.
bool coversRoot(const QString& root, const QString& path)
{
    return AndroidPath::isWithin(lexical(path), root);
}

QString stagingFolderOf(const QString& root)
{
    return (root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/')) + AdbFs::kStagingFolderName;
}

// Whether `path` is the staging folder or lies in it, letter case ignored as on the phone.
bool inStaging(const QString& root, const QString& path)
{
    return AndroidPath::isWithinIgnoringCase(stagingFolderOf(root), lexical(path));
}

// Whether a change of `path` would reach the staging folder: inside it, or holding it (the root and above).
bool touchesStaging(const QString& root, const QString& path)
{
    const QString at = lexical(path);
    const QString staging = stagingFolderOf(root);
    return AndroidPath::isWithinIgnoringCase(staging, at) || AndroidPath::isWithinIgnoringCase(at, staging);
}

// Whether a read of `path` may go to the phone's shell: a safe path, not in the staging folder.
bool mayRead(const QString& root, const QString& path)
{
    return shellSafe(path) && !inStaging(root, path);
}

// Whether a change of `path` may go to the phone's shell: a safe path that reaches no staging file.
bool mayChange(const QString& root, const QString& path)
{
    return shellSafe(path) && !touchesStaging(root, path);
}

// Whether `entry` sits directly in `folder`, as every line of a listing must.
bool isChildOf(const QString& folder, const AndroidFsEntry& entry)
{
    QString prefix = folder;
    while (prefix.endsWith(QLatin1Char('/')))
        prefix.chop(1);
    prefix += QLatin1Char('/');
    if (!entry.path.startsWith(prefix))
        return false;
    QStringView rest = QStringView(entry.path).mid(prefix.size());
    while (rest.startsWith(QLatin1Char('/')))
        rest = rest.mid(1);
    return !rest.isEmpty() && !rest.contains(QLatin1Char('/'));
}

QCoro::Task<bool> refused()
{
    co_return false;
}

QCoro::Task<RenameOutcome> renameRefused()
{
    co_return RenameOutcome::failed;
}

QCoro::Task<bool> succeeds(TargetPtr target, QString command)
{
    const AdbResult result = co_await target->client.shell(target->serial, command);
    co_return result.exitCode == 0;
}

QCoro::Task<QList<AndroidFsEntry>> listOn(TargetPtr target, QString path)
{
    if (!mayRead(target->root, path))
        co_return {};
    // Names holding a line feed are left out: the output is one entry per line, and such a name could forge
    // entries for other paths.
    const QString command = QStringLiteral("find -L ") + q(path) + QStringLiteral(" -maxdepth 1 -mindepth 1 ! -name ")
        + q(QStringLiteral("*\n*")) + QStringLiteral(" -exec stat -L -c ") + q(kStatFormat)
        + QStringLiteral(" {} + 2>/dev/null");
    const AdbResult result = co_await target->client.shell(target->serial, command);
    // Of the listed entries only the root's own can be the staging folder.
    const bool listsRoot = AndroidPath::sameEntry(lexical(path), lexical(target->root));
    QList<AndroidFsEntry> entries;
    for (auto& entry : AndroidFsEntry::parseStatOutput(result.stdout_)) {
        if (isChildOf(path, entry) && !entry.name().endsWith(AdbFs::kPartialSuffix)
            && !(listsRoot && AndroidPath::sameEntry(entry.name(), AdbFs::kStagingFolderName)))
            entries.append(std::move(entry));
    }
    sortListing(entries);
    co_return entries;
}

QCoro::Task<std::optional<AndroidFsEntry>> statOn(TargetPtr target, QString path)
{
    if (!mayRead(target->root, path))
        co_return std::nullopt;
    const QString command
        = QStringLiteral("stat -L -c ") + q(kStatFormat) + QLatin1Char(' ') + q(path) + QStringLiteral(" 2>/dev/null");
    const AdbResult result = co_await target->client.shell(target->serial, command);
    if (result.exitCode != 0)
        co_return std::nullopt;
    const QList<AndroidFsEntry> entries = AndroidFsEntry::parseStatOutput(result.stdout_);
    // stat names the path as it was given; any other first line is not this path's status.
    if (entries.isEmpty() || entries.first().path != path)
        co_return std::nullopt;
    co_return entries.first();
}

// The staging files of each phone (by serial) for this run: the folders uploads staged into, which the next file
// system of that phone sweeps, and the staging names of uploads still under way, which no sweep touches.
struct StagingBook {
    QSet<QString> folders;
    QSet<QString> active;
};

AdbFs::StagingJournal& stagingJournal()
{
    static AdbFs::StagingJournal journal;
    return journal;
}

QHash<QString, StagingBook>& stagingBooks()
{
    static QHash<QString, StagingBook> books;
    static bool loaded = false;
    if (!loaded && stagingJournal().load) {
        loaded = true;
        const QStringList pairs = stagingJournal().load();
        for (qsizetype i = 0; i + 1 < pairs.size(); i += 2)
            books[pairs[i]].folders.insert(pairs[i + 1]);
    }
    return books;
}

void saveStagingJournal()
{
    if (!stagingJournal().save)
        return;
    QStringList pairs;
    const QHash<QString, StagingBook>& books = stagingBooks();
    for (auto it = books.begin(); it != books.end(); ++it) {
        QStringList folders(it->folders.begin(), it->folders.end());
        folders.sort();
        for (const QString& folder : folders)
            pairs << it.key() << folder;
    }
    stagingJournal().save(pairs);
}

// Our staging name for an upload: hidden, short, random, recognisable by kStagingGlob, in the staging folder.
QString stagingPathIn(const QString& folder)
{
    return folder + QStringLiteral("/.") + secureRandomHex(AdbFs::kStagingRandomBytes) + AdbFs::kPartialSuffix;
}

// The staging name of one upload, registered while the upload runs.
class Staging {
public:
    explicit Staging(const TargetPtr& target)
        : _serial(target->serial)
    {
        const QString folder = stagingFolderOf(target->root);
        _path = stagingPathIn(folder);
        StagingBook& book = stagingBooks()[_serial];
        book.active.insert(_path);
        if (!book.folders.contains(folder)) {
            book.folders.insert(folder);
            saveStagingJournal(); // before the push: a run that ends mid-upload leaves the folder known
        }
    }
    ~Staging() { stagingBooks()[_serial].active.remove(_path); }
    Staging(const Staging&) = delete;
    Staging& operator=(const Staging&) = delete;
    const QString& path() const { return _path; }

private:
    QString _serial;
    QString _path;
};

// Moves a complete staging file over `path` (making its missing folders, as a push would), or removes it.
QCoro::Task<bool> commitStaged(TargetPtr target, QString staging, QString path, bool complete)
{
    if (complete) {
        // mv onto a folder would put the upload inside it, under the staging name, and still succeed.
        const QString rename = QStringLiteral("mkdir -p ") + q(AndroidPath::parentOf(path))
            + QStringLiteral(" && [ ! -d ") + q(path) + QStringLiteral(" ] && mv -f ") + q(staging) + QLatin1Char(' ')
            + q(path);
        const AdbResult moved = co_await target->client.shell(target->serial, rename);
        if (moved.exitCode == 0)
            co_return true;
        qCDebug(lcTaveloUsbPlatform).noquote() << "[usb] could not move" << staging << "into place:" << moved.stderr_;
    }
    co_await target->client.shell(target->serial, QStringLiteral("rm -f ") + q(staging));
    co_return false;
}

QCoro::Task<void> discardDropped(TargetPtr target, std::unique_ptr<Staging> staging)
{
    co_await commitStaged(target, staging->path(), QString(), false);
}

// A complete upload under its staging name, registered as under way until it is committed or discarded.
class StagedOnPhone final : public StagedUpload {
public:
    StagedOnPhone(TargetPtr target, QString path, std::unique_ptr<Staging> staging)
        : _target(std::move(target))
        , _path(std::move(path))
        , _staging(std::move(staging))
    {
    }
    QCoro::Task<bool> commit() override
    {
        if (!_staging)
            co_return false;
        const std::unique_ptr<Staging> staging = std::move(_staging);
        co_return co_await commitStaged(_target, staging->path(), _path, true);
    }
    QCoro::Task<void> discard() override
    {
        if (!_staging)
            co_return;
        const std::unique_ptr<Staging> staging = std::move(_staging);
        co_await commitStaged(_target, staging->path(), _path, false);
    }
    // Dropped undecided: the staging file goes all the same (not awaited: the removal needs nothing of this object).
    ~StagedOnPhone() override
    {
        if (_staging)
            (void)discardDropped(_target, std::move(_staging));
    }

private:
    TargetPtr _target;
    QString _path;
    std::unique_ptr<Staging> _staging; // none once decided
};

QCoro::Task<bool> writeFileOn(TargetPtr target, QString path, QString localFile)
{
    if (!mayChange(target->root, path))
        co_return false;
    const Staging staging(target);
    const AdbResult pushed = co_await target->client.pushFile(target->serial, localFile, staging.path());
    if (pushed.exitCode != 0)
        qCDebug(lcTaveloUsbPlatform).noquote() << "[usb] push to" << staging.path() << "failed:" << pushed.stderr_;
    co_return co_await commitStaged(target, staging.path(), path, pushed.exitCode == 0);
}

// The writing end of a pipe that a push reads from, fed from the event loop: write() waits while the pipe is full,
// and gives up once the reader is gone (the push ended).
class PipeFeeder : public QObject {
public:
    explicit PipeFeeder(int fd)
        : _fd(fd)
        , _notifier(fd, QSocketNotifier::Write)
    {
        _notifier.setEnabled(false);
        connect(&_notifier, &QSocketNotifier::activated, this, [this] { wake(); });
    }
    ~PipeFeeder() override { close(); }

    // True once every byte is in the pipe; false when the reader went away first.
    QCoro::Task<bool> write(QByteArray bytes)
    {
        qint64 done = 0;
        while (done < bytes.size()) {
            if (_readerGone || _fd < 0)
                co_return false;
            const ssize_t n = ::write(_fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
            if (n > 0) {
                done += n;
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && errno != EAGAIN)
                co_return false;
            _notifier.setEnabled(true);
            co_await Wait{this};
            _notifier.setEnabled(false);
        }
        co_return true;
    }
    // The reader's end came: a waiting write gives up.
    void readerGone()
    {
        _readerGone = true;
        wake();
    }
    // The end of the bytes: the reader sees it once it has read what waits.
    void close()
    {
        _notifier.setEnabled(false);
        if (_fd >= 0)
            ::close(std::exchange(_fd, -1));
    }

private:
    struct Wait {
        PipeFeeder* self;
        bool await_ready() const noexcept { return self->_readerGone; }
        void await_suspend(std::coroutine_handle<> waiter) noexcept { self->_waiter = waiter; }
        void await_resume() const noexcept { }
    };
    void wake()
    {
        if (auto waiter = std::exchange(_waiter, {}))
            QMetaObject::invokeMethod(
                this, [waiter] { waiter.resume(); }, Qt::QueuedConnection);
    }

    int _fd;
    QSocketNotifier _notifier;
    std::coroutine_handle<> _waiter;
    bool _readerGone = false;
};

struct PushRun {
    AdbResult result;
    bool done = false;
    QPointer<PipeFeeder> feeder;
};

QCoro::Task<void> pushInto(TargetPtr target, QString localPath, QString phonePath, std::shared_ptr<PushRun> run)
{
    run->result = co_await target->client.pushFile(target->serial, localPath, phonePath);
    run->done = true;
    if (run->feeder)
        run->feeder->readerGone();
}

// Opens the writing end of the pipe once the push waits on its reading end (a writer that opened earlier and closed
// before the push came would take the bytes with it); -1 when the push ended first or the pipe cannot be opened.
QCoro::Task<int> openWhenRead(QString pipePath, std::shared_ptr<PushRun> run)
{
    const QByteArray name = QFile::encodeName(pipePath);
    for (int pause = 1; !run->done; pause = std::min(pause * 2, kReaderPollMaxMs)) {
        const int fd = ::open(name.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0)
            co_return fd;
        if (errno != ENXIO && errno != EINTR)
            break;
        co_await QCoro::sleepFor(std::chrono::milliseconds(pause));
    }
    co_return -1;
}

// The bytes go to the phone as they come: the push reads a named pipe in a private folder that this side feeds from
// the source, so nothing is staged on this computer and at most a pipe's worth waits between the two.
QCoro::Task<std::unique_ptr<StagedUpload>> stageOn(
    TargetPtr target, QString path, std::unique_ptr<ByteChunkSource> source)
{
    if (!mayChange(target->root, path))
        co_return std::unique_ptr<StagedUpload>();
    QTemporaryDir pipeFolder(QDir::tempPath() + QStringLiteral("/tavelo_dav_XXXXXX"));
    if (!pipeFolder.isValid())
        throw lan::TransferException(
            QStringLiteral("could not make a folder for the upload's pipe: ") + pipeFolder.errorString());
    const QString pipePath = pipeFolder.filePath(QStringLiteral("payload"));
    if (::mkfifo(QFile::encodeName(pipePath).constData(), 0600) != 0)
        throw lan::TransferException(
            QStringLiteral("could not make the upload's pipe: ") + QString::fromLocal8Bit(std::strerror(errno)));

    auto staging = std::make_unique<Staging>(target);
    auto run = std::make_shared<PushRun>();
    QCoro::Task<void> push = pushInto(target, pipePath, staging->path(), run);
    const int fd = co_await openWhenRead(pipePath, run);
    bool complete = false;
    if (fd >= 0) {
        // A reader of our own, so that a push that ends early makes our writes wait (and give up), not raise SIGPIPE.
        const int guard = ::open(QFile::encodeName(pipePath).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ::fcntl(fd, F_SETPIPE_SZ, kPipeBytes); // a larger pipe when the system allows it
        PipeFeeder feeder(fd);
        run->feeder = &feeder;
        if (run->done)
            feeder.readerGone();
        try {
            complete = true;
            while (auto bytes = co_await source->next()) {
                if (!co_await feeder.write(std::move(*bytes))) {
                    complete = false;
                    break;
                }
            }
        } catch (const std::exception& e) {
            qCDebug(lcTaveloUsbPlatform).noquote() << "[usb] upload to" << path << "failed:" << e.what();
            complete = false;
        }
        feeder.close(); // the push reads the end
        co_await std::move(push);
        if (guard >= 0)
            ::close(guard);
    } else {
        qCDebug(lcTaveloUsbPlatform).noquote() << "[usb] the push to" << staging->path() << "never read its pipe";
        co_await std::move(push);
    }
    if (run->result.exitCode != 0)
        qCDebug(lcTaveloUsbPlatform).noquote()
            << "[usb] push to" << staging->path() << "failed:" << run->result.stderr_;
    if (!complete || run->result.exitCode != 0) {
        co_await commitStaged(target, staging->path(), path, false);
        co_return std::unique_ptr<StagedUpload>();
    }
    co_return std::unique_ptr<StagedUpload>(
        std::make_unique<StagedOnPhone>(std::move(target), std::move(path), std::move(staging)));
}

// One command of the phone's shell: the rename happens only when nothing is named `to` at that moment (mv -n, which
// never replaces), and counts only when the entry that was `from` is now `to` (same inode), not inside a folder that
// appeared under that name meanwhile. A `to` that is the entry itself (a name that differs only in letter case, on the
// phone's case-blind storage) is a rename of the entry, not a taken name: it goes through a hidden name of its own in
// the same folder and on to `to`, since mv onto a folder that is the entry itself would move it into itself, and back
// when that fails.
QCoro::Task<RenameOutcome> renameOn(TargetPtr target, QString from, QString to)
{
    const QString aside = AndroidPath::parentOf(from) + QStringLiteral("/.")
        + secureRandomHex(AdbFs::kStagingRandomBytes) + QStringLiteral(".tavelo-rename");
    const QString script = QStringLiteral("f=") + q(from) + QStringLiteral("; t=") + q(to) + QStringLiteral("; m=")
        + q(aside)
        + QStringLiteral("; i=$(stat -c %i \"$f\" 2>/dev/null) || { echo failed; exit 0; }; "
                         "if [ -e \"$t\" ] || [ -L \"$t\" ]; then "
                         "[ \"$(stat -c %i \"$t\" 2>/dev/null)\" = \"$i\" ] || { echo taken; exit 0; }; "
                         "mv -n \"$f\" \"$m\" 2>/dev/null; "
                         "[ \"$(stat -c %i \"$m\" 2>/dev/null)\" = \"$i\" ] || { echo failed; exit 0; }; "
                         "mv -n \"$m\" \"$t\" 2>/dev/null; "
                         "if [ \"$(stat -c %i \"$t\" 2>/dev/null)\" = \"$i\" ] && [ ! -e \"$m\" ]; then echo renamed; "
                         "else mv -n \"$m\" \"$f\" 2>/dev/null; echo taken; fi; exit 0; fi; "
                         "mv -n \"$f\" \"$t\" 2>/dev/null; "
                         "if [ \"$(stat -c %i \"$t\" 2>/dev/null)\" = \"$i\" ]; then echo renamed; "
                         "elif [ \"$(stat -c %i \"$f\" 2>/dev/null)\" = \"$i\" ]; then echo taken; "
                         "else echo failed; fi");
    const AdbResult result = co_await target->client.shell(target->serial, script);
    const QString word = result.stdout_.trimmed();
    if (word == QLatin1String("renamed"))
        co_return RenameOutcome::renamed;
    if (word == QLatin1String("taken"))
        co_return RenameOutcome::nameTaken;
    qCDebug(lcTaveloUsbPlatform).noquote() << "[usb] rename of" << from << "failed:" << word << result.stderr_;
    co_return RenameOutcome::failed;
}

QCoro::Task<int> sweepOn(TargetPtr target)
{
    const StagingBook book = stagingBooks().value(target->serial);
    QString command = QStringLiteral("find");
    for (const QString& folder : book.folders) {
        if (shellSafe(folder))
            command += QLatin1Char(' ') + q(folder);
    }
    if (command == QLatin1String("find"))
        co_return 0;
    command += QStringLiteral(" -maxdepth 1 -type f -name ") + q(AdbFs::stagingGlob());
    for (const QString& active : book.active)
        command += QStringLiteral(" ! -path ") + q(active);
    command += QStringLiteral(" -print -delete 2>/dev/null");
    const AdbResult result = co_await target->client.shell(target->serial, command);
    if (result.exitCode >= 0) {
        // Swept (a folder that is gone holds nothing to sweep either): these folders are clean unless an upload still
        // under way stages there.
        StagingBook& current = stagingBooks()[target->serial];
        for (const QString& folder : book.folders) {
            const bool busy = std::any_of(current.active.begin(), current.active.end(),
                [&](const QString& active) { return AndroidPath::parentOf(active) == folder; });
            if (!busy)
                current.folders.remove(folder);
        }
        saveStagingJournal();
    }
    int count = 0;
    for (const QStringView line : QStringView(result.stdout_).split(QLatin1Char('\n'))) {
        if (!line.trimmed().isEmpty())
            ++count;
    }
    co_return count;
}

// A pull's chunks wait in the native stream, whose budget holds the phone back; this stream hands them on as the
// consumer takes them, so it adds no buffer of its own.
class PulledFile final : public ByteChunkStream {
public:
    explicit PulledFile(std::unique_ptr<bridge::NativeByteStream> pull)
        : _pull(pull.release())
    {
        _pull->setParent(this); // destroying this stream closes the pull
        connect(_pull, &bridge::NativeByteStream::readyRead, this, &ByteChunkStream::readyRead);
        connect(_pull, &bridge::NativeByteStream::failed, this, &ByteChunkStream::fail);
        connect(_pull, &bridge::NativeByteStream::closed, this, &ByteChunkStream::finish);
    }
    bool hasChunk() const override { return _pull->hasChunk(); }
    qint64 bytesAvailable() const override { return _pull->bytesAvailable(); }
    QByteArray takeChunk() override { return _pull->takeChunk(); }

private:
    bridge::NativeByteStream* _pull;
};

} // namespace

AdbFs::AdbFs(AdbClient client, QString serial, QString root)
    : _target(std::make_shared<const Target>(Target{std::move(client), std::move(serial), std::move(root)}))
{
}

const QString& AdbFs::serial() const
{
    return _target->serial;
}

QString AdbFs::root() const
{
    return _target->root;
}

QCoro::Task<QList<AndroidFsEntry>> AdbFs::list(QString path)
{
    return listOn(_target, std::move(path));
}

QCoro::Task<std::optional<AndroidFsEntry>> AdbFs::stat(QString path)
{
    return statOn(_target, std::move(path));
}

QCoro::Task<QByteArray> AdbFs::readHead(QString path, qint64 bytes)
{
    return _target->client.readHead(_target->serial, std::move(path), static_cast<quint64>(std::max<qint64>(bytes, 0)));
}

std::unique_ptr<ByteChunkStream> AdbFs::read(const QString& path)
{
    return std::make_unique<PulledFile>(_target->client.readFile(_target->serial, path));
}

QCoro::Task<std::unique_ptr<StagedUpload>> AdbFs::stage(QString path, std::unique_ptr<ByteChunkSource> source)
{
    return stageOn(_target, std::move(path), std::move(source));
}

QString AdbFs::stagingFolder() const
{
    return stagingFolderOf(_target->root);
}

QCoro::Task<bool> AdbFs::remove(QString path, bool recursive)
{
    if (!mayChange(_target->root, path) || coversRoot(_target->root, path)) {
        qCWarning(lcTaveloUsbPlatform).noquote() << "[usb] refused to delete" << path;
        return refused();
    }
    return succeeds(_target,
        QStringLiteral("rm ") + (recursive ? QStringLiteral("-rf") : QStringLiteral("-f")) + QLatin1Char(' ')
            + q(path));
}

QCoro::Task<bool> AdbFs::move(QString from, QString to)
{
    if (!mayChange(_target->root, from) || !mayChange(_target->root, to) || coversRoot(_target->root, from)) {
        qCWarning(lcTaveloUsbPlatform).noquote() << "[usb] refused to move" << from;
        return refused();
    }
    return succeeds(_target, QStringLiteral("mv -f ") + q(from) + QLatin1Char(' ') + q(to));
}

QCoro::Task<RenameOutcome> AdbFs::rename(QString from, QString to)
{
    if (!mayChange(_target->root, from) || !mayChange(_target->root, to) || coversRoot(_target->root, from)
        || coversRoot(_target->root, to)) {
        qCWarning(lcTaveloUsbPlatform).noquote() << "[usb] refused to rename" << from;
        return renameRefused();
    }
    return renameOn(_target, std::move(from), std::move(to));
}

QCoro::Task<bool> AdbFs::copy(QString from, QString to)
{
    // A copy of the root would carry the staging folder along.
    if (!mayChange(_target->root, from) || !mayChange(_target->root, to))
        return refused();
    return succeeds(_target, QStringLiteral("cp -r ") + q(from) + QLatin1Char(' ') + q(to));
}

QCoro::Task<bool> AdbFs::makeDirectory(QString path)
{
    if (!mayChange(_target->root, path))
        return refused();
    return succeeds(_target, QStringLiteral("mkdir -p ") + q(path));
}

QCoro::Task<bool> AdbFs::writeFile(QString path, QString localFile)
{
    return writeFileOn(_target, std::move(path), std::move(localFile));
}

void AdbFs::setStagingJournal(StagingJournal journal)
{
    stagingJournal() = std::move(journal);
}

QString AdbFs::stagingGlob()
{
    return QStringLiteral(".") + QStringLiteral("[0-9a-f]").repeated(2 * kStagingRandomBytes) + kPartialSuffix;
}

QCoro::Task<int> AdbFs::sweepPartials()
{
    return sweepOn(_target);
}

} // namespace tavelo::usb
