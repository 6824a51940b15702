/*
 * Serves this device's shared folders to paired peers: listings, downloads and uploads, each
 * arriving as a JSON message from the dispatcher. A handler first authorises the connection by its
 * certificate, then finds the folder by alias and resolves the requested path inside it, and only
 * then touches the file. Listings are built on the pool; a download streams a file after a header
 * line; an upload turns the connection into raw file content fed to an Upload. `_uploads` ties
 * such a connection to its Upload until the connection ends or the upload is aborted.
 */
#include "shared_folder_server.h"

#include "services/connections/message_dispatch.h"
#include "services/connections/peer_connection.h"
#include "services/connections/socket_stream.h"
#include "services/connections/staged_file.h"
#include "services/folders/shared_folders.h"
#include "services/records/folder_records.h"
#include "services/records/json_fields.h"
#include "services/security/protocol_security.h"
#include "services/transfers/transfer_paths.h"
#include "tavelo_lan_folders_log.h"

#include <qcoro/qcorofuture.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace tavelo::lan {

namespace {

namespace fs = std::filesystem;

// Writes to the socket directly, so it may be called only while the socket still runs on this
// thread, before moveToOwnThread().
void answerError(PeerConnection* connection, const QString& message)
{
    writeMessageLine(connection->socket(), Json{{"type", "error"}, {"message", message.toStdString()}});
}

// A text value, "" for null or absent; nothing for any other type.
std::optional<QString> textOrEmpty(const Json& message, const char* key)
{
    const Json* v = json::field(message, key);
    if (!v || v->is_null())
        return QString();
    if (!v->is_string())
        return std::nullopt;
    return json::text(*v);
}

// Alias and path of a listing or download: the two keys, or the older combined "path" when "alias" is absent.
// Nothing when a value is neither a text nor null (the request then ends without an answer).
std::optional<RemotePath> readRequestPath(const Json& message)
{
    // The presence of the key decides, not its value: `{"alias": null, "path": "x"}` takes this
    // branch with an empty alias and is not read as a combined path.
    if (message.contains("alias")) {
        const std::optional<QString> alias = textOrEmpty(message, "alias");
        const std::optional<QString> path = textOrEmpty(message, "path");
        if (!alias || !path)
            return std::nullopt;
        return RemotePath{*alias, *path};
    }
    const std::optional<QString> combined = textOrEmpty(message, "path");
    if (!combined)
        return std::nullopt;
    return splitCombinedRequestPath(*combined);
}

std::optional<struct stat> lstatOf(const QString& path)
{
    struct stat st { };
    // Describes a link itself and not what it points to. Any failure, including a path that does
    // not exist, gives nothing.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return st;
}

bool isLink(const QString& path)
{
    // False for a path that does not exist, which lets the listing answer "not found" for it and
    // keep "access denied" for real links.
    const auto st = lstatOf(path);
    return st && S_ISLNK(st->st_mode);
}

QDateTime modifiedOf(const struct stat& st)
{
    // Whole milliseconds: 1,700,000,000 s and 123,456,789 ns give 1,700,000,000,123.
    return QDateTime::fromMSecsSinceEpoch(qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1'000'000)
        .toLocalTime();
}

// Whether a requested path may be looked at inside its folder: contained lexically and free of control
// characters (a NUL would cut the path short at the system call).
bool lexicallyInside(const QString& folderPath, const QString& target)
{
    // Looks at the text of the path alone. Links on the way are a matter for isLink() and
    // resolveWithin(), which the callers apply as well.
    return !hasControlCharacters(target) && isPathWithin(folderPath, target);
}

} // namespace

