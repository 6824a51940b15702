#include "app_update/services/app_update_service.h"

#include "platform/fd_io.h"
#include "platform/openssl_util.h"
#include "tavelo_version.h"

#include <nlohmann/json.hpp>
#include <openssl/evp.h>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcoronetworkreply.h>
#include <qcoro/qcorotimer.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>
#include <QtConcurrent>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <list>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tavelo::kit {

namespace {

const QString kTag = QStringLiteral("AppUpdate");
const QString kCheckPath = QStringLiteral("/api/public/app/latest");

// Block size of the digest pass over a saved file.
constexpr qint64 kHashBlockBytes = 1024 * 1024;
// Bytes taken from the network layer per read while streaming a body to disk.
constexpr qint64 kDownloadChunkBytes = 1024 * 1024;

QString limitText(std::chrono::milliseconds limit)
{
    return QString::number(double(limit.count()) / 1000.0, 'g', 6) + QStringLiteral(" s");
}

QString httpsRequired(const QString& url)
{
    return QStringLiteral("HTTPS is required (%1)").arg(url);
}

bool isHttps(const QUrl& url)
{
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
}

// SHA-256 of a file as 64 lower-case hex digits; none when it cannot be read. Blocking: run on a worker thread.
std::optional<QString> sha256OfFile(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    OsslPtr<EVP_MD_CTX, EVP_MD_CTX_free> ctx(EVP_MD_CTX_new());
    bool ok = ctx && EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) == 1;
    std::vector<char> block(kHashBlockBytes);
    while (ok) {
        const ssize_t n = ::read(fd, block.data(), block.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        ok = EVP_DigestUpdate(ctx.get(), block.data(), size_t(n)) == 1;
    }
    ::close(fd);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!ok || EVP_DigestFinal_ex(ctx.get(), digest, &length) != 1)
        return std::nullopt;
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), int(length)).toHex());
}

bool fileMatches(const QString& path, const QString& expected)
{
    try {
        if (!QFileInfo(path).isFile())
            return false;
        QString want = expected.toLower();
        if (want.startsWith(QLatin1String("sha256:")))
            want.remove(0, 7);
        const std::optional<QString> actual = sha256OfFile(path);
        return actual && *actual == want;
    } catch (...) {
        return false;
    }
}

QString joinPath(const QString& folder, const QString& name)
{
    if (folder.endsWith(QLatin1Char('/')))
        return folder + name;
    return folder + QLatin1Char('/') + name;
}

QFuture<bool> startChecksum(const QString& path, const QString& expected)
{
    return QtConcurrent::run([path, expected] { return fileMatches(path, expected); });
}

// The digest runs on a worker thread; the caller's loop goes on meanwhile.
QCoro::Task<bool> checksumMatches(QString path, QString expected)
{
    QFuture<bool> running = startChecksum(path, expected);
    const bool matches = co_await running;
    co_return matches;
}

// The first candidate name holding a copy with the expected digest; none without a digest.
QCoro::Task<std::optional<QString>> existingCopy(QString folder, DownloadInfo info, QString name)
{
    if (info.checksum.isEmpty())
        co_return std::nullopt;
    const QStringList candidates = savedNameCandidates(folder, name);
    for (const QString& candidate : candidates) {
        if (!QFileInfo(candidate).isFile())
            continue;
        const bool matches = co_await checksumMatches(candidate, info.checksum);
        if (matches)
            co_return candidate;
    }
    co_return std::nullopt;
}

bool probeFolder(const QString& folder)
{
    if (!QFileInfo(folder).isDir())
        return false;
    const QByteArray probe = QFile::encodeName(
        joinPath(folder, QStringLiteral(".tavelo-write-check-%1").arg(QCoreApplication::applicationPid())));
    const int fd = ::open(probe.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool closed = ::close(fd) == 0;
    return ::unlink(probe.constData()) == 0 && closed;
}

// Why a request was stopped by us rather than ended by the server.
enum class StopReason { none, timedOut, insecureRedirect, cancelled, closed, badStatus, writeFailed, sizeReached };

} // namespace

