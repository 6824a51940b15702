#include "file_sender.h"

#include "services/connections/socket_stream.h"

#include "platform/fd_io.h"
#include "platform/openssl_util.h"
#include "services/connections/line_reader.h"
#include "services/connections/secure_connector.h"
#include "services/connections/transfer_io_pool.h"
#include "services/records/errors.h"
#include "services/records/json_fields.h"
#include "services/security/protocol_security.h"
#include "services/transfers/active_transfers.h"
#include "services/transfers/file_hashing.h"
#include "services/transfers/resume_store.h"
#include "services/transfers/transfer_paths.h"
#include "tavelo_lan_transfers_log.h"

#include <qcoro/qcorofuture.h>

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QScopeGuard>
#include <QSslSocket>
#include <QTimer>
#include <QtConcurrent/QtConcurrentMap>
#include <QtConcurrent/QtConcurrentRun>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <exception>

namespace tavelo::lan {

namespace {

// Thrown out of the hashing callback when the send was cancelled while it prepared; never reaches a caller.
struct SendCancelled { };

struct StatFacts {
    qint64 size = 0;
    qint64 modifiedMs = 0;
};

StatFacts factsOf(const struct stat& st)
{
    const qint64 micros = qint64(st.st_mtim.tv_sec) * 1'000'000 + qint64(st.st_mtim.tv_nsec) / 1000;
    // Floor of microseconds / 1000, also before 1970.
    const qint64 ms = micros >= 0 ? micros / 1000 : -((-micros + 999) / 1000);
    return StatFacts{qint64(st.st_size), ms};
}

std::optional<StatFacts> statFile(const QString& path)
{
    struct stat st { };
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return factsOf(st);
}

// The files behind the paths, stat-ed: (paths, entries without digests).
struct Expanded {
    QStringList filePaths;
    QList<FileEntry> entries;
    QString error; // a listing or stat error
};

Expanded expandAndStat(const QStringList& paths)
{
    Expanded out;
    try {
        for (const SendPath& p : expandSendPaths(paths)) {
            const auto facts = statFile(p.path);
            if (!facts) {
                out.error = QStringLiteral("cannot read %1: %2").arg(p.path, systemErrorText(errno));
                return out;
            }
            out.filePaths.append(p.path);
            out.entries.append(FileEntry{.relativePath = p.relativeName,
                .size = facts->size,
                .sha256 = QString(),
                .modified = facts->modifiedMs});
        }
    } catch (const std::exception& e) {
        out.error = QString::fromLocal8Bit(e.what());
    }
    return out;
}

// Digests of small files, read whole one after the other on a worker thread: one job for many files instead of
// a round trip per file.
struct BatchDigests {
    QStringList digests;
    QString error;
};

// Reads the whole file into `data` (reusing its storage); false with errno set on failure.
bool readWhole(const QString& path, QByteArray& data)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    data.resize(0);
    constexpr qsizetype kStep = 64 * 1024;
    for (;;) {
        const qsizetype at = data.size();
        data.resize(at + kStep);
        const ssize_t n = ::read(fd, data.data() + at, size_t(kStep));
        if (n < 0 && errno == EINTR) {
            data.resize(at);
            continue;
        }
        data.resize(at + std::max<qsizetype>(n, 0));
        if (n <= 0) {
            const int error = errno;
            ::close(fd);
            errno = error;
            return n == 0;
        }
    }
}

// The files of a run are read and hashed on the pool's threads side by side; the digests come in order.
BatchDigests hashSmallFiles(const QStringList& paths)
{
    struct One {
        QString digest;
        QString error;
    };
    const auto hashOne = [](const QString& path) {
        thread_local QByteArray data;
        if (!readWhole(path, data)) {
            const int error = errno;
            return One{{}, QStringLiteral("cannot read %1: %2").arg(path, systemErrorText(error))};
        }
        return One{sha256Hex(data), {}};
    };
    const QList<One> results = QtConcurrent::blockingMapped<QList<One>>(paths, hashOne);
    BatchDigests out;
    for (const One& r : results) {
        if (!r.error.isEmpty()) {
            out.error = r.error;
            return out;
        }
        out.digests.append(r.digest);
    }
    return out;
}

// Where the reading of a send's files stands: one read job at a time moves it on, so it is never shared between
// threads at once. The open file is closed with it.
struct ReadCursor {
    ReadCursor() = default;
    ReadCursor(const ReadCursor&) = delete;
    ReadCursor& operator=(const ReadCursor&) = delete;
    ~ReadCursor() { close(); }
    void close()
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }

    QStringList paths;
    QList<FileEntry> entries;
    qsizetype fileIndex = 0;
    qint64 firstFileOffset = 0; // where the first file opened starts; 0 for the ones after it
    qint64 fileRemaining = 0;
    int fd = -1;
};

// One block of the files back to back, as a read job leaves it: the file its last byte belongs to, and the error
// that stopped the reading (the bytes before it are still good).
struct ReadBlock {
    QByteArray bytes;
    qsizetype lastFile = 0;
    QString error;
};

// Reads the cursor's files from where it stands into `buffer` (its storage reused) up to its capacity, across
// file ends. Each file is opened at its start (the first at the resume offset) and checked when its announced
// bytes are through: a file that changed since it was offered stops the reading.
ReadBlock readAhead(ReadCursor& c, QByteArray buffer, qint64 capacity)
{
    ReadBlock out;
    buffer.resize(capacity);
    qint64 filled = 0;
    out.lastFile = c.fileIndex;
    while (filled < capacity && c.fileIndex < c.entries.size()) {
        const QString& path = c.paths.at(c.fileIndex);
        const FileEntry& entry = c.entries.at(c.fileIndex);
        if (c.fd < 0) {
            c.fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
            if (c.fd < 0) {
                out.error = QStringLiteral("cannot open %1: %2").arg(path, systemErrorText(errno));
                break;
            }
            const qint64 at = std::exchange(c.firstFileOffset, 0);
            if (at > 0 && ::lseek(c.fd, off_t(at), SEEK_SET) != off_t(at)) {
                out.error = QStringLiteral("cannot read %1: %2").arg(path, systemErrorText(errno));
                break;
            }
            if (entry.size - at >= capacity)
                ::posix_fadvise(c.fd, off_t(at), 0, POSIX_FADV_SEQUENTIAL);
            c.fileRemaining = entry.size - at;
        }
        out.lastFile = c.fileIndex;
        if (c.fileRemaining == 0) {
            // Sent up to its announced size: the file read must still be exactly the file that was offered (a
            // file that grew shows a larger size).
            struct stat st { };
            const bool known = ::fstat(c.fd, &st) == 0;
            c.close();
            const StatFacts facts = known ? factsOf(st) : StatFacts{-1, 0};
            if (!known || facts.size != entry.size || facts.modifiedMs != entry.modified.value_or(0)) {
                out.error = QStringLiteral("%1 changed while it was sent").arg(path);
                break;
            }
            ++c.fileIndex;
            continue;
        }
        const qint64 want = std::min(capacity - filled, c.fileRemaining);
        ssize_t n;
        do
            n = ::read(c.fd, buffer.data() + filled, size_t(want));
        while (n < 0 && errno == EINTR);
        if (n <= 0) {
            out.error = n < 0 ? QStringLiteral("cannot read %1: %2").arg(path, systemErrorText(errno))
                              : QStringLiteral("%1 ended before its announced size").arg(path);
            break;
        }
        filled += n;
        c.fileRemaining -= n;
    }
    buffer.resize(filled);
    out.bytes = std::move(buffer);
    return out;
}

// A send as it is registered before its first byte: pending, nothing moved; `preparing` while the files are
// still being walked and measured.
TransferStatus pendingSend(const QString& transferId, const DeviceInfo& peer, const QList<FileEntry>& files,
    qint64 totalSize, const QDateTime& startedAt, bool preparing)
{
    return TransferStatus{.transferId = transferId,
        .senderId = peer.id,
        .senderName = peer.name,
        .direction = TransferDirection::send,
        .files = files,
        .totalSize = totalSize,
        .state = TransferState::pending,
        .progress = 0,
        .speed = 0,
        .eta = std::chrono::seconds(0),
        .startedAt = startedAt,
        .preparing = preparing};
}

} // namespace

