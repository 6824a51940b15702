/*
 * Fetches listings and files from a paired peer's shared folders and puts local files there. An
 * operation checks the pairing, opens a connection, installs a byte handler with watch(), writes
 * one JSON request line and sleeps on an exchange that the answer, the connection's end, a timeout
 * or a cancel settles. State shared by handlers and coroutine sits in shared pointers, since
 * either may let go last. The request is written while the socket runs on this thread; only then
 * may a transfer move the connection to its own. A finished transfer is recorded if the client
 * still exists.
 */
#include "remote_folder_client.h"

#include "services/connections/one_shot.h"

#include "platform/secure_store.h"
#include "services/connections/secure_connector.h"
#include "services/connections/socket_stream.h"
#include "services/connections/staged_file.h"
#include "services/records/errors.h"
#include "services/records/json_fields.h"
#include "services/security/paired_device.h"
#include "services/security/protocol_security.h"
#include "services/transfers/transfer_paths.h"
#include "tavelo_lan_folders_log.h"

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorosignal.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

namespace tavelo::lan {

namespace {

const QString kListClosed = QStringLiteral("Connection closed before receiving directory listing");
const QString kListUnreadable = QStringLiteral("Failed to parse directory listing");
const QString kDownloadFailed = QStringLiteral("Download failed");
const QString kDownloadCut = QStringLiteral("Connection closed before the download completed");
const QString kUploadRejected = QStringLiteral("Upload rejected");
const QString kUploadUnanswered = QStringLiteral("Connection closed before the upload was answered");
const QString kCancelled = QStringLiteral("Cancelled");

// Watches a caller's cancel handle for the length of one download or upload.
class CancelWatch {
public:
    explicit CancelWatch(std::shared_ptr<CancelHandle> handle)
        : _handle(std::move(handle))
    {
    }
    // The caller shares the handle and may cancel it long after the transfer has ended, so on
    // every way out of the coroutine the action is replaced by an empty one.
    ~CancelWatch()
    {
        if (_handle)
            _handle->watch({});
    }
    // A copy's destructor would take the action off the handle while the other watch still relies
    // on it.
    CancelWatch(const CancelWatch&) = delete;
    CancelWatch& operator=(const CancelWatch&) = delete;

