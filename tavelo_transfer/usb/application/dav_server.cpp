#include "dav_server.h"

#include "dav_xml.h"
#include "tavelo_usb_application_log.h"

#include "platform/openssl_util.h"
#include "tavelo_core/utf8.h"
#include "usb/domain/android_path.h"

#include <openssl/crypto.h>
#include <openssl/sha.h>

#include <qcoro/qcorofuture.h>

#include <QHash>
#include <QPointer>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <coroutine>
#include <list>

#include <netdb.h>
#include <sys/socket.h>

namespace tavelo::usb {

namespace {

using http::HttpRequest;
using http::HttpResponse;

const char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
constexpr int kAlphabetSize = 36;
const QByteArray kXmlType = QByteArrayLiteral("application/xml; charset=utf-8");
const QByteArray kFiniteDepthError = QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<D:error "
                                                       "xmlns:D=\"DAV:\">\n  <D:propfind-finite-depth/>\n</D:error>\n");
// Pulled bytes a GET hands to the socket in one write, at most (plus one chunk).
constexpr qint64 kGetBatchBytes = 1024 * 1024;

QString latin(const QByteArray& bytes)
{
    return QString::fromUtf8(bytes);
}

std::optional<QString> optionalHeader(const HttpRequest& request, QByteArrayView name)
{
    if (!request.hasHeader(name))
        return std::nullopt;
    return latin(request.header(name));
}

bool hasControlCharacter(const QString& text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7F; });
}

QByteArray sha256(const QByteArray& data)
{
    QByteArray digest(SHA256_DIGEST_LENGTH, '\0');
    SHA256(reinterpret_cast<const unsigned char*>(data.constData()), static_cast<size_t>(data.size()),
        reinterpret_cast<unsigned char*>(digest.data()));
    return digest;
}

// The request body, pulled by the file system's write one block at a time.
class RequestBodySource : public ByteChunkSource {
public:
    explicit RequestBodySource(HttpRequest& request)
        : _request(request)
    {
    }
    QCoro::Task<std::optional<QByteArray>> next() override
    {
        QByteArray bytes = co_await _request.readSome(http::kIoBlockBytes);
        if (bytes.isEmpty())
            co_return std::nullopt;
        co_return bytes;
    }

private:
    HttpRequest& _request;
};

// The bytes of a pull, taken one chunk at a time when the answer has room for them, so that the pull never runs far
// ahead of a slow client: next() waits for a chunk and gives none once the pull has ended; failure() tells a pull that
// ended early from a complete one. The waiting consumer is resumed from the event loop, never from inside the
// stream's signal.
class PulledChunks : public QObject {
public:
    explicit PulledChunks(std::unique_ptr<ByteChunkStream> stream)
        : _stream(std::move(stream))
    {
        connect(_stream.get(), &ByteChunkStream::readyRead, this, &PulledChunks::wake);
        connect(_stream.get(), &ByteChunkStream::closed, this, &PulledChunks::wake);
    }

    QCoro::Task<std::optional<QByteArray>> next()
    {
        while (!_stream->hasChunk() && !_stream->isClosed())
            co_await Wait{this};
        if (!_stream->hasChunk())
            co_return std::nullopt;
        // The chunks waiting now go out as one write (a phone's pull arrives in small pieces).
        QByteArray bytes = _stream->takeChunk();
        while (_stream->hasChunk() && bytes.size() < kGetBatchBytes)
            bytes += _stream->takeChunk();
        co_return bytes;
    }
    const std::optional<QString>& failure() const { return _stream->error(); }

private:
    struct Wait {
        PulledChunks* self;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> waiter) noexcept { self->_waiter = waiter; }
        void await_resume() const noexcept { }
    };

    void wake()
    {
        if (!_waiter || _wakePosted)
            return;
        _wakePosted = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                _wakePosted = false;
                if (auto waiter = std::exchange(_waiter, {}))
                    waiter.resume();
            },
            Qt::QueuedConnection);
    }

    std::unique_ptr<ByteChunkStream> _stream;
    std::coroutine_handle<> _waiter;
    bool _wakePosted = false;
};

// Whether a change of one path may touch the other: the same entry, or one below the other, letter case ignored as
// the phone's storage ignores it.
bool overlaps(const QString& a, const QString& b)
{
    return AndroidPath::isWithinIgnoringCase(a, b) || AndroidPath::isWithinIgnoringCase(b, a);
}

// Whether `to` names the entry `from` in other letter case: a MOVE between them renames it.
bool respells(const QString& from, const QString& to)
{
    return from != to && AndroidPath::sameEntry(from, to);
}

// The ordered steps in which the server changes the phone: a step runs only once every step that came before it and
// touches an overlapping path (letter case ignored) has ended, so that a check and the change it guards are one step
// for those paths. Steps on unrelated paths run side by side.
class PathSteps {
public:
    class Held {
    public:
        Held(PathSteps* steps, quint64 id)
            : _steps(steps)
            , _id(id)
        {
        }
        Held(Held&& other) noexcept
            : _steps(std::exchange(other._steps, nullptr))
            , _id(other._id)
        {
        }
        Held& operator=(Held&&) = delete;
        ~Held()
        {
            if (_steps)
                _steps->leave(_id);
        }

    private:
        PathSteps* _steps;
        quint64 _id;
    };