// One send from the written offer to its end: reads the peer's answer and streams the files. Deletes itself
// once the transfer has ended and the connection is closed.
class SendSession final : public QObject {
public:
    SendSession(ActiveTransfers& table, const FileSender::Ports& ports, const Clock& clock,
        std::unique_ptr<PeerConnection> connection, QString transferId, DeviceInfo peer, QStringList filePaths,
        QList<FileEntry> entries, qint64 totalSize, std::chrono::milliseconds stallTimeout, QObject* parent)
        : QObject(parent)
        , _ports(ports)
        , _clock(clock)
        , _table(table)
        , _connection(std::move(connection))
        , _transferId(std::move(transferId))
        , _peer(std::move(peer))
        , _filePaths(std::move(filePaths))
        , _entries(std::move(entries))
        , _totalSize(totalSize)
        , _stallTimeout(stallTimeout)
    {
        _stallTimer.setSingleShot(true);
        connect(&_stallTimer, &QTimer::timeout, this, &SendSession::_onStallTimer);
    }
    ~SendSession() override
    {
        _closeFile();
        // The connection closes after this object is gone: its last signals must not reach it.
        if (QSslSocket* socket = _socket())
            socket->disconnect(this);
    }

    // Hooks the connection up and writes the offer.
    void start()
    {
        QSslSocket* socket = _connection->socket();
        _connection->onLine = [this](PeerConnection*, const QString& line) { _onLine(line); };
        _connection->onOverflow = [this](PeerConnection*) { _fail(QStringLiteral("answer line too long")); };
        connect(socket, &QIODevice::readyRead, this, [this, socket] { _connection->deliver(socket->readAll()); });
        connect(socket, &QAbstractSocket::disconnected, this, &SendSession::_onDisconnected);
        connect(socket, &QAbstractSocket::errorOccurred, this, [this, socket](QAbstractSocket::SocketError error) {
            if (error == QAbstractSocket::RemoteHostClosedError)
                _onDisconnected();
            else
                _fail(socket->errorString());
        });
        connect(socket, &QIODevice::bytesWritten, this, &SendSession::_pump);
        connect(socket, &QSslSocket::encryptedBytesWritten, this, &SendSession::_pump);

        const std::string line = FileSender::offerLine(_ports.localDevice(), _transferId, _entries, _totalSize);
        socket->write(line.data(), qint64(line.size()));
        socket->flush();
        if (socket->bytesAvailable() > 0)
            _connection->deliver(socket->readAll());
    }

private:
    QSslSocket* _socket() const { return _connection ? _connection->socket() : nullptr; }
    bool _active() const { return _table.isActive(_transferId); }

    void _onLine(const QString& line)
    {
        if (_streaming || _finished)
            return;
        const Json message = Json::parse(line.toStdString(), nullptr, false);
        if (!message.is_object())
            return;
        const Json* type = json::field(message, "type");
        if (!type || !type->is_string())
            return;
        if (*type == "transfer_accept") {
            qint64 offset = json::asInteger(json::field(message, "resumeOffset")).value_or(0);
            if (offset < 0 || offset > _totalSize)
                offset = 0;
            if (!_active())
                return;
            _table.setState(_transferId, TransferState::inProgress);
            _startStreaming(offset);
        } else if (*type == "transfer_decline") {
            // The user's "no" carries no reason; a reason is the receiver's system refusing (a folder it cannot
            // write, a transfer too large): that is a failure, not a cancellation.
            const Json* reason = json::field(message, "reason");
            if (reason && reason->is_string() && !reason->get_ref<const std::string&>().empty())
                _fail(QStringLiteral("declined by the receiver: ") + json::text(*reason));
            else
                _end(TransferState::cancelled);
        }
    }