// One upload being received: bytes go into a staged file beside the target (written on the pool), which replaces the
// target only when exactly the announced number of bytes arrived before the peer closed.
class SharedFolderServer::Upload final : public QObject {
public:
    // The server is the QObject parent, so uploads under way are deleted with it. The sink is
    // shared because _complete() goes on using it after this object has been deleted.
    Upload(SharedFolderServer& owner, PeerConnection* connection, std::unique_ptr<StagedFile> file, qint64 size,
        FinishedTransfer record)
        : QObject(&owner)
        , _owner(owner)
        , _connection(connection)
        , _sink(FileSink::create(std::move(file), connection))
        , _size(size)
        , _record(std::move(record))
    {
        // Guarded, since the sink can outlive this object and report a failed write afterwards.
        _sink->onFailed = [self = QPointer<Upload>(this)](const QString&) {
            if (self)
                self->_abort(QStringLiteral("write_failed"));
        };
        // One interval at a time: _checkThroughput() starts the next only when the upload has
        // passed.
        _timer.setSingleShot(true);
        _timer.setInterval(owner._throughputInterval);
        connect(&_timer, &QTimer::timeout, this, &Upload::_checkThroughput);
    }

    void start()
    {
        // The record is created without a start time; it is filled in here, once the peer has been
        // told to send.
        _record.startedAt = _owner._clock.now().toLocalTime();
        _timer.start();
    }

    void onData(const QByteArray& bytes)
    {
        if (_finished || bytes.isEmpty())
            return;
        // One byte too many ends the whole upload; nothing is cut to fit. With 10 announced and 8
        // received, a piece of 5 would make 13, so it is not appended and the staged file is
        // discarded.
        if (_received + bytes.size() > _size) {
            _abort(QStringLiteral("size_exceeded"));
            return;
        }
        _sink->append(bytes);
        // Counts bytes handed to the sink, which may still be waiting to be written; _complete()
        // waits for them.
        _received += bytes.size();
    }

    // The connection ended: closed by the peer (complete when every announced byte is in) or an error.
    void onClosed(bool byPeer)
    {
        // Bytes still in the socket are counted before judging, or a complete upload could look
        // short. They may also exceed the size, in which case onData() has aborted and the next
        // test returns.
        if (QSslSocket* s = _connection ? _connection->socket() : nullptr; s && s->bytesAvailable() > 0)
            onData(s->readAll());
        if (_finished)
            return;
        // Set before completing, so that neither the timer nor a late write failure can abort an
        // upload that is being saved.
        _finished = true;
        _timer.stop();
        // Both conditions are needed: 99 of 100 bytes are discarded even after an orderly close,
        // and 100 of 100 are discarded after an error. An announced size of 0 completes on a plain
        // close.
        if (!byPeer || _received != _size) {
            qCInfo(lcTaveloLanFolders).noquote()
                << QStringLiteral("[Share] upload to %1 ended at %2 of %3 bytes; discarded")
                       .arg(_sink->file()->finalPath())
                       .arg(_received)
                       .arg(_size);
            _sink->discard();
            return;
        }
        // The task is not awaited; a QCoro coroutine starts at once and keeps running when its
        // task object is dropped.
        _complete();
    }

private:
    void _checkThroughput()
    {
        if (_finished)
            return;
        // Judges the bytes since the last check together with the total. With 400 at the last
        // check and 1,000 now, it is given 600 and 1,000.
        if (!uploadKeepsUp(_size, _received - _lastCheck, _received)) {
            _abort(QStringLiteral("throughput_too_low"));
            return;
        }
        _lastCheck = _received;
        _timer.start();
    }

    void _abort(const QString& reason)
    {
        if (_finished)
            return;
        // Set first, so that anything the steps below set off finds the upload already over.
        _finished = true;
        _timer.stop();
        _sink->discard();
        qCInfo(lcTaveloLanFolders).noquote()
            << QStringLiteral("[Share] upload to %1 aborted: %2").arg(_sink->file()->finalPath(), reason);
        // The upload leaves the table before the connection is dropped, so the close that follows
        // finds no upload and is not handled a second time.
        PeerConnection* c = _connection;
        _owner._forgetUpload(c);
        if (c)
            _owner._server.dropConnection(c);
    }

