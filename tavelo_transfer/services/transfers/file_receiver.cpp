#include "file_receiver.h"

#include "platform/fd_io.h"
#include "platform/partial_file.h"
#include "services/connections/socket_stream.h"
#include "services/connections/staged_file.h"
#include "services/connections/transfer_io_pool.h"
#include "services/security/protocol_security.h"
#include "services/transfers/active_transfers.h"
#include "services/transfers/incoming_offers.h"
#include "services/transfers/resume_store.h"
#include "services/transfers/resume_tracker.h"
#include "services/transfers/running_sha256.h"
#include "services/transfers/transfer_paths.h"
#include "tavelo_lan_transfers_log.h"

#include <qcoro/qcorofuture.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSslSocket>
#include <QTimer>
#include <QtConcurrent/QtConcurrentMap>
#include <QtConcurrent/QtConcurrentRun>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

namespace tavelo::lan {

namespace {

// Bytes a connection keeps while the partial files of a resume are hashed again; the sender then waits.
constexpr qint64 kMaxBytesWhilePreparing = 4 * 1024 * 1024;
// Bytes of one file in one write job from which they are hashed beside the write, on another thread of the pool.
constexpr qint64 kHashBesideWriteBytes = 256 * 1024;
// Received bytes waiting for the disk, past which the connection stops reading (the sender then waits), and what
// the connection keeps meanwhile.
constexpr qint64 kMaxBytesAwaitingWrite = 8 * 1024 * 1024;
constexpr qint64 kMaxBytesWhileWriting = 4 * 1024 * 1024;
// Whole files written side by side at most, each holding a descriptor until it is placed.
constexpr qsizetype kWholeFilesAtOnce = 64;

// The descriptor of a partial file or a folder, shared with the job that uses it: it is closed when the last holder
// lets go, so a receive that goes away never closes it under a running write.
struct HeldDescriptor {
    explicit HeldDescriptor(int descriptor)
        : fd(descriptor)
    {
    }
    HeldDescriptor(const HeldDescriptor&) = delete;
    HeldDescriptor& operator=(const HeldDescriptor&) = delete;
    ~HeldDescriptor() { ::close(fd); }
    const int fd;
};

// Received bytes of one file, in order, not yet written: each a part of a chunk as it came.
struct Piece {
    QByteArray chunk;
    qsizetype from = 0;
    qsizetype size = 0;
};

// What a write job wrote before it ended, and the error that ended it early.
struct Written {
    qint64 bytes = 0;
    int error = 0;
};

// Where a partial file went, and what the resume sidecar notes of it.
struct Promotion {
    std::optional<QString> placed;
    std::optional<PromotedFile> described;
};

QByteArray fsName(const QString& path)
{
    return QFile::encodeName(path);
}

// Received bytes of one file as the receive cut them, in order; `completes`: the file's last bytes are among them.
struct Segment {
    int index = 0;
    QList<Piece> pieces;
    qint64 bytes = 0;
    bool completes = false;
};

// A file that left its partial name (or failed to): the partial path it had, where it went, what resume notes.
struct Placed {
    int index = 0;
    QString partialPath;
    Promotion promotion;
};

// What one write job did, in order: bytes written, files placed, and what stopped it early.
struct BatchOutcome {
    qint64 written = 0;
    QList<Placed> placed;
    bool openedNext = false; // a file after the one the job started on was opened
    int writeError = 0;
    QString openError;
    int mismatchAt = -1;
    int unplacedAt = -1; // a file complete and matching that could not be given a name
};

// Writes pieces with as few calls as the system takes, hashing them beside the write on the pool when there are
// many bytes; the bytes written and the error that stopped it.
Written writePieces(int fd, const QList<Piece>& pieces, qint64 bytes, const std::shared_ptr<RunningSha256>& hash)
{
    QFuture<void> hashing;
    const auto hashAll = [hash, &pieces] {
        for (const Piece& piece : pieces)
            hash->update(piece.chunk.constData() + piece.from, piece.size);
    };
    const bool beside = hash && bytes >= kHashBesideWriteBytes;
    if (beside)
        hashing = QtConcurrent::run(&transferIoPool(), hashAll);
    else if (hash)
        hashAll();
    Written result;
    std::vector<iovec> parts;
    parts.reserve(size_t(pieces.size()));
    for (const Piece& piece : pieces)
        parts.push_back(iovec{const_cast<char*>(piece.chunk.constData() + piece.from), size_t(piece.size)});
    for (size_t at = 0; at < parts.size();) {
        const ssize_t n = ::writev(fd, parts.data() + at, int(std::min<size_t>(parts.size() - at, IOV_MAX)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            result.error = n < 0 ? errno : EIO;
            break;
        }
        result.bytes += n;
        for (size_t left = size_t(n); left > 0;) {
            iovec& part = parts[at];
            const size_t taken = std::min(left, part.iov_len);
            part.iov_base = static_cast<char*>(part.iov_base) + taken;
            part.iov_len -= taken;
            left -= taken;
            if (part.iov_len == 0)
                ++at;
        }
        while (at < parts.size() && parts[at].iov_len == 0)
            ++at;
    }
    if (beside)
        hashing.waitForFinished(); // the digest is read or handed on only after its bytes are in
    return result;
}

// Whether a file made without a name can be given one afterwards (through its descriptor's entry in /proc).
bool unnamedFilesWork()
{
    static const bool works = ::access("/proc/self/fd", X_OK) == 0;
    return works;
}

// A whole file written without a name in its checked folder, checked against its digest and dated there, then
// linked under its final name; until then nothing of it can be seen, and it goes with its descriptor when it is
// never linked. `fallback`: it could not be handled so (no such files here, or the folder could not be opened).
struct UnnamedFile {
    const Segment* segment = nullptr;
    QString target;
    std::shared_ptr<HeldDescriptor> folder;
    QString expectedDigest;
    std::optional<QDateTime> modified;
    std::shared_ptr<HeldDescriptor> file;
    struct stat facts { };
    int writeError = 0;
    bool mismatch = false;
    bool fallback = false;

    void writeAndCheck()
    {
        if (fallback)
            return;
        const int fd = ::openat(folder->fd, ".", O_WRONLY | O_TMPFILE | O_CLOEXEC, 0666);
        if (fd < 0) {
            fallback = true;
            return;
        }
        file = std::make_shared<HeldDescriptor>(fd);
        if (!expectedDigest.isEmpty()) {
            RunningSha256 hash;
            for (const Piece& piece : segment->pieces)
                hash.update(piece.chunk.constData() + piece.from, piece.size);
            if (!ProtocolSecurity::constantTimeEquals(hash.finishHex().toLatin1(), expectedDigest.toLatin1())) {
                mismatch = true;
                return;
            }
        }
        if (segment->bytes > 0) {
            const Written written = writePieces(fd, segment->pieces, segment->bytes, nullptr);
            if (written.error != 0) {
                writeError = written.error;
                return;
            }
        }
        if (modified) {
            timespec times[2];
            fileTimesOf(*modified, times);
            if (::futimens(fd, times) != 0) {
                const int error = errno;
                qCWarning(lcTaveloLanTransfers).noquote()
                    << QStringLiteral("[Transfer] could not date %1: %2").arg(target, systemErrorText(error));
            }
        }
        if (::fstat(fd, &facts) != 0)
            fallback = true;
    }

    // Gives the file its final name, or the first free numbered name beside it (within the folder's name limit),
    // never replacing a file; where it went, or nothing when it could not be linked.
    std::optional<QString> link() const
    {
        const QByteArray source = "/proc/self/fd/" + QByteArray::number(file->fd);
        const QFileInfo info(target);
        int error = 0;
        const std::optional<QString> taken = takeFreeName(
            info.fileName(), [this] { return fileNameLimitOf(folder->fd); },
            [&](const QString& name) {
                return ::linkat(AT_FDCWD, source.constData(), folder->fd, fsName(name).constData(), AT_SYMLINK_FOLLOW)
                        == 0
                    ? 0
                    : errno;
            },
            error);
        if (!taken)
            return std::nullopt;
        return info.path() + u'/' + *taken;
    }
};

// Where the writing of a receive stands: the file open for writing, its running digest and the folders already
// checked. The receive sets it up and hands it to one write job at a time, touching it only while no job runs.
struct WriteCursor {
    QString downloadDir;
    QList<FileEntry> entries;
    int index = 0; // the file being written (open or about to be); entries.size() once all are through
    std::shared_ptr<HeldDescriptor> file;
    std::shared_ptr<RunningSha256> hash;
    std::optional<QString> expectedDigest;
    QString partialPath;
    QString finalPath;
    QSet<QString> checkedFolders;
    bool lastComplete = false; // the last file is written and checked, still under its partial name

    int completedFiles() const { return lastComplete ? int(entries.size()) : index; }

    // The final path of entry `i` as named, before any check; its partial file is partialFileOf() of it.
    QString namedTarget(int i) const { return downloadDir + u'/' + sanitizeRelativePath(entries.at(i).relativePath); }

    // The final path of entry `i` once it passed the containment checks; empty when it would escape. A folder
    // that this receive made and checked is not walked again for each of its files: the partial file is opened
    // without following a link and the move never replaces one.
    QString checkedTarget(int i)
    {
        const QString target = namedTarget(i);
        if (!isPathWithin(downloadDir, target))
            return {};
        if (checkedFolders.contains(QFileInfo(target).path()))
            return target;
        if (!resolveWithin(downloadDir, target, false))
            return {};
        return target;
    }

    // The checked final path of entry `i`, its folder made and checked; the error text when that failed.
    std::optional<QString> prepareTarget(int i, QString& target)
    {
        if (checkedFolders.isEmpty() && !QDir().mkpath(downloadDir))
            return QStringLiteral("cannot create %1").arg(downloadDir);
        target = checkedTarget(i);
        if (target.isEmpty())
            return QStringLiteral("path escapes download directory");
        const QString parent = QFileInfo(target).path();
        if (!checkedFolders.contains(parent)) {
            if (!QDir().mkpath(parent))
                return QStringLiteral("cannot create %1").arg(parent);
            // Made now: it must still resolve inside the download folder.
            if (!resolveWithin(downloadDir, parent, true))
                return QStringLiteral("path escapes download directory");
            checkedFolders.insert(parent);
        }
        return std::nullopt;
    }

    // Opens the partial file of entry `i` (its path claimed by the caller) and makes it the one written; the error
    // text when that failed.
    std::optional<QString> open(int i, qint64 alreadyOnDisk)
    {
        QString target;
        if (std::optional<QString> error = prepareTarget(i, target))
            return error;
        const QString partial = partialFileOf(target);
        const QByteArray name = fsName(partial);
        int fd = -1;
        if (alreadyOnDisk >= 1) {
            fd = ::open(name.constData(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
            struct stat st { };
            if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != alreadyOnDisk)) {
                ::close(fd);
                return QStringLiteral("%1 changed since the last receive").arg(partial);
            }
        } else {
            // A partial left by an earlier receive that nobody writes now is replaced, never followed.
            constexpr int kCreate = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
            fd = ::open(name.constData(), kCreate, 0666);
            struct stat st { };
            if (fd < 0 && errno == EEXIST && ::lstat(name.constData(), &st) == 0 && !S_ISDIR(st.st_mode)) {
                ::unlink(name.constData());
                fd = ::open(name.constData(), kCreate, 0666);
            }
        }
        if (fd < 0) {
            const int error = errno;
            return QStringLiteral("cannot open %1: %2").arg(partial, systemErrorText(error));
        }
        file = std::make_shared<HeldDescriptor>(fd);
        index = i;
        partialPath = partial;
        finalPath = target;
        return std::nullopt;
    }

    void startHashing()
    {
        const FileEntry& entry = entries.at(index);
        hash.reset();
        expectedDigest.reset();
        if (!entry.sha256.isEmpty()) {
            hash = std::make_shared<RunningSha256>();
            expectedDigest = entry.sha256;
        }
    }

    bool finishDigest()
    {
        if (!hash || !expectedDigest)
            return true;
        const QString digest = hash->finishHex();
        hash.reset();
        return ProtocolSecurity::constantTimeEquals(digest.toLatin1(), expectedDigest->toLatin1());
    }

    // Closes the open file and moves it from its partial name to its final one, dated; notes where it went.
    Placed promote(qint64 nowMs, const ResumeStore* describeIn)
    {
        file.reset();
        Placed out{.index = index, .partialPath = partialPath, .promotion = {}};
        out.promotion.placed = promotePartial(partialPath, finalPath, entries.at(index).sensibleModified(nowMs));
        if (out.promotion.placed && describeIn)
            out.promotion.described = describeIn->describePromoted(*out.promotion.placed);
        return out;
    }

    // Writes the segments in order on the calling thread: each file is opened as its first segment comes,
    // checked against its digest once complete and placed under its final name, except the last one, which
    // stays closed under its partial name until the connection has ended. Stops at the first failure.
    BatchOutcome write(const QList<Segment>& segments, qint64 nowMs, const ResumeStore* describeIn)
    {
        BatchOutcome out;
        for (qsizetype at = 0; at < segments.size();) {
            qsizetype end = at;
            while (end < segments.size() && end - at < kWholeFilesAtOnce && isWholeFile(segments.at(end)))
                ++end;
            if (end - at >= 2) {
                if (!placeWholeFiles(segments, at, end, nowMs, describeIn, out))
                    return out;
                at = end;
                continue;
            }
            if (!writeSegment(segments.at(at), nowMs, describeIn, out))
                return out;
            ++at;
        }
        return out;
    }

    // Writes one segment to the file it belongs to (opening it under its partial name first); once the file is
    // complete, checks it and places it, except the last file. False when the job has to stop.
    bool writeSegment(const Segment& segment, qint64 nowMs, const ResumeStore* describeIn, BatchOutcome& out)
    {
        if (!file) {
            if (auto error = open(segment.index, 0)) {
                out.openError = *error;
                return false;
            }
            startHashing();
            out.openedNext = true;
        }
        if (segment.bytes > 0) {
            const Written written = writePieces(file->fd, segment.pieces, segment.bytes, hash);
            out.written += written.bytes;
            if (written.error != 0) {
                out.writeError = written.error;
                return false;
            }
        }
        if (!segment.completes)
            return true;
        if (!finishDigest()) {
            out.mismatchAt = index;
            return false;
        }
        if (index + 1 >= entries.size()) {
            file.reset();
            lastComplete = true;
            return true;
        }
        out.placed.append(promote(nowMs, describeIn));
        if (!out.placed.last().promotion.placed) {
            out.unplacedAt = index;
            return false;
        }
        index += 1;
        return true;
    }

    // A file whose bytes all came in this job and that nothing has opened yet: it can be written, checked and
    // dated without a name, and then be given its final one. The last file keeps its partial name until the
    // connection has ended.
    bool isWholeFile(const Segment& segment) const
    {
        return segment.completes && !(file && index == segment.index) && segment.index + 1 < entries.size()
            && segment.bytes == entries.at(segment.index).size && unnamedFilesWork();
    }

    // Whole files side by side on the pool: each written to a file without a name in its folder, checked against
    // its digest and dated there; then given their final names one after the other, in order, so that a failure
    // leaves exactly the files before it placed. A file that could not be handled so takes the partial-name way.
    bool placeWholeFiles(const QList<Segment>& segments, qsizetype from, qsizetype to, qint64 nowMs,
        const ResumeStore* describeIn, BatchOutcome& out)
    {
        QList<UnnamedFile> files;
        files.reserve(to - from);
        QString openError;
        for (qsizetype k = from; k < to; ++k) {
            const Segment& segment = segments.at(k);
            UnnamedFile f{.segment = &segment, .target = {}, .folder = {}};
            if (std::optional<QString> error = prepareTarget(segment.index, f.target)) {
                openError = *error; // the files before it are still placed
                break;
            }
            f.folder = folderOf(QFileInfo(f.target).path());
            if (!f.folder)
                f.fallback = true;
            f.expectedDigest = entries.at(segment.index).sha256;
            f.modified = entries.at(segment.index).sensibleModified(nowMs);
            files.append(std::move(f));
        }
        QtConcurrent::blockingMap(&transferIoPool(), files, &UnnamedFile::writeAndCheck);
        for (UnnamedFile& f : files) {
            const int i = f.segment->index;
            index = i;
            partialPath = partialFileOf(namedTarget(i));
            finalPath = f.target;
            if (f.writeError != 0) {
                out.writeError = f.writeError;
                return false;
            }
            if (f.mismatch) {
                out.mismatchAt = i;
                return false;
            }
            std::optional<QString> placed = f.fallback ? std::nullopt : f.link();
            if (!placed) {
                // Written again under the partial name, as any other file.
                if (!writeSegment(*f.segment, nowMs, describeIn, out))
                    return false;
                continue;
            }
            out.written += f.segment->bytes;
            Placed done{.index = i, .partialPath = partialPath, .promotion = {}};
            done.promotion.placed = placed;
            if (describeIn)
                done.promotion.described = PromotedFile{placed->mid(downloadDir.size() + 1), qint64(f.facts.st_size),
                    qint64(f.facts.st_mtim.tv_sec) * 1'000'000'000 + qint64(f.facts.st_mtim.tv_nsec)};
            out.placed.append(std::move(done));
            index = i + 1;
        }
        file.reset();
        hash.reset();
        if (!openError.isEmpty()) {
            out.openError = openError;
            return false;
        }
        return true;
    }

    // The open folder `path` (already checked), kept while the files go into it; nothing when it cannot be opened.
    std::shared_ptr<HeldDescriptor> folderOf(const QString& path)
    {
        if (!folder || folderPath != path) {
            folder.reset();
            const int fd = ::open(fsName(path).constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (fd < 0)
                return nullptr;
            folder = std::make_shared<HeldDescriptor>(fd);
            folderPath = path;
        }
        return folder;
    }

    std::shared_ptr<HeldDescriptor> folder;
    QString folderPath;
};

} // namespace

// One accepted receive, from the moment its bytes may flow to its end.
class ReceiveSession final : public QObject {
public:
    ReceiveSession(
        FileReceiver& owner, PeerConnection* connection, AcceptedOffer offer, std::chrono::milliseconds idleTimeout)
        : QObject(&owner)
        , _owner(owner)
        , _clock(owner._clock)
        , _table(owner._table)
        , _connection(connection)
        , _offer(std::move(offer))
        , _store(_offer.downloadDir)
        , _cursor(std::make_shared<WriteCursor>())
    {
        _cursor->downloadDir = _offer.downloadDir;
        _cursor->entries = _offer.entries;
        _idleTimer.setSingleShot(true);
        _idleTimer.setInterval(idleTimeout);
        connect(&_idleTimer, &QTimer::timeout, this, [this] { _requestEnd(EndKind::idle); });
    }

    ~ReceiveSession() override
    {
        _closeFile();
        for (const QString& p : std::as_const(_claimed))
            _owner._releasePartial(p);
    }

    const QString& transferId() const { return _offer.transferId; }
    PeerConnection* connection() const { return _connection; }
    bool isSetUp() const { return _setUp; }

    // Bytes that arrive before the set-up are kept for it. Later ones wait in order for the disk; while too many
    // wait, the connection stops reading.
    void onData(const QByteArray& chunk)
    {
        if (!_setUp) {
            _early.append(chunk);
            return;
        }
        if (_ended || chunk.isEmpty())
            return;
        _idleTimer.start();
        _inbox.append(chunk);
        _inboxBytes += chunk.size();
        if (_inboxBytes >= kMaxBytesAwaitingWrite && _connection && !_connection->readingPaused())
            _connection->pauseReading(kMaxBytesWhileWriting);
        _kick();
    }

    // Registers the transfer and opens the first file; false when that failed (the transfer has then ended).
    bool setUp(const ResumePrep& prep)
    {
        _setUp = true;
        _table.openProgress(_offer.transferId);
        _startedAt = _clock.now().toLocalTime();
        _table.registerActive(TransferStatus{.transferId = _offer.transferId,
            .senderId = _offer.senderId,
            .senderName = _offer.senderName,
            .direction = TransferDirection::receive,
            .files = _offer.entries,
            .totalSize = _offer.totalSize,
            .state = TransferState::inProgress,
            .progress = 0,
            .speed = 0,
            .eta = std::chrono::seconds(0),
            .startedAt = _startedAt,
            .preparing = false});
        if (_offer.resumeKey)
            _tracker = std::make_unique<ResumeTracker>(
                _store, *_offer.resumeKey, ResumeStore::filesFor(_offer.entries), _clock, prep.promoted, this);
        _position = prep.position(_offer.entries);
        _base = _position;
        _elapsed.start();
        _cursor->index = prep.completedFiles;
        _cutIndex = prep.completedFiles;
        _idleTimer.start();

        if (_cutIndex < _offer.entries.size()) {
            if (!_openFileAt(_cutIndex, prep.offsetInFile)) {
                // The accept has not gone out yet: the sender hears why instead of a bare close.
                if (QSslSocket* socket = _connection ? _connection->socket() : nullptr) {
                    writeMessageLine(socket,
                        Json{{"type", "transfer_decline"}, {"magic", std::string(kProtocolMagic)},
                            {"reason", IncomingOffers::kFolderNotWritable.toStdString()}});
                    socket->flush();
                }
                Q_EMIT _owner.receiveRefused(_offer.senderName, _openError);
                _endFailed(); // at once: nothing will arrive on a closed connection
                return false;
            }
            _cutExpected = _offer.entries.at(_cutIndex).size - prep.offsetInFile;
            if (prep.hashState && prep.expectedSha256) {
                _cursor->hash = prep.hashState;
                _cursor->expectedDigest = prep.expectedSha256;
            } else {
                _cursor->startHashing();
            }
            if (prep.completedFiles > 0 || prep.offsetInFile > 0)
                qCInfo(lcTaveloLanTransfers).noquote()
                    << QStringLiteral("[Transfer] receive %1: resuming at %2/%3 bytes (file %4/%5)")
                           .arg(_offer.transferId)
                           .arg(_position)
                           .arg(_offer.totalSize)
                           .arg(_cutIndex + 1)
                           .arg(_offer.entries.size());
        }
        const QByteArray early = std::exchange(_early, {});
        if (!early.isEmpty())
            onData(early);
        return true;
    }

    // The connection ended ("closed by the peer"): handled once the bytes before it are written.
    void onEnded() { _requestEnd(EndKind::closed); }

    // The connection reported an error: handled once the bytes before it are written.
    void onError(const QString& error) { _requestEnd(EndKind::error, error); }

private:
    enum class EndKind { closed, error, idle };
    struct EndRequest {
        EndKind kind;
        QString error;
    };

    void _requestEnd(EndKind kind, const QString& error = {})
    {
        if (_ended || _endRequest)
            return;
        _endRequest = EndRequest{kind, error};
        _kick();
    }

    // Received bytes and the end of the receive are handled by one task at a time, in the order they came.
    void _kick()
    {
        if (_pumping || _ended)
            return;
        _pump(); // runs up to its first wait; it watches this session itself
    }

    QCoro::Task<void> _pump()
    {
        QPointer<ReceiveSession> self(this);
        _pumping = true;
        while (!_ended && (!_inbox.isEmpty() || _endRequest)) {
            if (!_inbox.isEmpty()) {
                QList<QByteArray> batch = std::exchange(_inbox, {});
                _inboxBytes = 0;
                co_await _consume(std::move(batch));
                if (!self)
                    co_return;
                if (!_ended && _connection && _connection->readingPaused())
                    _connection->resumeReading(); // what waited in the connection joins the inbox
                continue;
            }
            const EndRequest end = *std::exchange(_endRequest, std::nullopt);
            co_await _end(end);
            if (!self)
                co_return;
        }
        _pumping = false;
    }

    QCoro::Task<void> _end(EndRequest request)
    {
        switch (request.kind) {
        case EndKind::closed:
            co_await _onEnded();
            break;
        case EndKind::error:
            _onError(request.error);
            break;
        case EndKind::idle:
            _onIdle();
            break;
        }
    }

    QCoro::Task<void> _onEnded()
    {
        if (_ended)
            co_return;
        _ended = true;
        _idleTimer.stop();
        _dropConnection();
        if (_failed) {
            _closeFile();
            _finishFailed();
            co_return;
        }
        if (_position >= _offer.totalSize && _table.isActive(_offer.transferId)) {
            QPointer<ReceiveSession> self(this);
            const bool placed = co_await _completeRemaining();
            if (!self || !placed)
                co_return;
            _finishCompleted();
            co_return;
        }
        _closeFile();
        if (_position < _offer.totalSize)
            qCWarning(lcTaveloLanTransfers).noquote()
                << QStringLiteral("[Transfer] receive %1 failed: the sender closed at %2/%3 bytes")
                       .arg(_offer.transferId)
                       .arg(_position)
                       .arg(_offer.totalSize);
        _keepOrDropPartial();
        _finishFailed();
    }

    void _onError(const QString& error)
    {
        if (_ended)
            return;
        _ended = true;
        _idleTimer.stop();
        _dropConnection();
        qCWarning(lcTaveloLanTransfers).noquote() << QStringLiteral("[Transfer] receive %1 failed at %2/%3 bytes: %4")
                                                         .arg(_offer.transferId)
                                                         .arg(_position)
                                                         .arg(_offer.totalSize)
                                                         .arg(error);
        _closeFile();
        _keepOrDropPartial();
        _finishFailed();
    }

    // Cuts the received bytes by the declared sizes and hands them to one write job on the pool, which writes,
    // checks and places the files in order; a file is verified and placed only once all its bytes are written. A
    // failed write ends the receive as a connection error would.
    QCoro::Task<void> _consume(QList<QByteArray> batch)
    {
        QPointer<ReceiveSession> self(this);
        if (_ended || _failed)
            co_return;
        if (!_table.isActive(_offer.transferId)) {
            // Cancelled: what was written stays for a resume, as after an early close.
            _closeAndEnd();
            co_return;
        }
        if (_cursor->lastComplete || !_cursor->file)
            co_return;
        QList<Segment> segments{Segment{.index = _cutIndex, .pieces = {}, .bytes = 0, .completes = false}};
        std::optional<QString> claimFailure;
        for (const QByteArray& chunk : std::as_const(batch)) {
            qsizetype from = 0;
            while (!claimFailure && _cutIndex < _offer.entries.size()) {
                const qint64 n = std::min<qint64>(_cutExpected, chunk.size() - from);
                if (n > 0) {
                    segments.last().pieces.append(Piece{chunk, from, qsizetype(n)});
                    segments.last().bytes += n;
                    from += n;
                    _cutExpected -= n;
                }
                if (_cutExpected > 0)
                    break; // the chunk is used up
                segments.last().completes = true;
                if (++_cutIndex >= _offer.entries.size())
                    break;
                // The next file is opened as soon as this one is placed, even when no byte of it came yet: an
                // empty one completes at once.
                const QString partial = partialFileOf(_cursor->namedTarget(_cutIndex));
                if (!_claim(partial)) {
                    claimFailure = QStringLiteral("%1 is being received by another transfer").arg(partial);
                    break;
                }
                _cutExpected = _offer.entries.at(_cutIndex).size;
                segments.append(Segment{.index = _cutIndex, .pieces = {}, .bytes = 0, .completes = false});
            }
            if (_cutIndex >= _offer.entries.size() && chunk.size() > from) {
                qCWarning(lcTaveloLanTransfers).noquote()
                    << QStringLiteral("[Transfer] receive %1: peer sent more than the declared %2 bytes: "
                                      "dropping %3 excess byte(s)")
                           .arg(_offer.transferId)
                           .arg(_offer.totalSize)
                           .arg(chunk.size() - from);
                break;
            }
            if (claimFailure)
                break;
        }

        auto job = [cursor = _cursor, segments = std::move(segments), nowMs = _clock.nowMs(),
                       store = _tracker ? std::optional<ResumeStore>(_store) : std::nullopt] {
            return cursor->write(segments, nowMs, store ? &*store : nullptr);
        };
        _writing = true;
        QFuture<BatchOutcome> writing = QtConcurrent::run(&transferIoPool(), std::move(job));
        const BatchOutcome done = co_await writing;
        if (!self)
            co_return;
        _writing = false;
        _idleTimer.start(); // the disk took them: the receive moves on
        _position += done.written;
        _table.noteMoved(_offer.transferId, _position - _base);
        for (const Placed& placed : done.placed) {
            if (!placed.promotion.placed)
                continue; // still under its partial name: dealt with below
            _unclaim(placed.partialPath);
            _lastPromoted = placed.promotion.placed;
            if (_tracker && placed.promotion.described)
                _tracker->notePromoted(placed.index, *placed.promotion.described);
        }
        if (_tracker && done.openedNext)
            _tracker->save(_cursor->index, 0);
        if (done.writeError != 0) {
            // A full disk ends the receive as a connection error would, also when the peer's close came first.
            _failed = true;
            if (!_ended)
                _endRequest = EndRequest{EndKind::error, systemErrorText(done.writeError)};
            co_return;
        }
        if (done.mismatchAt >= 0) {
            _onMismatch(done.mismatchAt);
            co_return;
        }
        if (done.unplacedAt >= 0) {
            _onUnplaced(done.unplacedAt);
            _closeAndEnd();
            co_return;
        }
        if (!done.openError.isEmpty() || claimFailure) {
            _failOpen(done.openError.isEmpty() ? *claimFailure : done.openError);
            _closeAndEnd();
            co_return;
        }
        _reportProgress();
    }

    void _reportProgress()
    {
        const ProgressFigures f
            = ProgressFigures::compute(_position, _position - _base, _offer.totalSize, _elapsed.elapsed());
        const qsizetype shown = std::min<qsizetype>(_cursor->completedFiles(), _offer.entries.size() - 1);
        _table.addProgress(_offer.transferId,
            TransferProgress{.currentFile = shown >= 0 ? _offer.entries.at(shown).fileName() : QString(),
                .progress = f.progress,
                .speed = f.speed,
                .eta = f.eta,
                .state = TransferState::inProgress,
                .totalSize = _offer.totalSize,
                .preparing = false});
        _table.updateActiveProgress(_offer.transferId, f.eta, f.speed, f.progress);
    }

    // Claims the partial file of entry `index` and opens it for writing; false when that failed (logged).
    bool _openFileAt(int index, qint64 alreadyOnDisk)
    {
        const QString partial = partialFileOf(_cursor->namedTarget(index));
        if (!_claim(partial))
            return _failOpen(QStringLiteral("%1 is being received by another transfer").arg(partial));
        if (const std::optional<QString> error = _cursor->open(index, alreadyOnDisk))
            return _failOpen(*error);
        return true;
    }

    bool _claim(const QString& partial)
    {
        if (!_owner._claimPartial(partial))
            return false;
        _claimed.insert(partial);
        return true;
    }

    void _unclaim(const QString& partial)
    {
        _owner._releasePartial(partial);
        _claimed.remove(partial);
    }

    bool _failOpen(const QString& error)
    {
        qCWarning(lcTaveloLanTransfers).noquote()
            << QStringLiteral("[Transfer] receive %1 failed: %2").arg(_offer.transferId, error);
        _failed = true;
        _openError = error;
        return false;
    }

    // Lets go of the open partial file, unless a write job holds the cursor: the job's end closes it then.
    void _closeFile()
    {
        if (!_writing)
            _cursor->file.reset();
    }

    // Places the open file, whose bytes are all written, on the pool (where it is also closed and dated); false when
    // it could not be placed (the receive is then failing) or the receive went away.
    QCoro::Task<bool> _promote()
    {
        QPointer<ReceiveSession> self(this);
        auto job = [cursor = _cursor, nowMs = _clock.nowMs(),
                       store = _tracker ? std::optional<ResumeStore>(_store) : std::nullopt] {
            return cursor->promote(nowMs, store ? &*store : nullptr);
        };
        _writing = true;
        QFuture<Placed> placing = QtConcurrent::run(&transferIoPool(), std::move(job));
        const Placed placed = co_await placing;
        if (!self)
            co_return false;
        _writing = false;
        if (!placed.promotion.placed) {
            _onUnplaced(placed.index);
            co_return false;
        }
        _unclaim(placed.partialPath);
        _lastPromoted = placed.promotion.placed;
        if (_tracker && placed.promotion.described)
            _tracker->notePromoted(placed.index, *placed.promotion.described);
        co_return true;
    }

    void _onMismatch(int index)
    {
        _dropFailedFile(index, QStringLiteral("does not match its SHA-256"));
        if (_tracker)
            _tracker->clear();
        _closeAndEnd();
    }

    // A file whose bytes all came and match could not be given its name or a numbered one: the receive fails as a
    // failed write fails it. Its partial file goes, since a resume would count a whole partial file as placed; with
    // a resume key the sidecar keeps the files placed before it, so that sending again starts from this one (and
    // goes when there are none).
    void _onUnplaced(int index)
    {
        _dropFailedFile(index, QStringLiteral("could not be placed under its name or a numbered one"));
        if (_tracker && index > 0) {
            _tracker->save(index, 0);
            _tracker->keepOrDiscard();
        } else if (_tracker) {
            _tracker->clear();
        }
    }

    // Fails the receive for file `index` (counted from 0), saying why, and deletes its partial file.
    void _dropFailedFile(int index, const QString& why)
    {
        qCWarning(lcTaveloLanTransfers).noquote() << QStringLiteral("[Transfer] receive %1 failed: file %2 of %3 %4")
                                                         .arg(_offer.transferId)
                                                         .arg(index + 1)
                                                         .arg(_offer.entries.size())
                                                         .arg(why);
        _failed = true;
        _closeFile();
        _deletePartial();
    }

    void _deletePartial()
    {
        const QString partial = _cursor->partialPath;
        if (partial.isEmpty() || !_claimed.contains(partial))
            return;
        QFile::remove(partial);
        _unclaim(partial);
    }

    // After all declared bytes: verifies and places the open file, then the empty files no chunk reached. False when
    // one of them failed (the receive has then ended) or the receive went away.
    QCoro::Task<bool> _completeRemaining()
    {
        QPointer<ReceiveSession> self(this);
        const int count = int(_offer.entries.size());
        if (_cursor->lastComplete) {
            const bool placed = co_await _promote();
            if (!self)
                co_return false;
            if (!placed)
                _finishFailed();
            co_return placed;
        }
        for (int i = _cursor->index; i < count; ++i) {
            if (i > _cursor->index || !_cursor->file) {
                if (!_openFileAt(i, 0)) {
                    _finishFailed();
                    co_return false;
                }
                _cursor->startHashing();
            }
            if (!_cursor->finishDigest())
                co_return _lastFileMismatch();
            const bool placed = co_await _promote();
            if (!self)
                co_return false;
            if (!placed) {
                _finishFailed();
                co_return false;
            }
        }
        _cursor->index = count;
        co_return true;
    }

    bool _lastFileMismatch()
    {
        _closeFile();
        qCWarning(lcTaveloLanTransfers).noquote()
            << QStringLiteral("[Transfer] receive %1 failed: the last file does not match its SHA-256")
                   .arg(_offer.transferId);
        _deletePartial();
        if (_tracker)
            _tracker->clear();
        _finishFailed();
        return false;
    }

    void _finishCompleted()
    {
        if (_tracker)
            _tracker->clear();
        const QString lastName = _offer.entries.isEmpty() ? QString() : _offer.entries.last().fileName();
        const bool wasActive = _table.completeTransfer(_offer.transferId,
            TransferProgress{.currentFile = lastName,
                .progress = 1,
                .speed = 0,
                .eta = std::chrono::seconds(0),
                .state = TransferState::completed,
                .totalSize = _offer.totalSize,
                .preparing = false});
        if (wasActive) {
            QString savedPath = _offer.downloadDir;
            if (_offer.entries.size() == 1)
                savedPath = _lastPromoted.value_or(
                    _offer.downloadDir + u'/' + sanitizeRelativePath(_offer.entries.first().relativePath));
            _owner._ports.recordHistory(FinishedTransfer{.deviceId = _offer.senderId,
                .deviceName = _offer.senderName,
                .direction = TransferDirection::receive,
                .files = _offer.entries,
                .startedAt = _startedAt,
                .state = TransferState::completed,
                .totalBytes = _offer.totalSize,
                .id = _offer.transferId,
                .savedPath = savedPath,
                .sourcePaths = std::nullopt});
        }
        _release();
    }

    void _finishFailed()
    {
        _ended = true;
        _idleTimer.stop();
        _table.endTransfer(_offer.transferId, TransferState::failed); // nothing when it already ended
        _release();
    }

    // With a resume key the partial file stays and the sidecar records how far the receive got; without one
    // the partial file of the file being written goes.
    void _keepOrDropPartial()
    {
        if (_tracker) {
            const int completed = _cursor->completedFiles();
            qint64 before = 0;
            for (int i = 0; i < completed && i < _offer.entries.size(); ++i)
                before += _offer.entries.at(i).size;
            _tracker->save(completed, _position - before);
            _tracker->keepOrDiscard(); // runs on by itself
            return;
        }
        _deletePartial();
    }

    void _onIdle()
    {
        if (_ended)
            return;
        _ended = true;
        qCWarning(lcTaveloLanTransfers).noquote()
            << QStringLiteral("[Transfer] receive %1 failed: nothing for %2 s at %3/%4 bytes")
                   .arg(_offer.transferId)
                   .arg(_idleTimer.interval() / 1000)
                   .arg(_position)
                   .arg(_offer.totalSize);
        _closeFile();
        _keepOrDropPartial();
        _dropConnection();
        _finishFailed();
    }

    // Closes the connection ourselves; its end is handled as if the peer had closed it.
    void _closeAndEnd()
    {
        _dropConnection();
        _requestEnd(EndKind::closed);
    }

    void _endFailed()
    {
        _ended = true;
        _closeFile();
        _dropConnection();
        _finishFailed();
    }

    void _dropConnection()
    {
        if (_connection && !_connection->dropped)
            _owner._ports.dropConnection(_connection);
    }

    void _release()
    {
        if (_released)
            return;
        _released = true;
        _closeFile();
        for (const QString& p : std::as_const(_claimed))
            _owner._releasePartial(p);
        _claimed.clear();
        _owner._forget(this);
        deleteLater();
    }

    FileReceiver& _owner;
    const Clock& _clock;
    ActiveTransfers& _table;
    QPointer<PeerConnection> _connection;
    const AcceptedOffer _offer;
    const ResumeStore _store;
    std::unique_ptr<ResumeTracker> _tracker;

    bool _setUp = false;
    bool _ended = false;
    bool _released = false;
    bool _failed = false;
    QString _openError; // why the last file could not be opened
    QByteArray _early;
    qint64 _position = 0;
    qint64 _base = 0;
    QElapsedTimer _elapsed;
    QDateTime _startedAt;
    const std::shared_ptr<WriteCursor> _cursor;
    bool _writing = false; // a job on the pool has the cursor
    int _cutIndex = 0; // the file the next received byte belongs to
    qint64 _cutExpected = 0; // bytes of it still to come
    QList<QByteArray> _inbox; // received, not yet cut
    qint64 _inboxBytes = 0;
    bool _pumping = false;
    std::optional<EndRequest> _endRequest;
    std::optional<QString> _lastPromoted;
    QSet<QString> _claimed;
    QTimer _idleTimer;
};

FileReceiver::FileReceiver(ActiveTransfers& table, Ports ports, const Clock& clock, QObject* parent)
    : QObject(parent)
    , _table(table)
    , _ports(std::move(ports))
    , _clock(clock)
{
}

FileReceiver::~FileReceiver()
{
    // Sessions are children; they release their partial files into this table as they go.
    qDeleteAll(findChildren<ReceiveSession*>(Qt::FindDirectChildrenOnly));
}

bool FileReceiver::_claimPartial(const QString& path)
{
    if (_partialsInUse.contains(path))
        return false;
    _partialsInUse.insert(path);
    return true;
}

void FileReceiver::_forget(ReceiveSession* session)
{
    const bool hadSessions = !_sessions.isEmpty();
    for (auto it = _sessions.begin(); it != _sessions.end();) {
        if (it.value() == session)
            it = _sessions.erase(it);
        else
            ++it;
    }
    if (hadSessions && _sessions.isEmpty())
        Q_EMIT becameIdle();
}

void FileReceiver::interruptAll(const QString& reason)
{
    const QList<ReceiveSession*> sessions = _sessions.values();
    for (ReceiveSession* session : sessions)
        if (_sessions.key(session) && session->isSetUp())
            session->onError(reason);
}

QCoro::Task<std::optional<qint64>> FileReceiver::redirectToReceive(
    QPointer<PeerConnection> connection, AcceptedOffer offer)
{
    if (!connection || connection->dropped)
        co_return std::nullopt;
    // The folder as the system names it, so that the paths recorded for resume stay inside it.
    QDir().mkpath(offer.downloadDir);
    const QString real = QFileInfo(offer.downloadDir).canonicalFilePath();
    if (!real.isEmpty())
        offer.downloadDir = real;
    const QList<FileEntry> entries = offer.entries;
    const qint64 offset = offer.offset;
    const QString downloadDir = offer.downloadDir;

    auto* session = new ReceiveSession(*this, connection, std::move(offer), _idleTimeout);
    _sessions.insert(connection.data(), session);
    QPointer<ReceiveSession> alive(session);
    connection->takeOverForRawBytes([alive](const QByteArray& chunk) {
        if (alive)
            alive->onData(chunk);
    });

    ResumePrep prep;
    if (offset > 0) {
        // The partial files are hashed again first: what the sender sends meanwhile waits in the connection.
        connection->pauseReading(kMaxBytesWhilePreparing);
        try {
            QCoro::Task<ResumePrep> preparing = ResumeStore(downloadDir).prepare(entries, offset);
            prep = co_await std::move(preparing);
        } catch (const std::exception& e) {
            qCWarning(lcTaveloLanTransfers).noquote() << "[Transfer] resume preparation failed:" << e.what();
            prep = ResumePrep{};
        }
        if (!alive)
            co_return std::nullopt;
        if (!connection || connection->dropped) {
            _forget(alive);
            alive->deleteLater();
            co_return std::nullopt;
        }
    }
    if (!alive->setUp(prep))
        co_return std::nullopt;
    if (connection)
        connection->resumeReading();
    co_return prep.position(entries);
}

void FileReceiver::connectionClosed(PeerConnection* connection, const QString& reason)
{
    ReceiveSession* session = _sessions.value(connection);
    if (!session || !session->isSetUp())
        return;
    // Bytes that arrived with the end of the stream come first.
    if (QSslSocket* socket = connection->socket(); socket && socket->bytesAvailable() > 0)
        session->onData(socket->readAll());
    static const QString kErrorPrefix = QStringLiteral("error: ");
    if (reason.startsWith(kErrorPrefix))
        session->onError(reason.mid(kErrorPrefix.size()));
    else
        session->onEnded();
}

} // namespace tavelo::lan