    void _startStreaming(qint64 offset)
    {
        // The socket moves to a thread of its own, which encrypts the files' bytes; this object hands it the blocks
        // read and hears how far it got. Blocks go out once it has moved.
        PeerConnection* connection = _connection.get();
        connect(connection, &PeerConnection::aboutToMove, this, [this] {
            if (QSslSocket* socket = _socket())
                socket->disconnect(this);
        });
        connect(connection, &PeerConnection::moved, this, &SendSession::_pump);
        connect(connection, &PeerConnection::written, this, &SendSession::_pump);
        connect(connection, &PeerConnection::ended, this, [this](const QString& error) {
            if (error.isEmpty())
                _onDisconnected();
            else
                _fail(error);
        });
        connection->moveToOwnThread();
        _streaming = true;
        _position = offset;
        _sentOnConnection = 0;
        _startedAt = _clock.now().toLocalTime();
        _elapsed.start();
        // Skip the files that end at or before the offset; the one that holds it is read from the remainder.
        qint64 start = 0;
        qsizetype first = 0;
        while (offset > 0 && first < _entries.size() && start + _entries.at(first).size <= offset) {
            start += _entries.at(first).size;
            ++first;
        }
        _cursor = std::make_shared<ReadCursor>();
        _cursor->paths = _filePaths;
        _cursor->entries = _entries;
        _cursor->fileIndex = first;
        _cursor->firstFileOffset = offset - start;
        _shownFile = std::min(first, _entries.size() - 1);
        _armStall();
        _pump();
    }

    // Starts reading the next block on the pool while fewer than kReadAheadBlocks wait; one read at a time.
    void _readMore()
    {
        if (_reading || _allRead || _finished || !_cursor || _ready.size() >= FileSender::kReadAheadBlocks)
            return;
        _reading = true;
        QByteArray buffer = _spare.isEmpty() ? QByteArray() : _spare.takeLast();
        if (!buffer.isDetached())
            buffer = QByteArray(); // the socket's thread still holds it: reusing it would copy it
        auto job = [cursor = _cursor, buffer = std::move(buffer)]() mutable {
            return readAhead(*cursor, std::move(buffer), FileSender::kStreamChunkBytes);
        };
        whenFinished(QtConcurrent::run(&transferIoPool(), std::move(job)), this, [this](ReadBlock block) {
            _reading = false;
            if (_finished)
                return;
            _allRead = !block.error.isEmpty() || _cursor->fileIndex >= _entries.size();
            _ready.append(std::move(block));
            _pump();
        });
    }

    // Hands the blocks read so far to the connection while it holds less than the write-ahead and keeps the
    // reading ahead of it; completes once every file is through and the connection has taken all of it.
    void _pump()
    {
        if (!_streaming || _finished || _pumping || !_connection || !_connection->onOwnThread())
            return;
        _pumping = true;
        const auto release = qScopeGuard([this] { _pumping = false; });
        while (!_ready.isEmpty() && _connection->queuedBytes() < FileSender::kWriteAheadBytes) {
            if (!_active()) {
                _finish(); // cancelled meanwhile: the table has closed the connection
                return;
            }
            ReadBlock block = _ready.takeFirst();
            const qint64 n = block.bytes.size();
            if (n > 0) {
                _connection->write(block.bytes);
                _position += n;
                _sentOnConnection += n;
                _table.noteMoved(_transferId, _sentOnConnection);
                _shownFile = block.lastFile;
                _armStall();
                _reportProgress();
            }
            if (!block.error.isEmpty()) {
                _fail(block.error);
                return;
            }
            _spare.append(std::move(block.bytes));
        }
        _readMore();
        if (_allRead && _ready.isEmpty() && _connection->flushed())
            _complete();
    }

    void _reportProgress()
    {
        const ProgressFigures f
            = ProgressFigures::compute(_position, _sentOnConnection, _totalSize, _elapsed.elapsed());
        _table.addProgress(_transferId,
            TransferProgress{.currentFile = _entries.at(std::min(_shownFile, _entries.size() - 1)).fileName(),
                .progress = f.progress,
                .speed = f.speed,
                .eta = f.eta,
                .state = TransferState::inProgress,
                .totalSize = _totalSize,
                .preparing = false});
        _table.updateActiveProgress(_transferId, f.eta, f.speed, f.progress);
    }

    // Lets go of the reading: a read job still running keeps the cursor, and its file, until it ends.
    void _closeFile() { _cursor.reset(); }