    // Without a handle the transfer cannot be cancelled, and this stays false.
    bool cancelled() const { return _handle && _handle->isCancelled(); }
    void throwIfCancelled() const
    {
        if (cancelled())
            throw TransferException(kCancelled);
    }
    // Runs `action` from the event loop once the handle is cancelled, unless `context` is gone by then.
    void onCancel(QObject* context, std::function<void()> action)
    {
        if (!_handle)
            return;
        QPointer<QObject> guard(context);
        // Queued, so the action runs from the event loop of the context's thread and not inside
        // the caller's own cancel call.
        _handle->watch([guard, action = std::move(action)] {
            if (guard)
                QMetaObject::invokeMethod(guard, action, Qt::QueuedConnection);
        });
    }

private:
    std::shared_ptr<CancelHandle> _handle;
};

// The one outcome of an exchange: the first completion or failure counts, later ones are ignored.
using Exchange = OneShot<>;

// Waits for the exchange's outcome for at most `limit`; past it the exchange fails with `timeoutText`.
QCoro::Task<void> awaitOutcome(std::shared_ptr<Exchange> exchange, std::chrono::milliseconds limit, QString timeoutText)
{
    // The outcome is not thrown from here: callers read exchange->error afterwards, where null
    // means that complete() came first. With a limit of 10 000 ms, an answer after 3 s ends the
    // wait at 3 s, while silence ends it at 10 s with `timeoutText` as the error.
    auto waiting = awaitOneShot(exchange, limit);
    co_await std::move(waiting);
    exchange->fail(TransferException(timeoutText)); // a no-op when it ended in time
}

// Feeds the connection's bytes to `onBytes`, while its socket runs on this thread and once it runs on its own
// (moveToOwnThread()); its end runs `onEnd` (after the last bytes), its failure fails the exchange with the socket's
// error.
void watch(PeerConnection* connection, const std::shared_ptr<Exchange>& exchange,
    std::function<void(const QByteArray&)> onBytes, std::function<void()> onEnd)
{
    connection->takeOverForRawBytes(std::move(onBytes));
    QSslSocket* socket = connection->socket();
    // Hands over whatever the socket still holds. The end handlers call it first, because an
    // answer and the close can arrive together, and the answer must be seen before the end is
    // judged.
    const auto drain = [connection, socket] {
        if (socket->bytesAvailable() > 0)
            connection->deliver(socket->readAll());
    };
    // An empty error stands for an orderly end. The drain just before may have delivered the
    // awaited answer, in which case the exchange is done and the end no longer matters; this also
    // absorbs a second end signal for the same connection.
    const auto ended = [exchange, onEnd](const QString& error) {
        if (exchange->done)
            return;
        if (error.isEmpty())
            onEnd();
        else
            exchange->fail(SocketError(error));
    };
    // Until the socket moves (the move cuts these connections).
    QObject::connect(socket, &QIODevice::readyRead, connection, drain);
    QObject::connect(socket, &QAbstractSocket::disconnected, connection, [drain, ended] {
        drain();
        ended(QString());
    });
    QObject::connect(socket, &QAbstractSocket::errorOccurred, connection,
        [drain, ended, socket](QAbstractSocket::SocketError error) {
            drain();
            // A peer that simply closes is reported by Qt as an error too; mapping it to an empty
            // text gives the caller's own "connection closed" message instead of the socket's.
            ended(error == QAbstractSocket::RemoteHostClosedError ? QString() : socket->errorString());
        });
    // Once moved: the end comes after the last bytes were delivered.
    QObject::connect(connection, &PeerConnection::ended, connection, ended);
}

// The first line of `buffer` (without its line feed), taken out of it; nothing while no line is complete.
std::optional<QByteArray> takeLine(QByteArray& buffer)
{
    // For `{"a":1}` followed by a line feed and `XYZ`, `end` is 7: the seven bytes are returned,
    // eight are removed and `XYZ` stays. A download depends on this, since the bytes behind its
    // answer line already belong to the file.
    const qsizetype end = buffer.indexOf('\n');
    if (end < 0)
        return std::nullopt;
    QByteArray line = buffer.left(end);
    buffer.remove(0, end + 1);
    return line;
}

Json parseObject(const QByteArray& line)
{
    // With exceptions turned off, malformed text yields a discarded value, for which is_object()
    // is false. One is_object() test in the callers therefore covers both broken JSON and JSON of
    // another kind.
    return Json::parse(QString::fromUtf8(line).trimmed().toStdString(), nullptr, false);
}

QString errorText(const Json& answer, const QString& fallback)
{
    // The peer's own words win; the fallback serves when "message" is absent or not a text.
    const Json* message = json::field(answer, "message");
    return message && message->is_string() ? json::text(*message) : fallback;
}

} // namespace

// The clock is held by reference and must outlive the client.
RemoteFolderClient::RemoteFolderClient(Ports ports, const Clock& clock)
    : _ports(std::move(ports))
    , _clock(clock)
{
}

bool RemoteFolderClient::isSafeEntryName(const QString& name)
{
    // "." and ".." are compared as whole names, so "..b" passes, while "../b" is caught by its
    // slash.
    return !name.isEmpty() && name != u"." && name != u".." && !name.contains(u'/') && !hasControlCharacters(name);
}

DeviceInfo RemoteFolderClient::_requirePairedDevice(const QString& deviceId) const
{
    // Runs before a connection is opened. The returned copy also preserves the device's name for
    // the history, in case discovery has lost the device by the end of the transfer.
    const std::optional<DeviceInfo> device = _ports.discoveredDevice(deviceId);
    if (!device)
        throw TransferException(QStringLiteral("Device not found"));
    requirePaired(_ports.isPaired, deviceId);
    return *device;
}

QString RemoteFolderClient::_deviceName(const QString& deviceId, const QString& fallback) const
{
    // Prefers the name known when the record is made over the one remembered from the start.
    const std::optional<DeviceInfo> device = _ports.discoveredDevice(deviceId);
    return device ? device->name : fallback;
}

Json RemoteFolderClient::_request(const QString& type, const RemotePath& remote, std::optional<qint64> size) const
{
    Json m = Json::object();
    m["magic"] = std::string(kProtocolMagic);
    m["type"] = type.toStdString();
    m["alias"] = remote.alias.toStdString();
    m["path"] = remote.path.toStdString();
    // Listing and download requests carry no "size" key at all.
    if (size)
        m["size"] = std::int64_t(*size);
    m["sender"] = _ports.localDevice().toJson();
    return m;
}

QCoro::Task<std::unique_ptr<PeerConnection>> RemoteFolderClient::_connect(
    QString deviceId, std::chrono::milliseconds limit)
{
    // Taken before the first suspension: once the coroutine resumes, this object may be gone, and
    // only the weak pointer can tell without touching a member.
    const std::weak_ptr<const bool> alive(_alive);
    auto connecting = _ports.connector.connectToDevice(deviceId, limit, false, true); // the peer's pin is checked
    std::unique_ptr<PeerConnection> connection = co_await std::move(connecting);
    if (alive.expired()) {
        // The connection was opened for a client that no longer exists, so it is released here and
        // the callers never see it.
        releaseConnection(connection);
        throw TransferException(QStringLiteral("Transfer service stopped"));
    }
    co_return connection;
}

QCoro::Task<QList<RemoteDirEntry>> RemoteFolderClient::listRemoteDirectory(QString deviceId, QString path)
{
    _requirePairedDevice(deviceId);
    // A copy, so that a later setTimings() does not alter the limits of a listing under way.
    const RemoteFolderTimings timings = _timings;
    auto connecting = _connect(deviceId, timings.listConnect);
    std::unique_ptr<PeerConnection> connection = co_await std::move(connecting);
    // Using this object after the wait is allowed here because _connect() has thrown if it was
    // gone, and nothing suspends in between.
    const Json request = _request(QStringLiteral("dir_list_request"), splitRemotePath(path));

    auto exchange = std::make_shared<Exchange>();
    auto entries = std::make_shared<QList<RemoteDirEntry>>();
    auto buffer = std::make_shared<QByteArray>();
    // Bytes come in pieces of any size, so they are collected until a line feed completes a line;
    // one piece may also hold several lines.
    const auto onBytes = [exchange, entries, buffer](const QByteArray& bytes) {
        if (exchange->done)
            return;
        buffer->append(bytes);
        while (!exchange->done) {
            const std::optional<QByteArray> line = takeLine(*buffer);
            if (!line) {
                // The limit applies to what is left without a line feed: past 64 << 20 =
                // 67,108,864 bytes the peer is not going to be waited for any longer.
                if (buffer->size() > kMaxListingBytes)
                    exchange->fail(TransferException(kListUnreadable));
                return;
            }
            // Blank lines between messages are skipped and do not count as an unreadable answer.
            if (line->trimmed().isEmpty())
                continue;
            const Json answer = parseObject(*line);
            if (!answer.is_object()) {
                exchange->fail(TransferException(kListUnreadable));
                return;
            }
            // value() gives null when the key is absent, so `answer["type"]` is only evaluated
            // when the key exists, as a const object requires. An object of an unknown type
            // matches neither branch below, and the loop goes on to the next line.
            const std::string type = answer.value("type", Json()).is_string() ? answer["type"].get<std::string>() : "";
            if (type == "error") {
                exchange->fail(TransferException(errorText(answer, QStringLiteral("Failed to list directory"))));
            } else if (type == "dir_list_response" || type == "directory_listing") {
                const Json* list = json::field(answer, "entries");
                try {
                    if (!list || !list->is_array())
                        throw DecodeError("\"entries\" is not a list");
                    // An entry that cannot be decoded fails the whole listing, whereas one that
                    // decodes but has an unsuitable name is merely left out.
                    for (const Json& e : *list) {
                        RemoteDirEntry entry = RemoteDirEntry::fromJson(e);
                        // A name that could climb out of, or reach across, the folder a caller saves it into.
                        if (isSafeEntryName(entry.name))
                            entries->append(std::move(entry));
                    }
                } catch (const DecodeError&) {
                    // Turned into an outcome here, because an exception must not travel through
                    // the Qt signal that delivered the bytes.
                    exchange->fail(TransferException(kListUnreadable));
                    return;
                }
                // Comes after the last append, since the waiting coroutine reads the list as soon
                // as it goes on.
                exchange->complete();
            }
        }
    };
    // The handler is in place before the request goes out, so no part of the answer can arrive
    // unobserved.
    watch(connection.get(), exchange, onBytes, [exchange] { exchange->fail(TransferException(kListClosed)); });
    writeMessageLine(connection->socket(), request);

    auto waiting = awaitOutcome(exchange, timings.listWait, QStringLiteral("Directory listing timed out"));
    co_await std::move(waiting);
    releaseConnection(connection);
    if (exchange->error)
        std::rethrow_exception(exchange->error);
    co_return *entries;
}

QCoro::Task<void> RemoteFolderClient::downloadRemoteFile(QString deviceId, QString remotePath, QString localPath,
    ByteProgress onProgress, std::shared_ptr<CancelHandle> cancel)
{
    // Lives in the coroutine's frame, so its destructor detaches from the handle on return and on
    // every throw.
    CancelWatch cancelWatch(std::move(cancel));
    cancelWatch.throwIfCancelled();
    const DeviceInfo device = _requirePairedDevice(deviceId);
    const std::weak_ptr<const bool> alive(_alive);
    const RemoteFolderTimings timings = _timings;
    const QDateTime startedAt = _clock.now().toLocalTime();
    auto connecting = _connect(deviceId, timings.downloadConnect);
    std::unique_ptr<PeerConnection> connection = co_await std::move(connecting);
    // The cancel action is registered only further down, so a cancel that came while connecting
    // has to be asked for here.
    if (cancelWatch.cancelled()) {
        releaseConnection(connection);
        throw TransferException(kCancelled);
    }
    const Json request = _request(QStringLiteral("file_download_request"), splitRemotePath(remotePath));

    // `header` collects bytes until the answer line is complete; from then on `headerRead` is true
    // and `sink` is set. `received` never passes `size`, and the exchange completes when the two
    // are equal.
    struct State {
        QByteArray header;
        bool headerRead = false;
        qint64 size = 0;
        qint64 received = 0;
        std::shared_ptr<FileSink> sink; // written on the pool
    };
    auto exchange = std::make_shared<Exchange>();
    auto state = std::make_shared<State>();
    // With a size of 10, 8 bytes received and a piece of 5, `taken` is 2: two bytes are appended,
    // `received` becomes 10 and the exchange completes. Completion means arrived, not yet written
    // to disk.
    const auto write = [exchange, state](const QByteArray& bytes) {
        // Bytes past the announced size are not part of the file.
        const qint64 taken = std::min(qint64(bytes.size()), state->size - state->received);
        if (taken > 0)
            state->sink->append(taken == bytes.size() ? bytes : bytes.left(qsizetype(taken)));
        state->received += taken;
        if (state->received == state->size)
            exchange->complete();
    };
    // A peer that stops sending ends the download, as a receiver that stops taking ends a send.
    auto stall = std::make_shared<QTimer>();
    stall->setSingleShot(true);
    stall->setInterval(timings.downloadStall);
    QObject::connect(stall.get(), &QTimer::timeout,
        [exchange] { exchange->fail(TransferException(QStringLiteral("Download stalled"))); });
    QPointer<PeerConnection> peer(connection.get());
    const auto onBytes = [exchange, state, write, localPath, stall, onProgress, peer](const QByteArray& bytes) {
        if (exchange->done)
            return;
        // start() on a running timer begins its interval anew, so only an unbroken silence of the
        // full interval counts as a stall.
        stall->start();
        if (state->headerRead) {
            write(bytes);
            return;
        }
        state->header.append(bytes);
        const std::optional<QByteArray> line = takeLine(state->header);
        if (!line) {
            // Tested only while no line feed has come. Once the line is complete the buffer may
            // rightly hold more, because file bytes can follow in the same piece.
            if (state->header.size() > kMaxAnswerBytes)
                exchange->fail(TransferException(kDownloadFailed));
            return;
        }
        const Json answer = parseObject(*line);
        if (!answer.is_object()) {
            exchange->fail(TransferException(kDownloadFailed));
            return;
        }
        const Json* type = json::field(answer, "type");
        if (type && type->is_string() && type->get<std::string>() == "error") {
            exchange->fail(TransferException(errorText(answer, kDownloadFailed)));
            return;
        }
        const Json* size = json::field(answer, "size");
        // An absent size reads as 0, an empty file; a value that is not an integer, or is
        // negative, fails the download.
        const std::optional<qint64> announced = size ? json::asInteger(size) : std::optional<qint64>(0);
        if (!announced || *announced < 0) {
            exchange->fail(TransferException(kDownloadFailed));
            return;
        }
        QString error;
        std::unique_ptr<StagedFile> file;
        // Folders are created only after the peer has agreed to send, so a refused download leaves
        // no empty folders behind.
        if (QDir().mkpath(QFileInfo(localPath).path()))
            file = StagedFile::create(localPath, true, &error);
        if (!file) {
            exchange->fail(TransferException(QStringLiteral("Cannot write file: ") + localPath));
            return;
        }
        state->sink = FileSink::create(std::move(file), peer);
        // Progress reports bytes written to disk, not bytes received.
        state->sink->onWritten = [total = *announced, stall, onProgress](qint64 written) {
            stall->start(); // the disk took bytes: the download moves on
            if (onProgress)
                onProgress(written, total);
        };
        // This has no effect once all bytes have arrived, because the exchange is then done; a
        // later write failure is picked up from settle() below.
        state->sink->onFailed
            = [exchange](const QString&) { exchange->fail(TransferException(QStringLiteral("Cannot write file"))); };
        // Both are set before write(), which compares against `size`, and before the next piece is
        // routed by `headerRead`.
        state->size = *announced;
        state->headerRead = true;
        // Passes on the file bytes that came behind the answer line. The call is needed even when
        // there are none: with a size of 0 it is what completes the exchange.
        write(std::exchange(state->header, {}));
    };
    watch(connection.get(), exchange, onBytes, [exchange] { exchange->fail(TransferException(kDownloadCut)); });
    cancelWatch.onCancel(connection.get(), [exchange] { exchange->fail(TransferException(kCancelled)); });
    // Must precede the move: this writes to the socket directly, which is allowed only on the
    // thread the socket belongs to.
    writeMessageLine(connection->socket(), request);
    // The answer and the file's bytes are decrypted on a thread of the connection's own; the event loop hands them to
    // the disk.
    connection->moveToOwnThread();
    // Covers a peer that never answers at all: by default it is given up after 60 s rather than
    // after the 1,800 s allowed for the whole download.
    stall->start();

    auto waiting = awaitOutcome(exchange, timings.downloadWait, QStringLiteral("Download timed out"));
    co_await std::move(waiting);
    releaseConnection(connection);
    const std::shared_ptr<FileSink> sink = state->sink;
    if (!exchange->error && sink) { // every byte arrived: the last of them on their way to the disk
        auto settling = sink->settle();
        if (!co_await std::move(settling))
            exchange->error = std::make_exception_ptr(TransferException(QStringLiteral("Cannot write file")));
    }
    // Stopped only after settling, because writes finishing in the meantime restart the timer.
    stall->stop();
    // Assigned directly, as fail() would be ignored on an exchange that has completed. This is the
    // last look at the handle: a cancel during the commit below no longer stops the download.
    if (!exchange->error && cancelWatch.cancelled()) // every byte arrived, but the caller no longer wants them
        exchange->error = std::make_exception_ptr(TransferException(kCancelled));
    if (exchange->error) {
        if (sink) {
            sink->discard();
            auto settling = sink->settle(); // the staged file goes once a write under way has ended
            co_await std::move(settling);
        }
        std::rethrow_exception(exchange->error);
    }
    // The sink exists here, since without an error the exchange was completed by write(), which
    // runs only after the sink is set.
    const std::shared_ptr<StagedFile> file = sink->file();
    QString error;
    // `error` is captured by reference, which holds because it lives in the coroutine's frame
    // until the result has been awaited.
    auto committing = QtConcurrent::run([file, &error] { return file->commit(&error); });
    if (!co_await std::move(committing))
        throw TransferException(QStringLiteral("Cannot write file: ") + localPath);
    // The file is already in place, so the download still succeeds; only the history, reached
    // through this object, is skipped.
    if (alive.expired())
        co_return;

    FinishedTransfer record = exchangeRecord(deviceId, _deviceName(deviceId, device.name), TransferDirection::receive,
        lastPathComponent(remotePath), state->size, startedAt, localPath);
    record.id = QStringLiteral("dl_") + QString::number(_clock.nowMs());
    auto recording = _ports.addHistoryRecord(std::move(record));
    co_await std::move(recording);
}

QCoro::Task<void> RemoteFolderClient::uploadToRemoteDirectory(QString deviceId, QString remoteFolder, QString localPath,
    ByteProgress progress, std::shared_ptr<CancelHandle> cancel)
{
    CancelWatch cancelWatch(std::move(cancel));
    cancelWatch.throwIfCancelled();
    const DeviceInfo device = _requirePairedDevice(deviceId);
    const std::weak_ptr<const bool> alive(_alive);
    const RemoteFolderTimings timings = _timings;
    const QDateTime startedAt = _clock.now().toLocalTime();
    const QFileInfo local(localPath);
    // The local file is checked and opened before connecting, so an unreadable one fails without
    // troubling the peer.
    if (!local.isFile())
        throw TransferException(QStringLiteral("File not found"));
    auto file = std::make_shared<QFile>(localPath);
    if (!file->open(QIODevice::ReadOnly))
        throw TransferException(QStringLiteral("Cannot read file: ") + file->errorString());
    // Read from the opened file once, then both announced to the peer and used for streaming, so
    // the two numbers agree.
    const qint64 size = file->size();

    const RemotePath remote = splitRemotePath(remoteFolder);
    const QString name = local.fileName();
    // Uploading `x.txt` to path `a/b` inside the alias asks for `a/b/x.txt`; with an empty path it
    // asks for `x.txt`.
    const RemotePath target{remote.alias, remote.path.isEmpty() ? name : remote.path + u'/' + name};
    const Json request = _request(QStringLiteral("file_upload_request"), target, size);
    auto connecting = _connect(deviceId, timings.uploadConnect);
    std::unique_ptr<PeerConnection> connection = co_await std::move(connecting);
    if (cancelWatch.cancelled()) {
        releaseConnection(connection);
        throw TransferException(kCancelled);
    }

    auto exchange = std::make_shared<Exchange>();
    auto buffer = std::make_shared<QByteArray>();
    const auto onBytes = [exchange, buffer](const QByteArray& bytes) {
        if (exchange->done)
            return;
        buffer->append(bytes);
        const std::optional<QByteArray> line = takeLine(*buffer);
        if (!line) {
            if (buffer->size() > kMaxAnswerBytes)
                exchange->fail(TransferException(kUploadRejected));
            return;
        }
        // One line decides. Any JSON object whose type is not "error" counts as consent, and no
        // particular type is required.
        const Json answer = parseObject(*line);
        if (!answer.is_object())
            exchange->fail(DecodeError("the answer to the upload request is not a JSON object"));
        else if (answer.value("type", Json()) == "error")
            exchange->fail(TransferException(errorText(answer, kUploadRejected)));
        else
            exchange->complete();
    };
    watch(connection.get(), exchange, onBytes, [exchange] { exchange->fail(TransferException(kUploadUnanswered)); });
    // A cancel while waiting ends the wait; while streaming, the cut connection ends the stream, and the peer
    // discards a file that ended short.
    cancelWatch.onCancel(connection.get(), [exchange, peer = QPointer<PeerConnection>(connection.get())] {
        exchange->fail(TransferException(kCancelled));
        if (peer)
            peer->abort(); // wherever its socket runs
    });
    // No file byte is sent until the answer has come, because the peer treats bytes as file
    // content only from that point.
    writeMessageLine(connection->socket(), request);
    auto answering
        = awaitOutcome(exchange, timings.uploadAnswer, QStringLiteral("Upload timed out waiting for an answer"));
    co_await std::move(answering);
    if (exchange->error) {
        releaseConnection(connection);
        std::rethrow_exception(exchange->error);
    }

    // The file's bytes are encrypted on a thread of the connection's own; the event loop hands it the blocks read on
    // the pool.
    connection->moveToOwnThread();
    QPointer<PeerConnection> peer(connection.get());
    std::exception_ptr failure;
    try {
        auto streaming = streamFileToConnection(peer, file, size, [progress, size](qint64 sent) {
            if (progress)
                progress(sent, size);
        });
        co_await std::move(streaming);
        // Streaming ends when the last block is handed over; this waits until the connection has
        // also sent it, or has closed, which gives false.
        auto draining = awaitConnection(peer, [](const PeerConnection& c) { return c.onOwnThread() && c.flushed(); });
        if (!co_await std::move(draining))
            throw TransferException(QStringLiteral("Connection closed during transfer"));
    } catch (...) {
        failure = std::current_exception();
    }
    // A cancel cuts the connection, so streaming fails with a connection error; the caller should
    // see "Cancelled" instead.
    if (cancelWatch.cancelled())
        failure = std::make_exception_ptr(TransferException(kCancelled));
    if (failure) {
        releaseConnection(connection);
        std::rethrow_exception(failure);
    }
    // An orderly close: the peer takes it as the end of the file.
    auto closed = std::make_shared<Exchange>();
    // Connected before the close is requested, so the signal cannot be missed. On a connection
    // already closed it might never come, hence the isOpen() test.
    QObject::connect(connection.get(), &PeerConnection::ended, connection.get(), [closed] { closed->complete(); });
    if (connection->isOpen()) {
        connection->disconnectFromHost();
        // A peer slow to close does not fail the upload: the outcome of `closed` is never looked
        // at, and the limit merely bounds the wait.
        auto closing = awaitOutcome(closed, timings.uploadAnswer, {});
        co_await std::move(closing);
    }
    releaseConnection(connection);
    if (alive.expired())
        co_return;

    FinishedTransfer record = exchangeRecord(
        deviceId, _deviceName(deviceId, device.name), TransferDirection::send, name, size, startedAt, localPath);
    record.id = QStringLiteral("ul_") + QString::number(_clock.nowMs());
    auto recording = _ports.addHistoryRecord(std::move(record));
    co_await std::move(recording);
}

} // namespace tavelo::lan