    // Waits for the bytes to be written, renames the staged file onto the target (on a worker thread: it waits for
    // the disk), then records it.
    QCoro::Task<void> _complete()
    {
        // Everything needed later is copied before the first wait, because this object is deleted
        // while the coroutine sleeps. `owner` then tells whether the server still exists.
        std::shared_ptr<FileSink> sink = _sink;
        std::shared_ptr<StagedFile> file = sink->file();
        QPointer<SharedFolderServer> owner(&_owner);
        FinishedTransfer record = _record;
        const qint64 received = _received;
        const Clock& clock = _owner._clock;
        HistorySink history = _owner._history;
        _owner._forgetUpload(_connection); // deletes this object later; only locals from here on

        // From here the result of settle() reports a failed write, and the callback has no one
        // left to tell.
        sink->onFailed = {};
        auto settling = sink->settle();
        if (!co_await std::move(settling)) {
            qCWarning(lcTaveloLanFolders).noquote()
                << QStringLiteral("[Share] upload to %1 not saved: a write failed").arg(file->finalPath());
            sink->discard();
            co_return;
        }
        QString error;
        // `error` may be captured by reference, as it stays in the coroutine's frame until the
        // commit has been awaited.
        auto committing = QtConcurrent::run([file, &error] { return file->commit(&error); });
        const bool committed = co_await std::move(committing);
        if (!committed) {
            qCWarning(lcTaveloLanFolders).noquote()
                << QStringLiteral("[Share] upload to %1 not saved: %2").arg(file->finalPath(), error);
            co_return;
        }
        qCInfo(lcTaveloLanFolders).noquote()
            << QStringLiteral("[Share] received %1 bytes into %2").arg(received).arg(file->finalPath());
        // The file is saved by now; without a server or a history only the record is skipped.
        // `clock` is read after this test, since it was reached through the server.
        if (!owner || !history)
            co_return;
        record.id = QStringLiteral("rx_ul_") + QString::number(clock.nowMs());
        // The record was created with a size of 0, so the real count is entered here. first()
        // relies on exchangeRecord() having listed the one file.
        record.files.first().size = received;
        record.totalBytes = received;
        co_await history(std::move(record));
    }

    SharedFolderServer& _owner;
    QPointer<PeerConnection> _connection;
    std::shared_ptr<FileSink> _sink;
    const qint64 _size;
    qint64 _received = 0;
    qint64 _lastCheck = 0;
    bool _finished = false;
    QTimer _timer;
    FinishedTransfer _record;
};

// An empty `peerIdOf` falls back to certIdOf(), which reads the identity from the connection's
// certificate.
SharedFolderServer::SharedFolderServer(const SharedFolders& folders, MessageDispatch& server,
    std::function<bool(const QString&)> isPaired, const Clock& clock, HistorySink history, PeerIdOf peerIdOf,
    QObject* parent)
    : QObject(parent)
    , _folders(folders)
    , _server(server)
    , _isPaired(std::move(isPaired))
    , _peerIdOf(peerIdOf ? std::move(peerIdOf) : PeerIdOf(&SharedFolderServer::certIdOf))
    , _clock(clock)
    , _history(std::move(history))
{
}

SharedFolderServer::~SharedFolderServer() = default;

void SharedFolderServer::registerHandlers()
{
    // The lambdas hold this object, so it must exist for as long as the dispatcher may call them.
    // Listings and downloads are each reachable under two message types with the same handler.
    const auto list = [this](PeerConnection* c, const Json& m) { _handleDirListRequest(c, m); };
    const auto download = [this](PeerConnection* c, const Json& m) { _handleFileDownloadRequest(c, m); };
    _server.registerHandler(QStringLiteral("dir_list_request"), list);
    _server.registerHandler(QStringLiteral("list_directory"), list);
    _server.registerHandler(QStringLiteral("file_download_request"), download);
    _server.registerHandler(QStringLiteral("download_file"), download);
    _server.registerHandler(QStringLiteral("file_upload_request"),
        [this](PeerConnection* c, const Json& m) { _handleFileUploadRequest(c, m); });
}