    void _complete()
    {
        _stallTimer.stop();
        const QString lastName = _entries.isEmpty() ? QString() : _entries.last().fileName();
        const bool wasActive = _table.completeTransfer(_transferId,
            TransferProgress{.currentFile = lastName,
                .progress = 1,
                .speed = 0,
                .eta = std::chrono::seconds(0),
                .state = TransferState::completed,
                .totalSize = _totalSize,
                .preparing = false});
        _finished = true;
        _connection->disconnectFromHost();
        if (wasActive) {
            const QString savedPath
                = _filePaths.size() == 1 ? _filePaths.first() : QFileInfo(_filePaths.first()).absolutePath();
            _ports.recordHistory(FinishedTransfer{.deviceId = _peer.id,
                .deviceName = _peer.name,
                .direction = TransferDirection::send,
                .files = _entries,
                .startedAt = _startedAt,
                .state = TransferState::completed,
                .totalBytes = _totalSize,
                .id = _transferId,
                .savedPath = savedPath,
                .sourcePaths = std::nullopt});
        }
        _releaseWhenClosed();
    }

    void _armStall()
    {
        _sinceTaken.start();
        if (!_stallTimer.isActive())
            _stallTimer.start(_stallTimeout);
    }

    void _onStallTimer()
    {
        if (_finished || !_streaming)
            return;
        const qint64 idle = _sinceTaken.elapsed();
        if (idle < _stallTimeout.count()) {
            _stallTimer.start(std::chrono::milliseconds(_stallTimeout.count() - idle));
            return;
        }
        qCWarning(lcTaveloLanTransfers).noquote()
            << QStringLiteral("[Transfer] send %1 failed: nothing taken for %2 s at %3/%4 bytes")
                   .arg(_transferId)
                   .arg(_stallTimeout.count() / 1000)
                   .arg(_position)
                   .arg(_totalSize);
        _end(TransferState::failed);
    }

    void _onDisconnected()
    {
        if (_finished)
            return _releaseWhenClosed();
        _end(TransferState::cancelled);
    }

    void _fail(const QString& error)
    {
        if (_finished)
            return;
        if (_active())
            qCWarning(lcTaveloLanTransfers).noquote()
                << QStringLiteral("[Transfer] send %1 failed: %2").arg(_transferId, error);
        _end(TransferState::failed);
    }

    // Ends the transfer in a final state (nothing when it already ended) and lets go of the connection.
    void _end(TransferState state)
    {
        if (_finished)
            return;
        _finished = true;
        _stallTimer.stop();
        _closeFile();
        if (_connection)
            _connection->abort();
        _table.endTransfer(_transferId, state); // records the end; runs on by itself
        _releaseWhenClosed();
    }

    void _finish()
    {
        _finished = true;
        _stallTimer.stop();
        _closeFile();
        _releaseWhenClosed();
    }

    void _releaseWhenClosed()
    {
        if (!_connection || !_connection->isOpen()) {
            deleteLater();
            return;
        }
        // A close that does not finish in time is cut short.
        QTimer::singleShot(FileSender::kConnectTimeLimit, this, [this] { deleteLater(); });
    }

    const FileSender::Ports& _ports; // the sender's, which outlives its sessions
    const Clock& _clock;
    ActiveTransfers& _table;
    std::unique_ptr<PeerConnection> _connection;
    const QString _transferId;
    const DeviceInfo _peer;
    const QStringList _filePaths;
    const QList<FileEntry> _entries;
    const qint64 _totalSize;
    const std::chrono::milliseconds _stallTimeout;

    bool _streaming = false;
    bool _finished = false;
    bool _pumping = false;
    bool _reading = false;
    bool _allRead = false;
    std::shared_ptr<ReadCursor> _cursor;
    QList<ReadBlock> _ready;
    QList<QByteArray> _spare; // buffers handed to the connection, whose storage the next reads reuse
    qsizetype _shownFile = 0;
    qint64 _position = 0;
    qint64 _sentOnConnection = 0;
    QDateTime _startedAt;
    QElapsedTimer _elapsed;
    QElapsedTimer _sinceTaken;
    QTimer _stallTimer;
};