    // Waits for the earlier steps on paths that overlap any of `paths`; the step lasts while the result lives.
    QCoro::Task<Held> enter(QStringList paths)
    {
        const quint64 id = ++_lastId;
        for (QString& path : paths)
            path = AndroidPath::caseKey(path);
        _steps.push_back(Step{id, std::move(paths), {}});
        // A request dropped while it waits takes its place in the line with it.
        struct Pending {
            PathSteps* steps;
            quint64 id;
            bool handed = false;
            ~Pending()
            {
                if (!handed)
                    steps->leave(id);
            }
        } pending{this, id};
        while (blocked(id))
            co_await Wait{this, id};
        pending.handed = true;
        co_return Held(this, id);
    }

private:
    struct Step {
        quint64 id;
        QStringList paths; // their case keys (AndroidPath::caseKey)
        std::coroutine_handle<> waiter;
    };
    struct Wait {
        PathSteps* steps;
        quint64 id;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> waiter) noexcept
        {
            if (Step* step = steps->find(id))
                step->waiter = waiter;
        }
        void await_resume() const noexcept { }
    };

    Step* find(quint64 id)
    {
        const auto it = std::find_if(_steps.begin(), _steps.end(), [&](const Step& s) { return s.id == id; });
        return it == _steps.end() ? nullptr : &*it;
    }
    bool blocked(quint64 id) const
    {
        const auto self = std::find_if(_steps.begin(), _steps.end(), [&](const Step& s) { return s.id == id; });
        for (auto it = _steps.begin(); it != self; ++it) {
            for (const QString& a : it->paths) {
                for (const QString& b : self->paths) {
                    if (AndroidPath::isWithin(a, b) || AndroidPath::isWithin(b, a))
                        return true;
                }
            }
        }
        return false;
    }
    void leave(quint64 id)
    {
        std::erase_if(_steps, [&](const Step& s) { return s.id == id; });
        // The waiters go on from the event loop, never from inside the step that ended.
        for (const Step& step : _steps) {
            if (!step.waiter)
                continue;
            QMetaObject::invokeMethod(
                &_context,
                [this, id = step.id] {
                    Step* waiting = find(id);
                    if (waiting && waiting->waiter && !blocked(id))
                        std::exchange(waiting->waiter, {}).resume();
                },
                Qt::QueuedConnection);
        }
    }

    std::list<Step> _steps; // in the order they came
    quint64 _lastId = 0;
    QObject _context; // queued resumptions die with the steps
};

} // namespace

// ---------------------------------------------------------------------------------------------------------------------
// The request side of the server, shared with every request in flight so that a request outlives a stopped server.
class DavServer::Core {
public:
    std::shared_ptr<AndroidFileSystem> fs;
    QString root;
    QString volumeName;
    QString alias;
    QString token;
    QString volumeSegment; // the volume name as written in the prefix (percent-encoded)
    QString volumeDecoded; // and as it reads after decoding
    QString prefix;
    QByteArray credentialsDigest; // SHA-256 of "tavelo:<password>"
    quint16 port = 0; // of both listeners
    DavLockManager locks;
    PathSteps steps;
    // The server's changes, counted: the count at the last change of a path (or of a folder above it, which changes
    // everything below) is that path's generation; paths the server never changed have the count it started with,
    // a random number, so that tags differ between servers. Paths are kept by their case keys, as the phone's
    // storage tells them apart.
    quint64 changes = 0;
    QHash<QString, quint64> changedAt; // by case key

    Core(std::shared_ptr<AndroidFileSystem> fileSystem, QString name, const Clock& clock, SecureRandomBytes random)
        : fs(std::move(fileSystem))
        , root(fs->root())
        , volumeName(std::move(name))
        , alias(DavServer::hostAliasFor(volumeName))
        , locks(clock, random)
    {
        const QByteArray seed = random(4);
        for (const char byte : seed)
            changes0 = (changes0 << 8) | static_cast<unsigned char>(byte);
        changes = changes0;
    }

    static QCoro::Task<void> handle(std::shared_ptr<Core> core, HttpRequest& request, HttpResponse& response);

    // The generation of `path`.
    quint64 generationOf(const QString& path) const
    {
        quint64 generation = changes0;
        const QString rootKey = AndroidPath::caseKey(root);
        for (QString at = AndroidPath::caseKey(path);; at = AndroidPath::parentOf(at)) {
            generation = std::max(generation, changedAt.value(at, 0));
            if (at.size() <= 1 || at == rootKey)
                break;
        }
        return generation;
    }
    // Records a change of `path` and everything below it.
    void changed(const QString& path)
    {
        const QString key = AndroidPath::caseKey(path);
        const QString below = key + QLatin1Char('/');
        for (auto it = changedAt.begin(); it != changedAt.end();)
            it = it.key().startsWith(below) ? changedAt.erase(it) : std::next(it);
        changedAt.insert(key, ++changes);
    }
    QString tagOf(const AndroidFsEntry& entry) const
    {
        return entityTag(entry, generationOf(entry.path), isRecentlyModified(entry, locks.now()));
    }
    quint64 changes0 = 0; // the count the server started with

private:
    QCoro::Task<void> dispatch(HttpRequest& request, HttpResponse& response);
    bool fromLocalClient(const HttpRequest& request) const;
    bool authorized(const HttpRequest& request) const;
    std::optional<QString> relativePath(const QString& urlPath) const;
    QString hrefForRequested(const QString& relative) const;
    // Whether a change of `path` is refused for a lock whose token the request's If header does not name (see
    // DavLockManager::protecting for `subtree` and `membership`).
    bool blockedByLock(const HttpRequest& request, const QString& path, bool subtree, bool membership);
    // The status that the request's conditions (If-Match, If-None-Match and the If header) answer for `path` and its
    // current `entry`, or 0 when the request may go on. `safe`: a GET or HEAD, whose failed If-None-Match is 304.
    QCoro::Task<int> preconditions(
        const HttpRequest& request, QString path, std::optional<AndroidFsEntry> entry, bool safe);
    QCoro::Task<bool> ifListHolds(DavXml::IfList list, QString path, std::optional<AndroidFsEntry> entry);
    // The status that refuses a write of `path` (conditions, then locks) as the file stands now, or 0.
    QCoro::Task<int> refusal(const HttpRequest& request, QString path, std::optional<AndroidFsEntry> entry);
    // Whether a Destination names this server: a path, or an http URL of one of its host names and its port.
    bool sameAuthority(const QString& destination) const;
    bool isOwnHostName(const QString& host) const;
    // The checks and the change of a MOVE or COPY, inside the step of both paths; the status.
    QCoro::Task<int> moveOrCopyStep(
        const HttpRequest& request, QString path, QString destination, bool move, bool shallow);