struct AppUpdateService::Shared {
    UpdateLogger logger;
    QPointer<QNetworkAccessManager> client;
    std::chrono::milliseconds inactivityLimit;
    QSslConfiguration tls;
    bool cancelRequested = false;
    bool disposed = false;
    std::function<void()> abortDownload; // set while a download's request runs
    std::list<std::function<void()>> closers; // stop every running request (dispose)

    void log(const char* level, const QString& message) const
    {
        if (logger)
            logger(QString::fromLatin1(level), message, kTag);
    }
};

namespace {

// One request under watch: stopped when the server sends nothing for the inactivity limit, when it redirects to
// anything but https, or when the caller stops it. The reply is deleted with the watch.
class WatchedReply {
public:
    WatchedReply(QNetworkReply* reply, std::chrono::milliseconds limit)
        : _reply(reply)
    {
        _timer.setSingleShot(true);
        _timer.setInterval(limit);
        QObject::connect(&_timer, &QTimer::timeout, &_timer, [this] { stop(StopReason::timedOut); });
        const auto touch = [this] {
            if (_reply && !_reply->isFinished())
                _timer.start();
        };
        QObject::connect(reply, &QNetworkReply::metaDataChanged, &_timer, touch);
        QObject::connect(reply, &QNetworkReply::readyRead, &_timer, touch);
        QObject::connect(reply, &QNetworkReply::downloadProgress, &_timer, touch);
        QObject::connect(reply, &QNetworkReply::uploadProgress, &_timer, touch);
        QObject::connect(reply, &QNetworkReply::encrypted, &_timer, touch);
        QObject::connect(reply, &QNetworkReply::redirected, &_timer, [this](const QUrl& target) {
            if (isHttps(target)) {
                _timer.start();
                Q_EMIT _reply->redirectAllowed();
            } else {
                _refused = target.toString();
                stop(StopReason::insecureRedirect);
            }
        });
        QObject::connect(reply, &QNetworkReply::finished, &_timer, [this] { _timer.stop(); });
        _timer.start();
    }
    ~WatchedReply()
    {
        if (_reply) {
            QObject::disconnect(_reply, nullptr, &_timer, nullptr);
            if (!_reply->isFinished())
                _reply->abort();
            QObject::disconnect(_reply, nullptr, nullptr, nullptr); // the body handlers die with the caller
            _reply->deleteLater();
        }
    }
    WatchedReply(const WatchedReply&) = delete;
    WatchedReply& operator=(const WatchedReply&) = delete;

    QNetworkReply* reply() const { return _reply; }
    StopReason reason() const { return _reason; }
    const QString& refusedUrl() const { return _refused; }

    void stop(StopReason why)
    {
        if (_reason == StopReason::none)
            _reason = why;
        _timer.stop();
        if (_reply && !_reply->isFinished())
            _reply->abort();
    }

    // Waits for the end of the request. The wait resumes from the event loop, never from inside a handler of the
    // reply, so the handlers that stopped it have returned before the caller goes on.
    QCoro::Task<void> finished()
    {
        if (_reply && !_reply->isFinished())
            co_await _reply.data();
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        if (!_reply)
            stop(StopReason::closed);
    }

    std::optional<int> status() const
    {
        if (!_reply)
            return std::nullopt;
        const QVariant value = _reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        return value.isValid() ? std::optional(value.toInt()) : std::nullopt;
    }

private:
    QPointer<QNetworkReply> _reply;
    QTimer _timer;
    StopReason _reason = StopReason::none;
    QString _refused;
};

// Registers a running request with the service so that dispose stops it; unregisters on scope exit.
class CloserScope {
public:
    CloserScope(std::list<std::function<void()>>& closers, WatchedReply& watched)
        : _closers(closers)
        , _entry(_closers.insert(_closers.end(), [&watched] { watched.stop(StopReason::closed); }))
    {
    }
    ~CloserScope() { _closers.erase(_entry); }
    CloserScope(const CloserScope&) = delete;
    CloserScope& operator=(const CloserScope&) = delete;

private:
    std::list<std::function<void()>>& _closers;
    std::list<std::function<void()>>::iterator _entry;
};

// The hidden part file of one download, created exclusively in the open target folder.
class PartFile {
public:
    ~PartFile()
    {
        if (_fd >= 0)
            ::close(_fd);
        if (!_placed && !_name.isEmpty() && _dirFd >= 0)
            ::unlinkat(_dirFd, _name.constData(), 0);
        if (_dirFd >= 0)
            ::close(_dirFd);
    }