bool SharedFolderServer::isFileAccessAuthorized(
    const std::function<bool(const QString&)>& isPaired, const std::optional<QString>& certId)
{
    // Without an identity, or with an empty one, access is refused and `isPaired` is not
    // consulted.
    return certId && !certId->isEmpty() && isPaired(*certId);
}

std::optional<QString> SharedFolderServer::certIdOf(const PeerConnection* connection)
{
    // Gives nothing when there is no connection, no socket or no certificate, which
    // isFileAccessAuthorized() treats as a refusal.
    const QSslSocket* socket = connection ? connection->socket() : nullptr;
    if (!socket)
        return std::nullopt;
    const QSslCertificate cert = socket->peerCertificate();
    if (cert.isNull())
        return std::nullopt;
    return ProtocolSecurity::cnFromCert(cert);
}

bool SharedFolderServer::_authorizeFileAccess(PeerConnection* connection)
{
    // Each request handler calls this before anything else. The refusal is answered here, so the
    // handler only has to return.
    if (isFileAccessAuthorized(_isPaired, _peerIdOf(connection)))
        return true;
    qCInfo(lcTaveloLanFolders).noquote() << "[Share] folder request from" << connection->address()
                                         << "refused: not a paired device";
    answerError(connection, kNotPaired);
    return false;
}

std::pair<QString, QString> SharedFolderServer::_senderOf(const Json& message)
{
    // This is what the peer says about itself. It goes into history records only; access is
    // decided by the certificate. The two values fall back separately: a sender with just an id
    // "x" gives ("x", "Unknown").
    std::pair<QString, QString> idAndName{QStringLiteral("unknown"), QStringLiteral("Unknown")};
    if (const Json* sender = json::field(message, "sender"); sender && sender->is_object()) {
        if (const Json* id = json::field(*sender, "id"); id && id->is_string())
            idAndName.first = json::text(*id);
        if (const Json* name = json::field(*sender, "name"); name && name->is_string())
            idAndName.second = json::text(*name);
    }
    return idAndName;
}

void SharedFolderServer::_handleDirListRequest(PeerConnection* connection, const Json& message)
{
    if (!_authorizeFileAccess(connection))
        return;
    const std::optional<RemotePath> request = readRequestPath(message);
    if (!request)
        return;

    Json entries = Json::array();
    // An empty alias asks for the top level: every shared folder appears under its alias as a
    // folder of size 0, dated now, and no disk is touched.
    if (request->alias.isEmpty()) {
        const QDateTime now = _clock.now().toLocalTime();
        for (const SharedDirectory& d : _folders.getSharedDirectories())
            entries.push_back(RemoteDirEntry{d.alias, true, 0, now}.toJson());
        writeMessageLine(connection->socket(), Json{{"type", "dir_list_response"}, {"entries", std::move(entries)}});
        return;
    }
    const std::optional<SharedDirectory> folder = _folders.find(request->alias);
    if (!folder) {
        answerError(connection, kNotFound);
        return;
    }
    const QString target = joinShared(folder->path, request->path);
    // The text of the path is tested first, so a path outside the folder or with control
    // characters never reaches a system call.
    if (!lexicallyInside(folder->path, target) || isLink(canonicalPath(target))) {
        answerError(connection, kAccessDenied);
        return;
    }
    if (!QFileInfo(canonicalPath(target)).isDir()) {
        answerError(connection, kNotFound);
        return;
    }
    // The last test resolves the path, and its result, not `target`, is the path that gets listed.
    const std::optional<QString> real = resolveWithin(folder->path, target, true);
    if (!real) {
        answerError(connection, kAccessDenied);
        return;
    }
    _listOnPool(connection, *real);
}