    QCoro::Task<void> options(HttpResponse& response);
    QCoro::Task<void> propfind(HttpRequest& request, HttpResponse& response, QString path, QString relative);
    QCoro::Task<void> get(HttpRequest& request, HttpResponse& response, QString path, bool withBody);
    QCoro::Task<void> put(HttpRequest& request, HttpResponse& response, QString path);
    QCoro::Task<void> mkcol(HttpRequest& request, HttpResponse& response, QString path);
    QCoro::Task<void> remove(HttpRequest& request, HttpResponse& response, QString path);
    QCoro::Task<void> moveOrCopy(HttpRequest& request, HttpResponse& response, QString path, bool move);
    QCoro::Task<void> lock(HttpRequest& request, HttpResponse& response, QString path);
    QCoro::Task<void> unlock(HttpRequest& request, HttpResponse& response);
};

namespace {

QCoro::Task<void> empty(HttpResponse& response, int status)
{
    co_await response.send(status);
}

} // namespace

QCoro::Task<void> DavServer::Core::handle(std::shared_ptr<Core> core, HttpRequest& request, HttpResponse& response)
{
    std::optional<std::string> failure;
    try {
        co_await core->dispatch(request, response);
    } catch (const http::HttpConnectionError&) {
        co_return; // the client is gone
    } catch (const std::exception& e) {
        failure = e.what();
    }
    if (!failure)
        co_return;
    qCWarning(lcTaveloUsbApplication).noquote()
        << "[dav]" << QString::fromLatin1(request.method()) << "failed:" << QString::fromStdString(*failure);
    if (response.started()) {
        response.abort();
        co_return;
    }
    try {
        co_await empty(response, 500);
    } catch (const std::exception&) {
        // the answer could not be sent either
    }
}

QCoro::Task<void> DavServer::Core::dispatch(HttpRequest& request, HttpResponse& response)
{
    if (!fromLocalClient(request))
        co_return co_await empty(response, 403);
    if (!authorized(request)) {
        response.addHeader("WWW-Authenticate", "Basic realm=\"Tavelo Transfer\"");
        co_return co_await empty(response, 401);
    }
    const std::optional<QString> relative = relativePath(latin(request.path()));
    if (!relative)
        co_return co_await empty(response, 404);
    const std::optional<QString> path = AndroidPath::resolve(*relative, root);
    if (!path)
        co_return co_await empty(response, 403);

    const QByteArray method = request.method().toUpper();
    if (method == "OPTIONS")
        co_return co_await options(response);
    if (method == "PROPFIND")
        co_return co_await propfind(request, response, *path, *relative);
    if (method == "HEAD" || method == "GET")
        co_return co_await get(request, response, *path, method == "GET");
    if (method == "PUT")
        co_return co_await put(request, response, *path);
    if (method == "MKCOL")
        co_return co_await mkcol(request, response, *path);
    if (method == "DELETE")
        co_return co_await remove(request, response, *path);
    if (method == "MOVE" || method == "COPY")
        co_return co_await moveOrCopy(request, response, *path, method == "MOVE");
    if (method == "LOCK")
        co_return co_await lock(request, response, *path);
    if (method == "UNLOCK")
        co_return co_await unlock(request, response);
    if (method == "PROPPATCH")
        co_return co_await empty(response, 207); // no property is ever changed
    co_return co_await empty(response, 405);
}

bool DavServer::Core::fromLocalClient(const HttpRequest& request) const
{
    for (const char* browserHeader : {"origin", "sec-fetch-site", "sec-fetch-mode"}) {
        if (request.hasHeader(browserHeader))
            return false;
    }
    QString host = latin(request.header("host")).trimmed();
    if (host.startsWith(QLatin1Char('['))) {
        const qsizetype close = host.indexOf(QLatin1Char(']'));
        host = close >= 0 ? host.left(close + 1) : host;
    } else if (host.count(QLatin1Char(':')) == 1) {
        host = host.left(host.indexOf(QLatin1Char(':')));
    }
    return isOwnHostName(host);
}