    // Opens the folder and creates ".<name>.<random>.part" in it; false with the error text on failure.
    bool create(const QString& folder, const QString& name, QString* error)
    {
        _folder = folder;
        _dirFd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (_dirFd < 0) {
            *error = systemErrorText(errno);
            return false;
        }
        const QByteArray base = QFile::encodeName(name).left(200);
        for (int attempt = 0; attempt < 8 && _fd < 0; ++attempt) {
            _name = "." + base + "." + secureRandomHex(6).toLatin1() + ".part";
            _fd = ::openat(_dirFd, _name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
            if (_fd < 0 && errno != EEXIST) {
                *error = systemErrorText(errno);
                _name.clear();
                return false;
            }
        }
        if (_fd < 0) {
            *error = QStringLiteral("no free name for a part file");
            _name.clear();
        }
        return _fd >= 0;
    }

    int fd() const { return _fd; }
    QString path() const { return joinPath(_folder, QFile::decodeName(_name)); }

    bool close(QString* error)
    {
        const int fd = std::exchange(_fd, -1);
        if (fd >= 0 && ::close(fd) != 0) {
            *error = systemErrorText(errno);
            return false;
        }
        return true;
    }

    // Deletes the part file; a failure is logged and swallowed.
    void deleteQuietly(const UpdateLogger& logger)
    {
        close(&_ignored);
        if (_placed || _name.isEmpty() || _dirFd < 0)
            return;
        if (::unlinkat(_dirFd, _name.constData(), 0) != 0 && errno != ENOENT) {
            const QString message
                = QStringLiteral("Could not delete partial download %1: %2").arg(path(), systemErrorText(errno));
            if (logger)
                logger(QStringLiteral("warning"), message, kTag);
        }
        _name.clear();
    }

    // Moves the part file onto the first candidate name that is free, never replacing anything; the target path,
    // none when all candidates are taken. Throws std::runtime_error on another file-system error.
    std::optional<QString> place(const QStringList& candidates)
    {
        for (const QString& candidate : candidates) {
            const QByteArray target = QFile::encodeName(QFileInfo(candidate).fileName());
            struct stat st;
            if (::fstatat(_dirFd, target.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0)
                continue; // a file, folder or link is there
            if (_moveNoReplace(target)) {
                _placed = true;
                return candidate;
            }
            if (errno == EEXIST)
                continue; // taken since the look
            throw std::runtime_error(
                QStringLiteral("Cannot save %1: %2").arg(candidate, systemErrorText(errno)).toStdString());
        }
        return std::nullopt;
    }

private:
    bool _moveNoReplace(const QByteArray& target)
    {
        if (::renameat2(_dirFd, _name.constData(), _dirFd, target.constData(), RENAME_NOREPLACE) == 0)
            return true;
        if (errno != EINVAL && errno != ENOSYS)
            return false;
        // A file system without the no-replace rename: a hard link fails the same way on a taken name.
        if (::linkat(_dirFd, _name.constData(), _dirFd, target.constData(), 0) == 0) {
            ::unlinkat(_dirFd, _name.constData(), 0);
            return true;
        }
        return false;
    }

    QString _folder;
    QByteArray _name;
    int _dirFd = -1;
    int _fd = -1;
    bool _placed = false;
    QString _ignored;
};

} // namespace

AppUpdateException::AppUpdateException(QString message, QString code)
    : _message(std::move(message))
    , _code(std::move(code))
    , _what(toString().toUtf8())
{
}

QString AppUpdateException::toString() const
{
    return QStringLiteral("AppUpdateException: %1 (code: %2)").arg(_message, _code);
}

QString safeUpdateFileName(const QString& filename)
{
    const qsizetype cut = std::max(filename.lastIndexOf(QLatin1Char('/')), filename.lastIndexOf(QLatin1Char('\\')));
    const QString name = filename.mid(cut + 1);
    const bool control
        = std::any_of(name.begin(), name.end(), [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; });
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || control
        || name.contains(QLatin1Char(':'))) {
        throw AppUpdateException(QStringLiteral("Invalid file name from the portal"), update_error::kInvalidFilename);
    }
    return name;
}

QStringList savedNameCandidates(const QString& folder, const QString& name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot > 0 ? name.mid(dot) : QString();
    const QString stem = dot > 0 ? name.left(dot) : name;
    QStringList candidates{joinPath(folder, name)};
    for (int i = 1; i < kSavedNameCandidates; ++i)
        candidates << joinPath(folder, QStringLiteral("%1 (%2)%3").arg(stem).arg(i).arg(extension));
    return candidates;
}

AppUpdateService::AppUpdateService(QString baseUrl, UpdateLogger logger, AppUpdateServiceOptions options)
    : _baseUrl(std::move(baseUrl))
    , _shared(std::make_shared<Shared>())
    , _downloadsDirectory(std::move(options.downloadsDirectory))
    , _installContextSource(std::move(options.installContextSource))
    , _versionSource(std::move(options.versionSource))
{
    _shared->logger = std::move(logger);
    _shared->inactivityLimit = options.inactivityLimit;
    if (options.client) {
        _shared->client = options.client;
    } else {
        _ownedClient = std::make_unique<QNetworkAccessManager>();
        _shared->client = _ownedClient.get();
    }
    _shared->tls = QSslConfiguration::defaultConfiguration();
    if (!options.extraCaCertificates.isEmpty())
        _shared->tls.setCaCertificates(QSslConfiguration::systemCaCertificates() + options.extraCaCertificates);
    if (!_downloadsDirectory) {
        _downloadsDirectory = []() -> std::optional<QString> {
            return QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
        };
    }
    if (!_installContextSource)
        _installContextSource = [] { return InstallContext::current(); };
    if (!_versionSource) {
        _versionSource = [] {
            return std::pair(QString::fromLatin1(tavelo::kVersion), QString::fromLatin1(tavelo::kBuildNumber));
        };
    }
}

AppUpdateService::~AppUpdateService()
{
    dispose();
}

void AppUpdateService::dispose()
{
    if (_shared->disposed)
        return;
    _shared->disposed = true;
    const auto closers = _shared->closers; // a stopped call unregisters itself later, from the event loop
    for (const auto& close : closers) {
        if (close)
            close();
    }
    _shared->client = nullptr;
    if (_ownedClient)
        _ownedClient.release()->deleteLater(); // its replies are deleted by the calls that hold them, or with it
}

void AppUpdateService::cancelDownload()
{
    _shared->cancelRequested = true;
    if (_shared->abortDownload)
        _shared->abortDownload();
}

QCoro::Task<std::optional<AppVersion>> AppUpdateService::checkForUpdates(bool includePreRelease)
{
    const std::shared_ptr<Shared> shared = _shared;
    const InstallContext context = _installContextSource();
    if (context.updatesManagedBySystem()) {
        shared->log("info", QStringLiteral("Update check skipped: the system updates this copy"));
        co_return std::nullopt;
    }
    const QString version = _versionSource().first;
    const auto fail = [&shared](const QString& error) {
        shared->log("error", QStringLiteral("Network error checking for updates: ") + error);
        throw AppUpdateException(QStringLiteral("Network error: ") + error, update_error::kNetworkError);
    };
    const auto failFormat = [&shared](const QString& error) {
        shared->log("error", QStringLiteral("Invalid response format: ") + error);
        throw AppUpdateException(QStringLiteral("Invalid response format: ") + error, update_error::kParseError);
    };

    QUrl url(_baseUrl, QUrl::StrictMode);
    if (!url.isValid())
        failFormat(url.errorString());
    if (!isHttps(url))
        fail(httpsRequired(_baseUrl));
    url.setPath(url.path(QUrl::FullyEncoded) + kCheckPath, QUrl::TolerantMode);
    const auto item = [](const char* key, const QString& value) {
        return QString::fromLatin1(key) + QLatin1Char('=') + QString::fromLatin1(QUrl::toPercentEncoding(value));
    };
    QStringList query{item("platform", context.operatingSystem)};
    if (context.architecture)
        query << item("arch", *context.architecture);
    query << item("currentVersion", version) << item("application", _applicationKey);
    if (includePreRelease)
        query << item("includePreRelease", QStringLiteral("true"));
    url.setQuery(query.join(QLatin1Char('&')), QUrl::TolerantMode);

    if (!shared->client || shared->disposed)
        fail(QStringLiteral("the update service is closed"));
    QNetworkRequest request(url);
    request.setSslConfiguration(shared->tls);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setRawHeader("Accept", "application/json");
    request.setRawHeader(
        "User-Agent", QStringLiteral("%1/%2 (%3)").arg(_userAgentProduct, version, context.operatingSystem).toUtf8());
    const QString comparedTo = version;
    const VersionComparator& comparator = _comparator;

    WatchedReply watched(shared->client->get(request), shared->inactivityLimit);
    CloserScope closer(shared->closers, watched);
    co_await watched.finished();

    switch (watched.reason()) {
    case StopReason::timedOut:
        fail(QStringLiteral("the server sent nothing for ") + limitText(shared->inactivityLimit));
        break;
    case StopReason::insecureRedirect:
        fail(httpsRequired(watched.refusedUrl()));
        break;
    case StopReason::none:
        break;
    default:
        fail(QStringLiteral("the update service is closed"));
    }
    const std::optional<int> status = watched.status();
    if (status && *status != 200 && *status != 204) {
        throw AppUpdateException(
            QStringLiteral("Failed to check for updates: %1").arg(*status), update_error::kCheckFailed);
    }
    if (watched.reply()->error() != QNetworkReply::NoError || !status)
        fail(watched.reply()->errorString());
    if (*status == 204)
        co_return std::nullopt;

    nlohmann::ordered_json body;
    try {
        const QByteArray bytes = watched.reply()->readAll();
        body = nlohmann::ordered_json::parse(bytes.constBegin(), bytes.constEnd());
    } catch (const nlohmann::json::exception& e) {
        failFormat(QString::fromUtf8(e.what()));
    }
    if (!body.is_object())
        throw UpdateTypeError("The update answer is not a JSON object");
    std::optional<AppVersion> release;
    try {
        release = AppVersion::fromJson(body);
    } catch (const UpdateFormatError& e) {
        failFormat(QString::fromUtf8(e.what()));
    }
    if (comparator.isNewer(release->version, comparedTo))
        co_return release;
    co_return std::nullopt;
}

QCoro::Task<QString> AppUpdateService::downloadInstaller(DownloadInfo info, QString folder, DownloadProgress progress)
{
    const std::shared_ptr<Shared> shared = _shared;
    if (_installContextSource().updatesManagedBySystem()) {
        shared->log("warning", QStringLiteral("Download refused: the system updates this copy"));
        throw AppUpdateException(
            QStringLiteral("The system updates this copy; nothing is downloaded"), update_error::kManagedBySystem);
    }
    shared->cancelRequested = false;
    const QString name = safeUpdateFileName(info.filename);
    const auto fail = [&shared](const QString& error) {
        shared->log("error", QStringLiteral("Network error during download: ") + error);
        throw AppUpdateException(
            QStringLiteral("Network error during download: ") + error, update_error::kNetworkError);
    };
    const auto cancelled
        = [] { throw AppUpdateException(QStringLiteral("Download cancelled"), update_error::kDownloadCancelled); };
    const QUrl url(info.url, QUrl::StrictMode);
    if (!isHttps(url))
        fail(httpsRequired(info.url));

    if (!probeFolder(folder)) {
        shared->log("error", QStringLiteral("Cannot save in ") + folder);
        throw AppUpdateException(QStringLiteral("Cannot save in ") + folder, update_error::kFolderNotWritable);
    }
    const std::optional<QString> existing = co_await existingCopy(folder, info, name);
    if (existing) {
        shared->log("info", QStringLiteral("Update already saved: ") + *existing);
        co_return *existing;
    }
    if (shared->cancelRequested)
        cancelled();
    if (!shared->client || shared->disposed)
        fail(QStringLiteral("the update service is closed"));

    PartFile part;
    QString error;
    if (!part.create(folder, name, &error)) {
        shared->log("error", QStringLiteral("Cannot save in %1: %2").arg(folder, error));
        throw AppUpdateException(QStringLiteral("Cannot save in ") + folder, update_error::kFolderNotWritable);
    }
    try {
        QNetworkRequest request(url);
        request.setSslConfiguration(shared->tls);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
        // The body is counted against its declared length, so it must arrive as sent, not inflated.
        request.setRawHeader("Accept-Encoding", "identity");
        QNetworkReply* reply = shared->client->get(request);
        reply->setReadBufferSize(kDownloadReadBuffer);
        WatchedReply watched(reply, shared->inactivityLimit);
        CloserScope closer(shared->closers, watched);
        shared->abortDownload = [&watched] { watched.stop(StopReason::cancelled); };

        bool accepted = false;
        std::optional<qint64> declared;
        qint64 expected = 0;
        qint64 received = 0;
        int writeError = 0;
        std::vector<char> buffer(kDownloadChunkBytes);
        const auto takeBody = [&] {
            if (watched.reason() != StopReason::none)
                return;
            if (!accepted) {
                const std::optional<int> status = watched.status();
                if (!status || (*status >= 300 && *status < 400))
                    return; // no head yet, or a redirect being followed
                if (*status != 200) {
                    watched.stop(StopReason::badStatus);
                    return;
                }
                accepted = true;
                const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
                if (length.isValid())
                    declared = length.toLongLong();
                expected = declared.value_or(info.fileSize);
            }
            while (reply->bytesAvailable() > 0) {
                if (shared->cancelRequested) {
                    watched.stop(StopReason::cancelled);
                    return;
                }
                const qint64 n = reply->read(buffer.data(), qint64(buffer.size()));
                if (n <= 0)
                    break;
                if (!writeAllToFd(part.fd(), buffer.data(), n)) {
                    writeError = errno;
                    watched.stop(StopReason::writeFailed);
                    return;
                }
                received += n;
                if (expected >= 1 && progress)
                    progress(double(received) / double(expected), received, expected);
                if (watched.reason() != StopReason::none)
                    return; // the progress callback cancelled
            }
            // A body without a declared length ends when the server closes the connection, but the HTTP client
            // notices only the closed socket, not a TLS close alert; a server that sends the alert and waits for
            // the client to close first would hold the download until the inactivity limit. With a digest to
            // check the result, the release's size marks the end instead.
            if (!declared && !info.checksum.isEmpty() && info.fileSize > 0 && received >= info.fileSize)
                watched.stop(StopReason::sizeReached);
        };
        QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, takeBody);
        QObject::connect(reply, &QNetworkReply::readyRead, reply, takeBody);
        co_await watched.finished();
        shared->abortDownload = nullptr;
        if (watched.reason() == StopReason::none && watched.reply())
            takeBody(); // bytes that came with the end

        if (shared->cancelRequested || watched.reason() == StopReason::cancelled)
            cancelled();
        switch (watched.reason()) {
        case StopReason::timedOut:
            fail(QStringLiteral("the server sent nothing for ") + limitText(shared->inactivityLimit));
            break;
        case StopReason::insecureRedirect:
            fail(httpsRequired(watched.refusedUrl()));
            break;
        case StopReason::closed:
            fail(QStringLiteral("the update service is closed"));
            break;
        case StopReason::writeFailed:
            throw std::runtime_error(
                QStringLiteral("Cannot write %1: %2").arg(part.path(), systemErrorText(writeError)).toStdString());
        default:
            break;
        }
        const std::optional<int> status = watched.status();
        const bool sizeReached = watched.reason() == StopReason::sizeReached;
        if (status && *status != 200) {
            shared->log("error", QStringLiteral("Download failed: %1").arg(*status));
            throw AppUpdateException(QStringLiteral("Download failed: %1").arg(*status), update_error::kDownloadFailed);
        }
        const std::optional<qint64> mustHave = declared
            ? declared
            : (info.checksum.isEmpty() && info.fileSize > 0 ? std::optional(info.fileSize) : std::nullopt);
        if (status && mustHave && received < *mustHave)
            fail(QStringLiteral("the connection closed after %1 of %2 bytes").arg(received).arg(*mustHave));
        if (!sizeReached && (watched.reply()->error() != QNetworkReply::NoError || !status))
            fail(watched.reply()->errorString());
        if (!part.close(&error))
            throw std::runtime_error(QStringLiteral("Cannot write %1: %2").arg(part.path(), error).toStdString());

        bool verified = true;
        if (!info.checksum.isEmpty())
            verified = co_await checksumMatches(part.path(), info.checksum);
        if (!verified) {
            shared->log("error", QStringLiteral("Checksum verification failed for: ") + name);
            throw AppUpdateException(QStringLiteral("Checksum verification failed"), update_error::kChecksumFailed);
        }
        if (shared->cancelRequested)
            cancelled();
        const std::optional<QString> target = part.place(savedNameCandidates(folder, name));
        if (!target) {
            throw AppUpdateException(
                QStringLiteral("No free name for %1 in %2").arg(name, folder), update_error::kFolderNotWritable);
        }
        co_return *target;
    } catch (...) {
        shared->abortDownload = nullptr;
        part.deleteQuietly(shared->logger);
        throw;
    }
}

