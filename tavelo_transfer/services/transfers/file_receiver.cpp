#include "file_receiver.h"

#include "services/transfers/active_transfers.h"
#include "services/native_transfer_service.h"
#include "services/security/protocol_security.h"
#include "services/transfers/resume_store.h"
#include "services/transfers/resume_tracker.h"
#include "services/transfers/running_sha256.h"
#include "services/transfers/staged_file.h"
#include "services/transfers/transfer_io_pool.h"
#include "services/transfers/transfer_paths.h"
#include "services/connections/transfer_server.h"
#include "tavelo_lan_transfers_log.h"

#include <qcoro/qcorofuture.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSslSocket>
#include <QTimer>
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
// Received bytes waiting for the disk, past which the connection stops reading (the sender then waits), and what
// the connection keeps meanwhile.
constexpr qint64 kMaxBytesAwaitingWrite = 8 * 1024 * 1024;
constexpr qint64 kMaxBytesWhileWriting = 4 * 1024 * 1024;

// The descriptor of a partial file, shared with the job that writes it: it is closed when the last holder lets go,
// so a receive that goes away never closes it under a running write.
struct PartialFile {
    explicit PartialFile(int descriptor)
        : fd(descriptor)
    {
    }
    PartialFile(const PartialFile&) = delete;
    PartialFile& operator=(const PartialFile&) = delete;
    ~PartialFile() { ::close(fd); }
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

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QByteArray fsName(const QString& path)
{
    return QFile::encodeName(path);
}


// Sets the modification (and access) time; false with errno set on failure.
bool setModified(const QString& path, const QDateTime& when)
{
    const qint64 ms = when.toMSecsSinceEpoch();
    timespec times[2];
    times[0].tv_sec = ms / 1000;
    times[0].tv_nsec = (ms % 1000) * 1'000'000;
    if (times[0].tv_nsec < 0) {
        times[0].tv_sec -= 1;
        times[0].tv_nsec += 1'000'000'000;
    }
    times[1] = times[0];
    return ::utimensat(AT_FDCWD, fsName(path).constData(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

}  // namespace

// One accepted receive, from the moment its bytes may flow to its end.
class ReceiveSession final : public QObject {
public:
    ReceiveSession(FileReceiver& owner, NativeTransferService& service, PeerConnection* connection,
                   AcceptedOffer offer, std::chrono::milliseconds idleTimeout)
        : QObject(&owner),
          _owner(owner),
          _service(service),
          _table(service.activeTransfers()),
          _connection(connection),
          _offer(std::move(offer)),
          _store(_offer.downloadDir)
    {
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
        _startedAt = _service.clock().now().toLocalTime();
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
            _tracker = std::make_unique<ResumeTracker>(_store, *_offer.resumeKey, ResumeStore::filesFor(_offer.entries),
                                                       _service.clock(), prep.promoted, this);
        _position = prep.position(_offer.entries);
        _base = _position;
        _elapsed.start();
        _index = prep.completedFiles;
        _idleTimer.start();

        if (_index < _offer.entries.size()) {
            if (!_openFileAt(_index, prep.offsetInFile)) {
                _endFailed();  // at once: nothing will arrive on a closed connection
                return false;
            }
            if (prep.hashState && prep.expectedSha256) {
                _hash = prep.hashState;
                _expectedDigest = prep.expectedSha256;
            } else {
                _startHashingFile(_offer.entries.at(_index));
            }
            if (prep.completedFiles > 0 || prep.offsetInFile > 0)
                qCInfo(lcTaveloLanTransfers).noquote()
                    << QStringLiteral("[Transfer] receive %1: resuming at %2/%3 bytes (file %4/%5)")
                           .arg(_offer.transferId)
                           .arg(_position)
                           .arg(_offer.totalSize)
                           .arg(_index + 1)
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

    // Cuts the received bytes by the declared sizes and writes them on the pool, in order; a file is verified and
    // placed only once all its bytes are written. A failed write ends the receive as a connection error would.
    QCoro::Task<void> _consume(QList<QByteArray> batch)
    {
        QPointer<ReceiveSession> self(this);
        for (const QByteArray& chunk : std::as_const(batch)) {
            if (_ended || _failed)
                co_return;
            if (!_table.isActive(_offer.transferId)) {
                // Cancelled: what was written stays for a resume, as after an early close.
                _closeAndEnd();
                co_return;
            }
            if (!_file)
                co_return;
            qsizetype from = 0;
            for (;;) {
                const qsizetype left = chunk.size() - from;
                if (_index >= _offer.entries.size()) {
                    if (left > 0)
                        qCWarning(lcTaveloLanTransfers).noquote()
                            << QStringLiteral("[Transfer] receive %1: peer sent more than the declared %2 bytes: "
                                              "dropping %3 excess byte(s)")
                                   .arg(_offer.transferId)
                                   .arg(_offer.totalSize)
                                   .arg(left);
                    break;
                }
                if (!_file)
                    break;
                const qint64 n = std::min<qint64>(_expected, left);
                if (n > 0) {
                    _pending.append(Piece{chunk, from, qsizetype(n)});
                    from += n;
                    _expected -= n;
                }
                if (_expected > 0)
                    break; // the chunk is used up
                // The file is complete once its bytes are on disk.
                const bool written = co_await _writePending();
                if (!self || !written)
                    co_return;
                if (!_finalizeAndVerifyHash()) {
                    _onMismatch(_index);
                    co_return;
                }
                const int done = _index++;
                if (_index >= _offer.entries.size()) {
                    _closeFile();
                    _lastComplete = true; // placed when the connection ends
                    continue;
                }
                co_await _promote(done); // a failure is logged there; the transfer goes on
                if (!self)
                    co_return;
                if (!_openFileAt(_index, 0)) {
                    _closeAndEnd();
                    co_return;
                }
                _startHashingFile(_offer.entries.at(_index));
                if (_tracker)
                    _tracker->save(_index, 0);
                // An empty next file completes at once, also when the chunk is used up.
            }
        }
        const bool written = co_await _writePending();
        if (!self || !written)
            co_return;
        _reportProgress();
    }

    // Writes and hashes the bytes cut for the open file so far, side by side on the pool; false when the write
    // failed, the receive then ending as a connection error with the bytes on disk as its position.
    QCoro::Task<bool> _writePending()
    {
        if (_pending.isEmpty())
            co_return true;
        QPointer<ReceiveSession> self(this);
        QList<Piece> pieces = std::exchange(_pending, {});
        const bool hashed = bool(_hash);
        QFuture<void> hashing;
        if (hashed)
            hashing = QtConcurrent::run(&transferIoPool(), [hash = _hash, pieces] {
                for (const Piece& piece : pieces)
                    hash->update(piece.chunk.constData() + piece.from, piece.size);
            });
        // Every piece in as few calls as the system takes.
        auto job = [file = _file, pieces = std::move(pieces)] {
            Written result;
            std::vector<iovec> parts;
            parts.reserve(size_t(pieces.size()));
            for (const Piece& piece : pieces)
                parts.push_back(iovec{const_cast<char*>(piece.chunk.constData() + piece.from), size_t(piece.size)});
            for (size_t at = 0; at < parts.size();) {
                const ssize_t n
                    = ::writev(file->fd, parts.data() + at, int(std::min<size_t>(parts.size() - at, IOV_MAX)));
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0) {
                    result.error = n < 0 ? errno : EIO;
                    return result;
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
            return result;
        };
        const Written written = co_await QtConcurrent::run(&transferIoPool(), std::move(job));
        if (hashed)
            co_await hashing; // the digest is read or handed on only after its bytes are in
        if (!self)
            co_return false;
        _idleTimer.start(); // the disk took them: the receive moves on
        _position += written.bytes;
        if (const int error = written.error; error != 0) {
            // A full disk ends the receive as a connection error would, also when the peer's close came first.
            _failed = true;
            if (!_ended)
                _endRequest = EndRequest{EndKind::error, systemError(error)};
            co_return false;
        }
        co_return true;
    }

    void _reportProgress()
    {
        const ProgressFigures f =
            ProgressFigures::compute(_position, _position - _base, _offer.totalSize, _elapsed.elapsed());
        const qsizetype shown = std::min<qsizetype>(_index, _offer.entries.size() - 1);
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

    // The final path of entry `index` once it passed the containment checks; empty when it would escape. A
    // folder that this receive made and checked is not walked again for each of its files: the partial file is
    // opened without following a link and the move never replaces one.
    QString _targetOf(int index)
    {
        const QString target = _offer.downloadDir + u'/' + sanitizeRelativePath(_offer.entries.at(index).relativePath);
        if (!isPathWithin(_offer.downloadDir, target))
            return {};
        if (_checkedFolders.contains(QFileInfo(target).path()))
            return target;
        if (!resolveWithin(_offer.downloadDir, target, false))
            return {};
        return target;
    }

    bool _openFileAt(int index, qint64 alreadyOnDisk)
    {
        if (_checkedFolders.isEmpty() && !QDir().mkpath(_offer.downloadDir))
            return _failOpen(QStringLiteral("cannot create %1").arg(_offer.downloadDir));
        const QString target = _targetOf(index);
        if (target.isEmpty())
            return _failOpen(QStringLiteral("path escapes download directory"));
        const QString parent = QFileInfo(target).path();
        if (!_checkedFolders.contains(parent)) {
            if (!QDir().mkpath(parent))
                return _failOpen(QStringLiteral("cannot create %1").arg(parent));
            // Made now: it must still resolve inside the download folder.
            if (!resolveWithin(_offer.downloadDir, parent, true))
                return _failOpen(QStringLiteral("path escapes download directory"));
            _checkedFolders.insert(parent);
        }
        const QString partial = target + kPartialSuffix;
        if (!_owner._claimPartial(partial))
            return _failOpen(QStringLiteral("%1 is being received by another transfer").arg(partial));
        _claimed.insert(partial);
        const QByteArray name = fsName(partial);
        int fd = -1;
        if (alreadyOnDisk >= 1) {
            fd = ::open(name.constData(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
            struct stat st {};
            if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != alreadyOnDisk)) {
                ::close(fd);
                return _failOpen(QStringLiteral("%1 changed since the last receive").arg(partial));
            }
        } else {
            // A partial left by an earlier receive that nobody writes now is replaced, never followed.
            constexpr int kCreate = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
            fd = ::open(name.constData(), kCreate, 0666);
            struct stat st {};
            if (fd < 0 && errno == EEXIST && ::lstat(name.constData(), &st) == 0 && !S_ISDIR(st.st_mode)) {
                ::unlink(name.constData());
                fd = ::open(name.constData(), kCreate, 0666);
            }
        }
        if (fd < 0) {
            const int error = errno;
            return _failOpen(QStringLiteral("cannot open %1: %2").arg(partial, systemError(error)));
        }
        _file = std::make_shared<PartialFile>(fd);
        _expected = _offer.entries.at(index).size - alreadyOnDisk;
        _partialPath = partial;
        _finalPath = target;
        return true;
    }

    bool _failOpen(const QString& error)
    {
        qCWarning(lcTaveloLanTransfers).noquote()
            << QStringLiteral("[Transfer] receive %1 failed: %2").arg(_offer.transferId, error);
        _failed = true;
        return false;
    }

    void _startHashingFile(const FileEntry& entry)
    {
        _hash.reset();
        _expectedDigest.reset();
        if (!entry.sha256.isEmpty()) {
            _hash = std::make_shared<RunningSha256>();
            _expectedDigest = entry.sha256;
        }
    }

    bool _finalizeAndVerifyHash()
    {
        if (!_hash || !_expectedDigest)
            return true;
        const QString digest = _hash->finishHex();
        _hash.reset();
        return ProtocolSecurity::constantTimeEquals(digest.toLatin1(), _expectedDigest->toLatin1());
    }

    // Lets go of the open partial file; a write still running keeps it open until it ends.
    void _closeFile() { _file.reset(); }

    // Moves file `index`, whose bytes are all written, from its partial name to its final one on the pool, where
    // it is also closed and dated; notes where it went.
    QCoro::Task<bool> _promote(int index)
    {
        QPointer<ReceiveSession> self(this);
        const QString partial = _partialPath;
        auto job = [file = std::exchange(_file, nullptr), partial, target = _finalPath, store = _store,
                       modified = _offer.entries.at(index).sensibleModified(_service.clock().nowMs()),
                       describe = bool(_tracker)]() mutable {
            file.reset();
            Promotion done;
            done.placed = FileReceiver::promotePartial(partial, target, modified);
            if (done.placed && describe)
                done.described = store.describePromoted(*done.placed);
            return done;
        };
        const Promotion done = co_await QtConcurrent::run(&transferIoPool(), std::move(job));
        if (!self)
            co_return false;
        _owner._releasePartial(partial);
        _claimed.remove(partial);
        if (!done.placed)
            co_return false;
        _lastPromoted = done.placed;
        if (_tracker && done.described)
            _tracker->notePromoted(index, *done.described);
        co_return true;
    }

    void _onMismatch(int index)
    {
        qCWarning(lcTaveloLanTransfers).noquote()
            << QStringLiteral("[Transfer] receive %1 failed: file %2 of %3 does not match its SHA-256")
                   .arg(_offer.transferId)
                   .arg(index + 1)
                   .arg(_offer.entries.size());
        _failed = true;
        _closeFile();
        _deletePartial();
        if (_tracker)
            _tracker->clear();
        _closeAndEnd();
    }

    void _deletePartial()
    {
        if (_partialPath.isEmpty() || !_claimed.contains(_partialPath))
            return;
        QFile::remove(_partialPath);
        _owner._releasePartial(_partialPath);
        _claimed.remove(_partialPath);
    }

    // After all declared bytes: verifies and places the open file, then the empty files no chunk reached.
    QCoro::Task<bool> _completeRemaining()
    {
        QPointer<ReceiveSession> self(this);
        if (_index < _offer.entries.size()) {
            // An empty file that is open and was reached by no chunk.
            if (!_finalizeAndVerifyHash())
                co_return _lastFileMismatch();
            co_await _promote(_index);
            if (!self)
                co_return false;
            for (int i = _index + 1; i < _offer.entries.size(); ++i) {
                if (!_openFileAt(i, 0)) {
                    _finishFailed();
                    co_return false;
                }
                _startHashingFile(_offer.entries.at(i));
                if (!_finalizeAndVerifyHash())
                    co_return _lastFileMismatch();
                co_await _promote(i);
                if (!self)
                    co_return false;
            }
            _index = int(_offer.entries.size());
        } else if (_lastComplete) {
            co_await _promote(int(_offer.entries.size()) - 1);
            if (!self)
                co_return false;
        }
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
                savedPath = _lastPromoted.value_or(_offer.downloadDir + u'/' +
                                                   sanitizeRelativePath(_offer.entries.first().relativePath));
            _service._addHistoryRecord(FinishedTransfer{.deviceId = _offer.senderId,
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
        _table.endTransfer(_offer.transferId, TransferState::failed);  // nothing when it already ended
        _release();
    }

    // With a resume key the partial file stays and the sidecar records how far the receive got; without one
    // the partial file of the file being written goes.
    void _keepOrDropPartial()
    {
        if (_tracker) {
            qint64 before = 0;
            for (int i = 0; i < _index && i < _offer.entries.size(); ++i)
                before += _offer.entries.at(i).size;
            _tracker->save(_index, _position - before);
            _tracker->flush();  // runs on by itself; the tracker writes what is left when it goes
            return;
        }
        _deletePartial();
    }

    void _onIdle()
    {
        if (_ended)
            return;
        _ended = true;
        qCWarning(lcTaveloLanTransfers).noquote() << QStringLiteral("[Transfer] receive %1 failed: nothing for %2 s at %3/%4 bytes")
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
            _service.transferServer().dropConnection(_connection);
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
    NativeTransferService& _service;
    ActiveTransfers& _table;
    QPointer<PeerConnection> _connection;
    const AcceptedOffer _offer;
    const ResumeStore _store;
    std::unique_ptr<ResumeTracker> _tracker;

    bool _setUp = false;
    bool _ended = false;
    bool _released = false;
    bool _failed = false;
    bool _lastComplete = false;
    QByteArray _early;
    qint64 _position = 0;
    qint64 _base = 0;
    QElapsedTimer _elapsed;
    QDateTime _startedAt;
    int _index = 0;
    qint64 _expected = 0;
    std::shared_ptr<PartialFile> _file;
    QList<QByteArray> _inbox; // received, not yet cut
    qint64 _inboxBytes = 0;
    QList<Piece> _pending; // cut for the open file, not yet written
    bool _pumping = false;
    std::optional<EndRequest> _endRequest;
    QString _partialPath;
    QString _finalPath;
    std::shared_ptr<RunningSha256> _hash;
    std::optional<QString> _expectedDigest;
    std::optional<QString> _lastPromoted;
    QSet<QString> _claimed;
    QSet<QString> _checkedFolders;
    QTimer _idleTimer;
};

FileReceiver::FileReceiver(NativeTransferService& service, QObject* parent)
    : QObject(parent)
    , _service(service)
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

QCoro::Task<std::optional<qint64>> FileReceiver::redirectToReceive(QPointer<PeerConnection> connection,
                                                                   AcceptedOffer offer)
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

    auto* session = new ReceiveSession(*this, _service, connection, std::move(offer), _idleTimeout);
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

QString FileReceiver::numberedName(const QString& fileName, int n)
{
    const qsizetype dot = fileName.lastIndexOf(u'.');
    const bool hasExt = dot > 0;
    const QString base = hasExt ? fileName.left(dot) : fileName;
    const QString ext = hasExt ? fileName.mid(dot) : QString();
    return QStringLiteral("%1 (%2)%3").arg(base).arg(n).arg(ext);
}

std::optional<QString> FileReceiver::promotePartial(const QString& partialPath, const QString& finalPath,
                                                    const std::optional<QDateTime>& modified)
{
    struct stat st {};
    if (::lstat(fsName(partialPath).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    const QFileInfo info(finalPath);
    const QString folder = info.path();
    const QString name = info.fileName();
    std::optional<QString> chosen;
    for (int n = 1; n <= kMaxNameNumber && !chosen; ++n) {
        const QString candidate = n == 1 ? finalPath : folder + u'/' + numberedName(name, n);
        // Never replaces a file: a name taken between the look and the move is skipped like any other.
        if (::renameat2(AT_FDCWD, fsName(partialPath).constData(), AT_FDCWD, fsName(candidate).constData(),
                        RENAME_NOREPLACE) == 0) {
            chosen = candidate;
        } else if (errno != EEXIST) {
            const int error = errno;
            qCWarning(lcTaveloLanTransfers).noquote()
                << QStringLiteral("[Transfer] could not promote %1: %2").arg(partialPath, systemError(error));
            return std::nullopt;
        }
    }
    if (!chosen)
        return std::nullopt;
    if (modified && !setModified(*chosen, *modified)) {
        const int error = errno;
        qCWarning(lcTaveloLanTransfers).noquote()
            << QStringLiteral("[Transfer] could not date %1: %2").arg(*chosen, systemError(error));
    }
    return chosen;
}

}  // namespace tavelo::lan