bool DavServer::Core::isOwnHostName(const QString& name) const
{
    const QString host = name.toLower().remove(QLatin1Char('[')).remove(QLatin1Char(']'));
    static const QStringList kLoopbackNames = {QStringLiteral("127.0.0.1"), QStringLiteral("localhost"),
        QStringLiteral("::1"), QStringLiteral("0:0:0:0:0:0:0:1")};
    return kLoopbackNames.contains(host) || host == alias;
}

bool DavServer::Core::authorized(const HttpRequest& request) const
{
    const QByteArray field = request.header("authorization").trimmed();
    const qsizetype space = field.indexOf(' ');
    if (space < 0 || field.left(space).toLower() != "basic")
        return false;
    const auto decoded
        = QByteArray::fromBase64Encoding(field.mid(space + 1).trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return false;
    const QByteArray digest = sha256(*decoded);
    return CRYPTO_memcmp(digest.constData(), credentialsDigest.constData(), SHA256_DIGEST_LENGTH) == 0;
}

std::optional<QString> DavServer::Core::relativePath(const QString& urlPath) const
{
    return DavServer::_belowPrefix(urlPath, token, volumeDecoded);
}

QString DavServer::Core::hrefForRequested(const QString& relative) const
{
    const QString rest = relative.startsWith(QLatin1Char('/')) ? relative.mid(1) : relative;
    return rest.isEmpty() ? QLatin1Char('/') + prefix : QLatin1Char('/') + prefix + QLatin1Char('/') + rest;
}

bool DavServer::Core::blockedByLock(const HttpRequest& request, const QString& path, bool subtree, bool membership)
{
    const QStringList submitted = DavXml::tokensFromIfHeader(optionalHeader(request, "if"));
    const std::vector<DavLock> relevant = locks.protecting(path, subtree, membership);
    return std::any_of(
        relevant.begin(), relevant.end(), [&](const DavLock& lock) { return !submitted.contains(lock.token); });
}

namespace {

// The entity tags of an If-Match or If-None-Match header ("*" stays as it is).
QStringList entityTagsOf(const QByteArray& header)
{
    QStringList tags;
    for (const QString& part : latin(header).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString tag = part.trimmed();
        if (!tag.isEmpty())
            tags.append(tag);
    }
    return tags;
}

QString opaqueTag(const QString& tag)
{
    return tag.startsWith(QLatin1String("W/")) ? tag.mid(2) : tag;
}

} // namespace

QCoro::Task<int> DavServer::Core::preconditions(
    const HttpRequest& request, QString path, std::optional<AndroidFsEntry> entry, bool safe)
{
    const QString current = entry ? tagOf(*entry) : QString();
    if (request.hasHeader("if-match")) {
        const QStringList tags = entityTagsOf(request.header("if-match"));
        // Strong comparison: a weak tag never matches, neither the client's nor the file's.
        const bool strong = !current.startsWith(QLatin1String("W/"));
        const bool holds = entry && (tags.contains(QStringLiteral("*")) || (strong && tags.contains(current)));
        if (!holds)
            co_return 412;
    }
    if (request.hasHeader("if-none-match")) {
        // Weak comparison, as the RFC allows here.
        const QStringList tags = entityTagsOf(request.header("if-none-match"));
        const bool matches = entry && std::any_of(tags.begin(), tags.end(), [&](const QString& tag) {
            return tag == QLatin1String("*") || opaqueTag(tag) == opaqueTag(current);
        });
        if (matches)
            co_return safe ? 304 : 412;
    }
    if (request.hasHeader("if")) {
        const std::optional<QList<DavXml::IfList>> lists = DavXml::parseIfHeader(latin(request.header("if")));
        if (!lists)
            co_return 400;
        bool holds = false;
        for (const DavXml::IfList& list : *lists) {
            if (co_await ifListHolds(list, path, entry)) {
                holds = true;
                break;
            }
        }
        if (!holds)
            co_return 412;
    }
    co_return 0;
}

QCoro::Task<bool> DavServer::Core::ifListHolds(DavXml::IfList list, QString path, std::optional<AndroidFsEntry> entry)
{
    QString resource = path;
    if (list.resource) {
        const std::optional<QString> relative = relativePath(DavServer::_pathOfUrl(*list.resource));
        const std::optional<QString> tagged = relative ? AndroidPath::resolve(*relative, root) : std::nullopt;
        if (!tagged)
            co_return false;
        resource = *tagged;
    }
    bool entryKnown = resource == path;
    for (const DavXml::IfCondition& condition : list.conditions) {
        bool matches = false;
        if (condition.isEntityTag) {
            if (!entryKnown) {
                entry = co_await fs->stat(resource);
                entryKnown = true;
            }
            // Weak comparison, which the RFC leaves to the server here.
            matches = entry && opaqueTag(condition.value) == opaqueTag(tagOf(*entry));
        } else {
            matches = locks.isStateTokenOf(condition.value, resource);
        }
        if (matches == condition.negated)
            co_return false;
    }
    co_return true;
}

QCoro::Task<void> DavServer::Core::options(HttpResponse& response)
{
    response.addHeader("DAV", "1, 2");
    response.addHeader("MS-Author-Via", "DAV");
    response.addHeader(
        "Allow", "OPTIONS, GET, HEAD, PUT, DELETE, PROPFIND, PROPPATCH, MKCOL, COPY, MOVE, LOCK, UNLOCK");
    co_await empty(response, 200);
}

QCoro::Task<void> DavServer::Core::propfind(
    HttpRequest& request, HttpResponse& response, QString path, QString relative)
{
    co_await request.drain();
    const std::optional<AndroidFsEntry> entry = co_await fs->stat(path);
    if (!entry)
        co_return co_await empty(response, 404);
    QList<DavResource> resources{DavResource::fromEntry(*entry, hrefForRequested(relative), tagOf(*entry))};
    // No Depth header means infinity (RFC 4918, 9.1).
    const QString depth
        = request.hasHeader("depth") ? latin(request.header("depth")).trimmed() : QStringLiteral("infinity");
    // A whole tree of a phone's storage is not walked: the client asks folder by folder.
    if (entry->isDirectory && depth.compare(QLatin1String("infinity"), Qt::CaseInsensitive) == 0)
        co_return co_await response.send(403, kFiniteDepthError, kXmlType);
    if (entry->isDirectory && depth != QLatin1String("0")) {
        QString base = relative.startsWith(QLatin1Char('/')) ? relative.mid(1) : relative;
        if (!base.isEmpty() && !base.endsWith(QLatin1Char('/')))
            base += QLatin1Char('/');
        const QString childBase = QLatin1Char('/') + prefix + QLatin1Char('/') + base;
        const QList<AndroidFsEntry> children = co_await fs->list(path);
        for (const AndroidFsEntry& child : children) {
            if (_appleJunk().match(child.path).hasMatch())
                continue;
            // XML cannot carry such a name, and no request could address it.
            if (hasControlCharacter(child.name())) {
                qCInfo(lcTaveloUsbApplication) << "[dav] left a name with a control character out of a listing";
                continue;
            }
            resources.append(
                DavResource::fromEntry(child, childBase + DavXml::encodeComponent(child.name()), tagOf(child)));
        }
    }
    co_await response.send(207, DavXml::multistatus(resources).toUtf8(), kXmlType);
}

QCoro::Task<void> DavServer::Core::get(HttpRequest& request, HttpResponse& response, QString path, bool withBody)
{
    co_await request.drain();
    const std::optional<AndroidFsEntry> entry = co_await fs->stat(path);
    if (!entry || entry->isDirectory)
        co_return co_await empty(response, 404);
    response.addHeader("ETag", tagOf(*entry).toUtf8());
    if (const int refused = co_await preconditions(request, path, entry, true))
        co_return co_await empty(response, refused);
    response.addHeader("Content-Type", guessContentType(entry->name()).toUtf8());
    response.addHeader("Last-Modified", DavXml::httpDate(entry->modified).toUtf8());
    response.addHeader("Accept-Ranges", "none");
    co_await response.begin(200, entry->size);
    if (!withBody || entry->size == 0)
        co_return;
    // The answer's length is fixed: a pull that ends early (or fails) cuts the connection so that the client sees a
    // short body, never a complete one; bytes beyond the length (a file that grew) are not sent.
    PulledChunks pull(fs->read(path));
    qint64 left = entry->size;
    while (left > 0) {
        std::optional<QByteArray> chunk = co_await pull.next();
        if (!chunk)
            break;
        if (chunk->size() > left)
            chunk->truncate(left);
        left -= chunk->size();
        co_await response.write(std::move(*chunk));
    }
    if (left > 0) {
        qCInfo(lcTaveloUsbApplication).noquote()
            << "[dav] read of" << path << "ended early:" << pull.failure().value_or(QStringLiteral("short file"));
        response.abort();
    }
}

QCoro::Task<int> DavServer::Core::refusal(const HttpRequest& request, QString path, std::optional<AndroidFsEntry> entry)
{
    int refused = co_await preconditions(request, path, entry, false);
    if (!refused && blockedByLock(request, path, false, !entry))
        refused = 423;
    co_return refused;
}

QCoro::Task<void> DavServer::Core::put(HttpRequest& request, HttpResponse& response, QString path)
{
    if (_appleJunk().match(path).hasMatch()) {
        co_await request.drain();
        co_return co_await empty(response, 201);
    }
    // A request bound to fail is refused before its bytes travel; the answer itself comes from the checks made again
    // where the upload would replace the file.
    const std::optional<AndroidFsEntry> before = co_await fs->stat(path);
    if (const int refused = co_await refusal(request, path, before)) {
        co_await request.drain();
        co_return co_await empty(response, refused);
    }
    std::unique_ptr<StagedUpload> staged = co_await fs->stage(path, std::make_unique<RequestBodySource>(request));
    if (!staged)
        co_return co_await empty(response, 403);
    int status = 0;
    {
        const QStringList touched{path};
        const PathSteps::Held step = co_await steps.enter(touched);
        const std::optional<AndroidFsEntry> now = co_await fs->stat(path);
        status = co_await refusal(request, path, now);
        if (status) {
            co_await staged->discard();
        } else {
            const bool written = co_await staged->commit();
            changed(path);
            status = written ? (now ? 204 : 201) : 403;
        }
    }
    co_await empty(response, status);
}

QCoro::Task<void> DavServer::Core::mkcol(HttpRequest& request, HttpResponse& response, QString path)
{
    co_await request.drain();
    int status = 0;
    {
        const QStringList touched{path};
        const PathSteps::Held step = co_await steps.enter(touched);
        const std::optional<AndroidFsEntry> existing = co_await fs->stat(path);
        if (blockedByLock(request, path, false, true)) {
            status = 423;
        } else if (existing) {
            status = 405;
        } else {
            const bool made = co_await fs->makeDirectory(path);
            changed(path);
            status = made ? 201 : 409;
        }
    }
    co_await empty(response, status);
}

QCoro::Task<void> DavServer::Core::remove(HttpRequest& request, HttpResponse& response, QString path)
{
    co_await request.drain();
    int status = 0;
    {
        const QStringList touched{path};
        const PathSteps::Held step = co_await steps.enter(touched);
        const std::optional<AndroidFsEntry> entry = co_await fs->stat(path);
        if (const int refused = co_await preconditions(request, path, entry, false)) {
            status = refused;
        } else if (blockedByLock(request, path, true, true)) {
            status = 423;
        } else if (!entry) {
            status = 404;
        } else {
            const bool removed = co_await fs->remove(path, entry->isDirectory);
            changed(path);
            if (removed)
                locks.releaseWithin(path);
            status = removed ? 204 : 403;
        }
    }
    co_await empty(response, status);
}

bool DavServer::Core::sameAuthority(const QString& destination) const
{
    const QUrl url(destination.trimmed());
    if (!url.isValid())
        return false;
    if (url.scheme().isEmpty() && url.authority().isEmpty())
        return true; // an absolute path: this server
    return url.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) == 0 && isOwnHostName(url.host())
        && url.port(80) == port;
}