QCoro::Task<bool> AppUpdateService::verifyChecksum(QString path, QString expected)
{
    return checksumMatches(std::move(path), std::move(expected));
}

QCoro::Task<bool> AppUpdateService::folderIsWritable(QString folder)
{
    co_return probeFolder(folder);
}

QCoro::Task<QString> AppUpdateService::defaultDownloadFolder()
{
    try {
        const std::optional<QString> downloads = _downloadsDirectory();
        if (downloads && !downloads->isEmpty())
            co_return *downloads;
    } catch (const std::exception& e) {
        _shared->log(
            "warning", QStringLiteral("The Downloads folder was not reported: ") + QString::fromUtf8(e.what()));
    }
    co_return joinPath(qEnvironmentVariable("HOME"), QStringLiteral("Downloads"));
}

QCoro::Task<bool> AppUpdateService::folderExists(QString folder)
{
    co_return QFileInfo(folder).isDir();
}

QCoro::Task<std::pair<QString, int>> AppUpdateService::getCurrentVersion()
{
    const auto [version, build] = _versionSource();
    bool ok = false;
    const int number = build.toInt(&ok, 10);
    co_return std::pair(version, ok ? number : 0);
}

QCoro::Task<std::optional<AppVersion>> AppUpdateServiceBackend::latest(bool includePreRelease)
{
    const std::shared_ptr<AppUpdateService> service = _service;
    co_return co_await service->checkForUpdates(includePreRelease);
}