QCoro::Task<void> SharedFolderServer::_listOnPool(QPointer<PeerConnection> connection, QString folder)
{
    // A folder of a hundred thousand entries takes a while to read and to write out: on the pool, never on the
    // event loop. The answer is the whole line, ready to send.
    QFuture<std::optional<QByteArray>> listing = QtConcurrent::run([folder]() -> std::optional<QByteArray> {
        Json entries = Json::array();
        try {
            // Opening or advancing the iterator throws on failure, for instance without read
            // permission; the catch below turns that into an empty result and so into an error
            // answer.
            for (const fs::directory_entry& entry :
                fs::directory_iterator(fs::path(QFile::encodeName(folder).toStdString()))) {
                std::error_code error;
                // Links are left out because requests for them are refused as well. An entry whose
                // kind cannot be read is skipped too.
                if (entry.is_symlink(error) || error)
                    continue;
                struct stat st { };
                // An entry removed since the iterator read it is skipped, so one vanished file
                // does not spoil the listing.
                if (::lstat(entry.path().c_str(), &st) != 0)
                    continue;
                const QString name = QFile::decodeName(QByteArray::fromStdString(entry.path().filename().native()));
                entries.push_back(
                    RemoteDirEntry{name, S_ISDIR(st.st_mode), qint64(st.st_size), modifiedOf(st)}.toJson());
            }
        } catch (const std::exception& e) {
            qCInfo(lcTaveloLanFolders).noquote() << "[Share] listing of" << folder << "failed:" << e.what();
            return std::nullopt;
        }
        const Json answer{{"type", "dir_list_response"}, {"entries", std::move(entries)}};
        return messageLine(answer);
    });
    const std::optional<QByteArray> line = co_await std::move(listing);
    // While the pool was busy the connection may have been deleted, dropped or stripped of its
    // socket; then there is no one to answer.
    if (!connection || connection->dropped || !connection->socket())
        co_return;
    if (!line) {
        answerError(connection, kListFailed);
        co_return;
    }
    connection->socket()->write(*line);
}

void SharedFolderServer::_handleFileDownloadRequest(PeerConnection* connection, const Json& message)
{
    if (!_authorizeFileAccess(connection))
        return;
    const std::optional<RemotePath> request = readRequestPath(message);
    if (!request)
        return;
    const std::optional<SharedDirectory> folder = _folders.find(request->alias);
    // The top level holds only folders, so an empty alias can never name a file.
    if (request->alias.isEmpty() || !folder) {
        answerError(connection, kNotFound);
        return;
    }
    const QString target = joinShared(folder->path, request->path);
    if (!lexicallyInside(folder->path, target)) {
        answerError(connection, kAccessDenied);
        return;
    }
    const QString canonical = canonicalPath(target);
    std::optional<QString> real;
    // A link, a folder or a path that does not exist leaves `real` empty, which becomes a
    // descriptor of -1 and the "not found" answer below.
    if (!isLink(canonical) && QFileInfo(canonical).isFile())
        real = resolveWithin(folder->path, target, true);
    // The last component is opened without following a link, so a link put there after the checks is refused.
    const int fd = real ? ::open(QFile::encodeName(*real).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC) : -1;
    struct stat st { };
    // The kind and size are read from the opened descriptor, so they belong to the very file that
    // will be sent even if the path is replaced meanwhile.
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (fd >= 0)
            ::close(fd);
        answerError(connection, kNotFound);
        return;
    }
    auto file = std::make_shared<QFile>();
    // Once open() succeeds the QFile closes the descriptor; until then that remains this
    // function's duty, hence the close on failure.
    if (!file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        answerError(connection, kNotFound);
        return;
    }

    const auto [senderId, senderName] = _senderOf(message);
    const QString name = lastPathComponent(request->path.isEmpty() ? request->alias : request->path);
    FinishedTransfer record = exchangeRecord(
        senderId, senderName, TransferDirection::send, name, qint64(st.st_size), _clock.now().toLocalTime(), target);
    // The file's bytes follow this line on the same connection without a further word from the
    // peer. It is written before _serveDownload() moves the socket to another thread.
    writeMessageLine(connection->socket(), Json{{"type", "file_data"}, {"size", std::int64_t(st.st_size)}});
    _serveDownload(connection, std::move(file), qint64(st.st_size), std::move(record));
}