QCoro::Task<void> DavServer::Core::moveOrCopy(HttpRequest& request, HttpResponse& response, QString path, bool move)
{
    co_await request.drain();
    if (!request.hasHeader("destination"))
        co_return co_await empty(response, 400);
    // MOVE is always of the whole tree; COPY is of the whole tree or of the resource alone (RFC 4918, 9.8.3, 9.9.2).
    const QString depth
        = request.hasHeader("depth") ? latin(request.header("depth")).trimmed().toLower() : QStringLiteral("infinity");
    if (depth != QLatin1String("infinity") && (move || depth != QLatin1String("0")))
        co_return co_await empty(response, 400);
    const bool shallow = depth == QLatin1String("0");
    const QString destinationUrl = latin(request.header("destination"));
    if (!sameAuthority(destinationUrl))
        co_return co_await empty(response, 502);
    const std::optional<QString> relative = relativePath(DavServer::_pathOfUrl(destinationUrl));
    if (!relative)
        co_return co_await empty(response, 502);
    const std::optional<QString> destination = AndroidPath::resolve(*relative, root);
    if (!destination)
        co_return co_await empty(response, 403);
    // A destination that is the source, lies in it or holds it cannot be replaced without losing the source; letter
    // case aside, the phone takes both names for one entry. A MOVE onto another spelling of the source is a rename.
    if (overlaps(path, *destination) && !(move && respells(path, *destination)))
        co_return co_await empty(response, 403);

    int status = 0;
    {
        const QStringList touched{path, *destination};
        const PathSteps::Held step = co_await steps.enter(touched);
        status = co_await moveOrCopyStep(request, path, *destination, move, shallow);
    }
    co_await empty(response, status);
}