QCoro::Task<QString> AppUpdateServiceBackend::download(
    DownloadInfo info, QString folder, std::function<void(double)> onProgress)
{
    const std::shared_ptr<AppUpdateService> service = _service;
    DownloadProgress progress = [onProgress](double fraction, qint64, qint64) {
        if (onProgress)
            onProgress(fraction);
    };
    co_return co_await service->downloadInstaller(std::move(info), std::move(folder), std::move(progress));
}

QCoro::Task<bool> AppUpdateServiceBackend::folderIsWritable(QString folder)
{
    const std::shared_ptr<AppUpdateService> service = _service;
    co_return co_await service->folderIsWritable(std::move(folder));
}

QCoro::Task<bool> AppUpdateServiceBackend::folderExists(QString folder)
{
    const std::shared_ptr<AppUpdateService> service = _service;
    co_return co_await service->folderExists(std::move(folder));
}

QCoro::Task<QString> AppUpdateServiceBackend::defaultFolder()
{
    const std::shared_ptr<AppUpdateService> service = _service;
    co_return co_await service->defaultDownloadFolder();
}

QCoro::Task<std::pair<QString, int>> AppUpdateServiceBackend::currentVersion()
{
    const std::shared_ptr<AppUpdateService> service = _service;
    co_return co_await service->getCurrentVersion();
}

} // namespace tavelo::kit