QCoro::Task<void> SharedFolderServer::_serveDownload(
    QPointer<PeerConnection> connection, std::shared_ptr<QFile> file, qint64 size, FinishedTransfer record)
{
    // The server may be destroyed while the file is being sent; no member is used after a wait
    // until this has been tested.
    QPointer<SharedFolderServer> self(this);
    const QString path = record.savedPath.value_or(QString());
    bool sent = false;
    // The file's bytes are encrypted on a thread of the connection's own; the event loop hands it the blocks read on
    // the pool.
    connection->moveToOwnThread();
    try {
        auto streaming = streamFileToConnection(connection, file, size);
        co_await std::move(streaming);
        auto draining
            = awaitConnection(connection, [](const PeerConnection& c) { return c.onOwnThread() && c.flushed(); });
        // True only when every byte has left. If streaming throws, `sent` keeps its initial false.
        sent = co_await std::move(draining);
    } catch (const std::exception& e) {
        qCInfo(lcTaveloLanFolders).noquote() << QStringLiteral("[Share] download of %1 failed: %2").arg(path, e.what());
    }
    file->close();
    if (!self)
        co_return;
    // A failed download is cut off, not closed in order; the peer sees fewer bytes than announced
    // and does not take the file as whole.
    if (!sent) {
        if (connection)
            _server.dropConnection(connection);
        co_return;
    }
    // An orderly close once every byte has left: the peer reads the end of the file, then the end of the stream.
    if (connection)
        connection->disconnectFromHost();
    qCInfo(lcTaveloLanFolders).noquote() << QStringLiteral("[Share] sent %1 (%2 bytes)").arg(path).arg(size);
    record.id = QStringLiteral("tx_dl_") + QString::number(_clock.nowMs());
    // The history is optional; without it the download is only logged.
    if (_history)
        co_await _history(std::move(record));
}