FileSender::FileSender(ActiveTransfers& table, Ports ports, const Clock& clock, QObject* parent)
    : QObject(parent)
    , _table(table)
    , _ports(std::move(ports))
    , _clock(clock)
{
}

FileSender::~FileSender() = default;

QString FileSender::transferIdFor(qint64 micros, const QString& peerId)
{
    return sha256Hex((QString::number(micros) + u'-' + peerId).toUtf8()).left(12);
}

std::string FileSender::offerLine(
    const DeviceInfo& local, const QString& transferId, const QList<FileEntry>& entries, qint64 totalSize)
{
    Json files = Json::array();
    for (const FileEntry& e : entries)
        files.push_back(e.toJson());
    const Json offer{{"magic", std::string(kProtocolMagic)}, {"type", "transfer_offer"},
        {"transferId", transferId.toStdString()}, {"sender", local.toJson()}, {"senderId", local.id.toStdString()},
        {"senderName", local.name.toStdString()}, {"files", std::move(files)}, {"totalSize", std::int64_t(totalSize)},
        {"resumeKey", ResumeStore::keyForFiles(ResumeStore::filesFor(entries)).toStdString()}};
    return messageLine(offer).toStdString();
}

bool FileSender::fitsOneLine(const std::string& line)
{
    // The receiver counts UTF-16 units, the line feed included: one per UTF-8 sequence, two for the four-byte
    // ones.
    qsizetype units = 0;
    for (const char c : line) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte & 0xC0) != 0x80)
            units += byte >= 0xF0 ? 2 : 1;
    }
    return units <= LineReader::kMaxBufferedUnits;
}

QString FileSender::_newTransferId(const QString& peerId)
{
    // Microseconds from the service clock, kept increasing so that two sends in one millisecond differ.
    qint64 micros = _clock.nowMs() * 1000;
    if (micros <= _lastIdMicros)
        micros = _lastIdMicros + 1;
    _lastIdMicros = micros;
    return transferIdFor(micros, peerId);
}

QCoro::Task<QString> FileSender::sendFiles(QString deviceId, QStringList paths)
{
    const std::optional<DeviceInfo> device = _ports.discoveredDevice(deviceId);
    if (!device)
        throw TransferException(QStringLiteral("Device not found or offline"));
    // Discovery is unauthenticated: files go only to a paired device, whose pin the connection checks.
    _ports.requirePaired(deviceId);
    ConnectAction connect = [connector = _ports.connector, deviceId] {
        return connector.connectToDevice(deviceId, kConnectTimeLimit, false, true);
    };
    QCoro::Task<QString> sending = prepareAndSend(*device, std::move(paths), std::move(connect));
    QString id = co_await std::move(sending);
    co_return id;
}