QCoro::Task<int> DavServer::Core::moveOrCopyStep(
    const HttpRequest& request, QString path, QString destination, bool move, bool shallow)
{
    const std::optional<AndroidFsEntry> source = co_await fs->stat(path);
    if (const int refused = co_await preconditions(request, path, source, false))
        co_return refused;
    // A copy only reads its source; a move takes it and its members away. The destination is replaced whole.
    if ((move && blockedByLock(request, path, true, true)) || blockedByLock(request, destination, true, true))
        co_return 423;
    if (!source)
        co_return 404;
    if (move && respells(path, destination)) {
        // The destination is the source spelt otherwise: the entry is renamed, never removed first; the rename
        // replaces nothing (a name held by another entry, on a store that tells case apart, leaves all as it was).
        const RenameOutcome renamed = co_await fs->rename(path, destination);
        changed(path);
        if (renamed != RenameOutcome::renamed)
            co_return 403;
        locks.releaseWithin(path); // locks do not move with what they locked
        co_return 201;
    }
    const std::optional<AndroidFsEntry> parent = co_await fs->stat(AndroidPath::parentOf(destination));
    if (!parent || !parent->isDirectory)
        co_return 409;
    const QString overwrite
        = request.hasHeader("overwrite") ? latin(request.header("overwrite")).trimmed().toUpper() : QStringLiteral("T");
    const std::optional<AndroidFsEntry> existing = co_await fs->stat(destination);
    if (overwrite == QLatin1String("F") && existing)
        co_return 412;
    const bool folderAlone = !move && shallow && source->isDirectory;
    if (existing && (existing->isDirectory || source->isDirectory || folderAlone)) {
        // mv and cp would put the source inside an existing folder (or refuse to put a folder over a file): the
        // destination goes first, as the overwrite asks. A file over a file is replaced in one step.
        const bool cleared = co_await fs->remove(destination, existing->isDirectory);
        changed(destination);
        if (!cleared)
            co_return 403;
    }
    bool done = false;
    if (move) {
        done = co_await fs->move(path, destination);
        changed(path);
        if (done)
            locks.releaseWithin(path); // locks do not move with what they locked
    } else if (folderAlone) {
        done = co_await fs->makeDirectory(destination);
    } else {
        done = co_await fs->copy(path, destination);
    }
    changed(destination);
    co_return done ? (existing ? 204 : 201) : 403;
}