void SharedFolderServer::_handleFileUploadRequest(PeerConnection* connection, const Json& message)
{
    if (!_authorizeFileAccess(connection))
        return;
    // Uploads understand the two separate keys only. An absent alias reads as empty, and a value
    // of the wrong type ends the request without an answer.
    const std::optional<QString> alias = textOrEmpty(message, "alias");
    const std::optional<QString> path = textOrEmpty(message, "path");
    const Json* sizeValue = json::field(message, "size");
    if (!alias || !path || (sizeValue && !sizeValue->is_null() && !sizeValue->is_number_integer()))
        return;
    // Compared as unsigned, because a number above 2^63 - 1 does not fit a qint64. Such a size
    // becomes kMaxUploadBytes + 1, which the next test refuses; an absent size becomes 0.
    const bool tooLarge = sizeValue && sizeValue->is_number_unsigned()
        && sizeValue->get<std::uint64_t>() > std::uint64_t(kMaxUploadBytes);
    const qint64 size = tooLarge ? kMaxUploadBytes + 1 : json::asInteger(sizeValue).value_or(0);
    if (size < 0 || size > kMaxUploadBytes) {
        // Unlike the refusals below, which leave the connection open, this one also ends it.
        answerError(connection, kInvalidSize);
        // Nothing more is read; the connection closes once the answer is out.
        connection->takeOverForRawBytes([](const QByteArray&) {});
        if (QSslSocket* s = connection->socket())
            s->disconnectFromHost();
        return;
    }
    const std::optional<SharedDirectory> folder = _folders.find(*alias);
    if (!folder) {
        answerError(connection, kNotShared);
        return;
    }
    // Decided before the path is examined, so a read-only folder is never touched by an upload.
    if (folder->readOnly) {
        answerError(connection, kReadOnly);
        return;
    }

    const QString target = joinShared(folder->path, *path);
    const QString canonical = canonicalPath(target);
    // Empty for a new file, but also for a path outside the folder, which is not looked up on disk
    // and is refused by the condition below.
    const std::optional<struct stat> existing
        = lexicallyInside(folder->path, target) ? lstatOf(canonical) : std::nullopt;
    std::optional<QString> real;
    // The target must name a file below the folder, neither a link nor a folder, in a parent that is not a link,
    // and must not take a name the receiving side keeps for its partial files.
    if (lexicallyInside(folder->path, target) && canonical != canonicalPath(folder->path)
        && !isReservedRelativePath(*path) && (!existing || S_ISREG(existing->st_mode))
        && !isLink(QFileInfo(canonical).path()))
        real = resolveWithin(folder->path, target, false);
    if (!real) {
        answerError(connection, kAccessDenied);
        return;
    }
    const QString parent = QFileInfo(*real).path();
    QString error;
    std::unique_ptr<StagedFile> file;
    // Folders absent on the way to the target are created. The staged file is made beside the
    // target, so that committing it later is a rename.
    if (QDir().mkpath(parent))
        file = StagedFile::create(*real, false, &error);
    else
        error = QStringLiteral("cannot create ") + parent;
    // Checked again now that the staged file exists: its parent's real path must lie in the shared
    // folder's real path, which catches a folder swapped for a link between the first check and
    // the creation.
    const std::optional<QString> realRoot = resolveWithin(folder->path, folder->path, true);
    if (file && (!realRoot || !isPathWithin(*realRoot, file->parentRealPath()))) {
        answerError(connection, kAccessDenied);
        return; // the staged file is removed with its object
    }
    if (!file) {
        qCWarning(lcTaveloLanFolders).noquote() << QStringLiteral("[Share] upload to %1 refused: %2").arg(*real, error);
        answerError(connection, kCannotWrite);
        return;
    }

    const auto [senderId, senderName] = _senderOf(message);
    // Size and start time are left blank here; Upload fills them in when it starts and when it
    // completes.
    FinishedTransfer record
        = exchangeRecord(senderId, senderName, TransferDirection::receive, lastPathComponent(*path), 0, {}, target);
    auto* upload = new Upload(*this, connection, std::move(file), size, std::move(record));
    // The entry lets _onConnectionClosed() find the upload, so it is made before any byte or close
    // can arrive.
    _uploads.insert(connection, upload);
    // From here every byte on the connection is file content; set before the answer lets the peer send any.
    QPointer<Upload> guard(upload);
    connection->takeOverForRawBytes([guard](const QByteArray& bytes) {
        if (guard)
            guard->onData(bytes);
    });
    // The peer waits for this line before sending content. It is written before the move, while
    // the socket still belongs to this thread.
    writeMessageLine(connection->socket(), Json{{"type", "upload_ok"}});
    // The file's bytes are decrypted on a thread of the connection's own; the event loop hands them to the disk.
    connection->moveToOwnThread();
    upload->start();
}

void SharedFolderServer::_onConnectionClosed(PeerConnection* connection, const QString& reason)
{
    Upload* upload = _uploads.value(connection);
    if (!upload)
        return;
    // A reason beginning with "error: " marks a broken connection, for which the upload is
    // discarded whatever its byte count. Other reasons count as a close by the peer.
    upload->onClosed(!reason.startsWith(QLatin1String("error: ")));
    // Needed when onClosed() discarded the upload; if it went on to _complete(), the entry is
    // already gone and this does nothing.
    _forgetUpload(connection);
}

void SharedFolderServer::_forgetUpload(PeerConnection* connection)
{
    // take() removes the entry first, so a repeated call is harmless. Deletion is deferred because
    // the upload's own methods call this and are still running.
    if (Upload* upload = _uploads.take(connection))
        upload->deleteLater();
}

} // namespace tavelo::lan