QCoro::Task<QString> FileSender::prepareAndSend(DeviceInfo device, QStringList paths, ConnectAction connectAction)
{
    QPointer<FileSender> self(this);
    const QString transferId = _newTransferId(device.id);

    auto walk = [paths] { return expandAndStat(paths); };
    QFuture<Expanded> walking = QtConcurrent::run(walk);
    Expanded expanded = co_await walking;
    if (!self)
        throw StateError(QStringLiteral("the transfer service was shut down"));
    if (!expanded.error.isEmpty())
        throw TransferException(expanded.error);
    if (expanded.entries.isEmpty())
        throw TransferException(QStringLiteral("No valid files to send"));
    qint64 totalSize = 0;
    for (const FileEntry& e : std::as_const(expanded.entries))
        totalSize += e.size;
    {
        // The offer goes as one line, which the peer takes only up to its length limit; every digest has the
        // same length, so the line is measured before the files are read.
        QList<FileEntry> measured = expanded.entries;
        for (FileEntry& e : measured)
            e.sha256 = QString(64, u'0');
        if (!fitsOneLine(offerLine(_ports.localDevice(), transferId, measured, totalSize)))
            throw TransferException(QStringLiteral("Too many files in one transfer"));
    }

    ActiveTransfers* table = &_table;
    table->openProgress(transferId);
    table->setSendSourcePaths(transferId, paths);
    table->registerActive(
        pendingSend(transferId, device, expanded.entries, totalSize, _clock.now().toLocalTime(), true));

    std::exception_ptr failure;
    try {
        QList<FileEntry> entries = expanded.entries;
        qint64 hashed = 0;
        QElapsedTimer sinceReport;
        bool reported = false;
        const auto report = [&, self, table, transferId, totalSize](const QString& name, qint64 n) {
            if (!self || !table->isActive(transferId))
                throw SendCancelled{};
            hashed += n;
            if (reported && sinceReport.elapsed() < kHashReportIntervalMs)
                return;
            reported = true;
            sinceReport.start();
            const double progress = totalSize < 1 ? 0.0 : double(hashed) / double(totalSize);
            table->updateActiveProgress(transferId, std::chrono::seconds(0), 0, progress);
            table->addProgress(transferId,
                TransferProgress{.currentFile = name,
                    .progress = progress,
                    .speed = 0,
                    .eta = std::chrono::seconds(0),
                    .state = TransferState::pending,
                    .totalSize = totalSize,
                    .preparing = true});
        };
        for (qsizetype i = 0; i < entries.size();) {
            if (!table->isActive(transferId))
                throw SendCancelled{};
            if (entries.at(i).size >= kSmallFileBytes) {
                const QString name = entries.at(i).fileName();
                auto onChunk = [&report, name](qint64 n) { report(name, n); };
                QCoro::Task<QString> hashing = ProtocolSecurity::hashFile(expanded.filePaths.at(i), onChunk);
                entries[i].sha256 = co_await std::move(hashing);
                ++i;
                continue;
            }
            // A run of small files in one job.
            qsizetype end = i;
            qint64 bytes = 0;
            while (end < entries.size() && entries.at(end).size < kSmallFileBytes && end - i < kSmallFileBatch
                && bytes < kHashBatchBytes)
                bytes += entries.at(end++).size;
            auto job = [paths = expanded.filePaths.mid(i, end - i)] { return hashSmallFiles(paths); };
            QFuture<BatchDigests> batch = QtConcurrent::run(job);
            const BatchDigests digests = co_await batch;
            if (!digests.error.isEmpty())
                throw TransferException(digests.error);
            report(entries.at(end - 1).fileName(), bytes);
            for (qsizetype k = i; k < end; ++k)
                entries[k].sha256 = digests.digests.at(k - i);
            i = end;
        }
        if (!self || !table->isActive(transferId))
            co_return transferId;
        QCoro::Task<std::unique_ptr<PeerConnection>> connecting = connectAction();
        std::unique_ptr<PeerConnection> connection = co_await std::move(connecting);
        if (!self || !table->isActive(transferId))
            co_return transferId; // cancelled while connecting: the new connection closes here
        _sendOver(std::move(connection), transferId, device, expanded.filePaths, entries, totalSize);
        co_return transferId;
    } catch (const SendCancelled&) {
        co_return transferId;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !table->isActive(transferId))
        co_return transferId;
    QCoro::Task<void> ending = table->endTransfer(transferId, TransferState::failed);
    co_await std::move(ending);
    std::rethrow_exception(failure);
}

void FileSender::_sendOver(std::unique_ptr<PeerConnection> connection, const QString& transferId,
    const DeviceInfo& peer, const QStringList& filePaths, const QList<FileEntry>& entries, qint64 totalSize)
{
    _table.openProgress(transferId);
    _table.holdConnection(transferId, connection.get());
    _table.registerActive(pendingSend(transferId, peer, entries, totalSize, _clock.now().toLocalTime(), false));
    _table.addProgress(transferId,
        TransferProgress{.currentFile = entries.first().fileName(),
            .progress = 0,
            .speed = 0,
            .eta = std::chrono::seconds(0),
            .state = TransferState::pending,
            .totalSize = totalSize,
            .preparing = false});
    auto* session = new SendSession(_table, _ports, _clock, std::move(connection), transferId, peer, filePaths, entries,
        totalSize, _stallTimeout, this);
    session->start();
}

} // namespace tavelo::lan