QCoro::Task<void> DavServer::Core::lock(HttpRequest& request, HttpResponse& response, QString path)
{
    const QByteArray bytes = co_await request.readAll(kMaxLockBodyBytes);
    if (!core::wire::isValidUtf8(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size()))))
        throw std::runtime_error("LOCK body is not UTF-8");
    const QString body = QString::fromUtf8(bytes);
    const auto timeout = DavXml::parseTimeout(optionalHeader(request, "timeout"));

    std::optional<DavLock> granted;
    QDateTime now;
    if (!body.trimmed().isEmpty()) {
        // Every lock here is exclusive: a request for a shared one is refused rather than answered with another kind.
        static const QRegularExpression kShared(
            QStringLiteral("<(?:[\\w.-]+:)?lockscope[^>]*>\\s*<(?:[\\w.-]+:)?shared\\b"),
            QRegularExpression::CaseInsensitiveOption);
        if (kShared.match(body).hasMatch())
            co_return co_await empty(response, 422);
        const QString depth
            = request.hasHeader("depth") ? latin(request.header("depth")).trimmed() : QStringLiteral("0");
        {
            // Granted in order with the changes of the path: an upload that commits after this lock is bound by it.
            const QStringList touched{path};
            const PathSteps::Held step = co_await steps.enter(touched);
            const std::optional<AndroidFsEntry> existing = co_await fs->stat(path);
            const bool creates = !existing && !_appleJunk().match(path).hasMatch();
            // The lock of an unmapped URL creates the resource: a new member of its folder, which that folder's lock
            // guards as it guards a PUT.
            if (creates && blockedByLock(request, path, false, true))
                co_return co_await empty(response, 423);
            now = locks.now();
            granted = locks.acquire(depth != QLatin1String("0"), DavXml::ownerFromLockBody(body), path, timeout);
            if (!granted)
                co_return co_await empty(response, 423);
            if (creates) {
                co_await fs->write(path, std::make_unique<MemoryByteSource>(QByteArray()));
                changed(path);
            }
        }
        response.addHeader("Lock-Token", "<" + granted->token.toUtf8() + ">");
    } else {
        now = locks.now();
        for (const QString& token : DavXml::tokensFromIfHeader(optionalHeader(request, "if"))) {
            granted = locks.refresh(token, timeout, now);
            if (granted)
                break;
        }
        if (!granted)
            co_return co_await empty(response, 412);
    }
    co_await response.send(200, DavXml::lockDiscovery(*granted, now).toUtf8(), kXmlType);
}

QCoro::Task<void> DavServer::Core::unlock(HttpRequest& request, HttpResponse& response)
{
    co_await request.drain();
    const QString token
        = latin(request.header("lock-token")).remove(QLatin1Char('<')).remove(QLatin1Char('>')).trimmed();
    co_await empty(response, locks.release(token) ? 204 : 409);
}

// ---------------------------------------------------------------------------------------------------------------------

namespace {

// getaddrinfo on a pool thread, any address family.
QCoro::Task<QList<QHostAddress>> resolveWithSystem(std::string name)
{
    // The future is a named local: GCC 12 copies a lambda made inside a co_await's operand bit by bit, so its
    // captures would be freed twice.
    auto lookup = QtConcurrent::run([name] {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        QList<QHostAddress> addresses;
        if (::getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0)
            return addresses;
        for (const addrinfo* a = found; a; a = a->ai_next)
            addresses.append(QHostAddress(a->ai_addr));
        ::freeaddrinfo(found);
        return addresses;
    });
    co_return co_await lookup;
}

} // namespace

HostResolver systemHostResolver()
{
    return [](QString name) { return resolveWithSystem(name.toStdString()); };
}

http::HttpServerOptions DavServerOptions::defaultHttpOptions()
{
    http::HttpServerOptions options;
    options.maxBodyBytes = http::kUnlimitedBody;
    return options;
}

DavServer::DavServer(std::shared_ptr<AndroidFileSystem> fileSystem, QString volumeName, DavServerOptions options)
    : _random(options.random ? std::move(options.random) : systemSecureRandom())
    , _core(std::make_shared<Core>(std::move(fileSystem), std::move(volumeName),
          options.clock ? *options.clock : SystemClock::instance(), _random))
    , _resolver(options.resolver ? std::move(options.resolver) : systemHostResolver())
    , _httpOptions(options.http)
{
}

DavServer::~DavServer()
{
    stop();
}

QCoro::Task<Status> DavServer::start()
{
    if (_ipv4)
        co_return okStatus();
    Core& core = *_core;
    core.token = _randomToken(kTokenLength);
    core.volumeSegment = _urlSafeVolumeName(core.volumeName);
    core.volumeDecoded = QUrl::fromPercentEncoding(core.volumeSegment.toUtf8());
    core.prefix = core.token + QLatin1Char('/') + core.volumeSegment;
    _password = _randomToken(kPasswordLength);
    core.credentialsDigest = sha256((kUser + QLatin1Char(':') + _password).toUtf8());

    std::weak_ptr<Core> weak = _core;
    const http::HttpHandler handler = [weak](HttpRequest& request, HttpResponse& response) -> QCoro::Task<void> {
        std::shared_ptr<Core> held = weak.lock();
        if (!held)
            return empty(response, 503);
        return Core::handle(std::move(held), request, response);
    };
    auto ipv4 = std::make_unique<http::HttpServer>(handler, _httpOptions);
    if (!ipv4->listen(QHostAddress::LocalHost, 0))
        co_return Status::fail("could not listen on 127.0.0.1: " + ipv4->errorString().toStdString());
    auto ipv6 = std::make_unique<http::HttpServer>(handler, _httpOptions);
    if (ipv6->listen(QHostAddress::LocalHostIPv6, ipv4->serverPort()))
        _ipv6 = std::move(ipv6);
    _ipv4 = std::move(ipv4);
    core.port = _ipv4->serverPort();
    _mountHost = QStringLiteral("127.0.0.1");

    const QString alias = core.alias;
    const std::weak_ptr<const bool> alive = _alive;
    const QString chosen = co_await chooseMountHost(alias, _resolver);
    if (alive.expired())
        co_return Status::fail("the server was discarded while starting");
    _mountHost = chosen;
    co_return okStatus();
}

void DavServer::stop()
{
    _core->locks.releaseAll();
    auto ipv4 = std::move(_ipv4);
    auto ipv6 = std::move(_ipv6);
    if (ipv4)
        ipv4->close();
    if (ipv6)
        ipv6->close();
}

bool DavServer::isRunning() const
{
    return _ipv4 != nullptr;
}

QString DavServer::mountUrl() const
{
    return QStringLiteral("http://") + _mountHost + QLatin1Char(':') + QString::number(port()) + QLatin1Char('/')
        + _core->prefix;
}

quint16 DavServer::port() const
{
    return _ipv4 ? _ipv4->serverPort() : 0;
}

bool DavServer::servesIpv6() const
{
    return _ipv6 != nullptr;
}

QString DavServer::password() const
{
    return _password;
}

QString DavServer::hostAliasFor(const QString& name)
{
    static const QRegularExpression kOthers(QStringLiteral("[^a-z0-9]+"));
    QString alias = name.toLower().replace(kOthers, QStringLiteral("-"));
    const auto trimDashes = [](QString& text) {
        while (text.startsWith(QLatin1Char('-')))
            text.remove(0, 1);
        while (text.endsWith(QLatin1Char('-')))
            text.chop(1);
    };
    trimDashes(alias);
    if (alias.size() > 63) {
        alias.truncate(63);
        trimDashes(alias);
    }
    if (alias.isEmpty())
        alias = QStringLiteral("android");
    return alias + QStringLiteral(".localhost");
}

QCoro::Task<QString> DavServer::chooseMountHost(QString alias, HostResolver resolver)
{
    const QList<QHostAddress> addresses = co_await resolver(alias);
    const bool allLoopback = !addresses.isEmpty()
        && std::all_of(addresses.begin(), addresses.end(), [](const QHostAddress& a) { return a.isLoopback(); });
    co_return allLoopback ? alias : QStringLiteral("127.0.0.1");
}

QString DavServer::_urlSafeVolumeName(const QString& name)
{
    QString cleaned = name;
    for (const QChar c : {u'/', u'\\', u':', u'%', u'?', u'#'})
        cleaned.replace(c, QLatin1Char(' '));
    cleaned = cleaned.trimmed();
    if (cleaned.isEmpty())
        cleaned = QStringLiteral("Android");
    return DavXml::encodeComponent(cleaned);
}

const QRegularExpression& DavServer::_appleJunk()
{
    static const QRegularExpression kJunk(QStringLiteral(
        "(^|/)(\\.DS_Store|\\._[^/]*|\\.Spotlight-V100|\\.Trashes|\\.fseventsd|\\.TemporaryItems|\\.apdisk)$"));
    return kJunk;
}

QString DavServer::_pathOfUrl(const QString& url)
{
    QString path = url.trimmed();
    const qsizetype scheme = path.indexOf(QLatin1String("://"));
    if (scheme >= 0) {
        const qsizetype slash = path.indexOf(QLatin1Char('/'), scheme + 3);
        path = slash >= 0 ? path.mid(slash) : QStringLiteral("/");
    }
    const qsizetype end = path.indexOf(QRegularExpression(QStringLiteral("[?#]")));
    return end >= 0 ? path.left(end) : path;
}

std::optional<QString> DavServer::_belowPrefix(const QString& urlPath, const QString& token, const QString& volume)
{
    // The first two segments are compared decoded: clients differ in which marks they escape (' ( ) ! as %27 ...).
    const QString path = urlPath.startsWith(QLatin1Char('/')) ? urlPath.mid(1) : urlPath;
    const qsizetype first = path.indexOf(QLatin1Char('/'));
    if (first < 0)
        return std::nullopt;
    qsizetype second = path.indexOf(QLatin1Char('/'), first + 1);
    if (second < 0)
        second = path.size();
    const auto decoded = [](QStringView segment) { return QUrl::fromPercentEncoding(segment.toUtf8()); };
    if (decoded(QStringView(path).left(first)) != token
        || decoded(QStringView(path).mid(first + 1, second - first - 1)) != volume)
        return std::nullopt;
    const QString rest = path.mid(second);
    return rest.isEmpty() ? QStringLiteral("/") : rest;
}

QString DavServer::_randomToken(int length) const
{
    // Bytes of 252 and above are dropped so that every character is equally likely.
    QString out;
    while (out.size() < length) {
        for (const char byte : _random(length * 2)) {
            const auto value = static_cast<unsigned char>(byte);
            if (value < 252 && out.size() < length)
                out += QLatin1Char(kAlphabet[value % kAlphabetSize]);
        }
    }
    return out;
}

} // namespace tavelo::usb
