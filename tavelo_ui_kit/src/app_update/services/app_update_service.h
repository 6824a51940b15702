#pragma once

// The network and file side of the application updater: asks the update server whether a newer release exists,
// streams an installer into a folder, verifies its SHA-256 digest and gives it a free name.
//
//   AppUpdateService service(QStringLiteral("https://updates.example"), logger);
//   if (std::optional<AppVersion> release = co_await service.checkForUpdates(false)) {
//       const QString saved = co_await service.downloadInstaller(release->downloads.front().second, folder,
//           [](double fraction, qint64, qint64) { ... });
//   }
//
// Failures are raised as AppUpdateException (message and code, exact texts below); a JSON answer of the wrong
// shape raises UpdateTypeError, and a file-system error while saving a std::runtime_error.
//
// Transport: every address (the base URL, download URLs, redirect targets) must be https, or the call fails with
// "NETWORK_ERROR" before anything is sent; certificates are always verified, against the system's authorities and
// any the options add. A server that sends nothing for the inactivity limit fails the call with "NETWORK_ERROR".
//
// Saving: the body streams into a hidden part file created exclusively beside the target (".<name>.<random>.part",
// never following a link); after a complete body and a matching digest it is moved onto the first free name
// "<name>", "<stem> (1)<ext>" ... "<stem> (999)<ext>" without ever replacing a file. A failed or cancelled download
// removes its part file. The installer is never held in memory and never run. A body shorter than its declared
// length (or, without one and without a digest, than the release's size) fails with "NETWORK_ERROR"; a body without
// a declared length but with a digest to check ends at the release's size.
//
// Everything runs on the caller's event loop (the digest on a worker thread); one download at a time per service.

#include "app_update/domain/app_version.h"
#include "app_update/domain/install_context.h"
#include "app_update/services/update_logger.h"
#include "app_update/services/version_comparator.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QSslCertificate>
#include <QString>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QNetworkAccessManager;
class QNetworkReply;

namespace tavelo::kit {

// Codes of AppUpdateException.
namespace update_error {
inline constexpr const char* kCheckFailed = "CHECK_FAILED";
inline constexpr const char* kNetworkError = "NETWORK_ERROR";
inline constexpr const char* kParseError = "PARSE_ERROR";
inline constexpr const char* kManagedBySystem = "MANAGED_BY_SYSTEM";
inline constexpr const char* kInvalidFilename = "INVALID_FILENAME";
inline constexpr const char* kFolderNotWritable = "FOLDER_NOT_WRITABLE";
inline constexpr const char* kDownloadFailed = "DOWNLOAD_FAILED";
inline constexpr const char* kDownloadCancelled = "DOWNLOAD_CANCELLED";
inline constexpr const char* kChecksumFailed = "CHECKSUM_FAILED";
} // namespace update_error

class AppUpdateException : public std::exception {
public:
    AppUpdateException(QString message, QString code);

    const QString& message() const { return _message; }
    const QString& code() const { return _code; }
    // "AppUpdateException: <message> (code: <code>)"
    QString toString() const;
    const char* what() const noexcept override { return _what.constData(); }

private:
    QString _message;
    QString _code;
    QByteArray _what;
};

// How long the server may send nothing before a check or a download fails.
inline constexpr std::chrono::milliseconds kUpdateInactivityLimit{30'000};
// Name candidates for a saved installer: the name itself and "<stem> (1)<ext>" to "<stem> (999)<ext>".
inline constexpr int kSavedNameCandidates = 1000;
// Bytes the network layer may buffer for a download before reading pauses; the body goes to disk as it arrives.
inline constexpr qint64 kDownloadReadBuffer = 2 * 1024 * 1024;

// The product token and query key of this application.
inline constexpr const char* kUpdateApplicationKey = "TAVELO_TRANSFER";
inline constexpr const char* kUserAgentProduct = "TaveloTransfer";

struct AppUpdateServiceOptions {
    // The HTTP client to use; none: the service makes and owns its own.
    QNetworkAccessManager* client = nullptr;
    std::chrono::milliseconds inactivityLimit = kUpdateInactivityLimit;
    // Certificate authorities trusted beside the system's (tests add their own).
    QList<QSslCertificate> extraCaCertificates;
    // The user's Downloads folder; none or "" when the platform reports none; may throw.
    std::function<std::optional<QString>()> downloadsDirectory;
    std::function<InstallContext()> installContextSource;
    // The running version text and build number text; default: this build's.
    std::function<std::pair<QString, QString>()> versionSource;
};

// fraction done (may exceed 1 when a server sends more than expected), bytes received, bytes expected (0: unknown)
using DownloadProgress = std::function<void(double fraction, qint64 received, qint64 expected)>;

class AppUpdateService {
public:
    AppUpdateService(QString baseUrl, UpdateLogger logger, AppUpdateServiceOptions options = {});
    ~AppUpdateService();
    AppUpdateService(const AppUpdateService&) = delete;
    AppUpdateService& operator=(const AppUpdateService&) = delete;

    const QString& baseUrl() const { return _baseUrl; }

    // The newer release, or none (also none for a copy whose updates the system manages; nothing is sent then).
    QCoro::Task<std::optional<AppVersion>> checkForUpdates(bool includePreRelease);
    // Saves the installer in the folder and gives its full path; a verified copy already there is given back
    // without a request.
    QCoro::Task<QString> downloadInstaller(DownloadInfo info, QString folder, DownloadProgress progress);
    // Stops the running download at once; it fails with "DOWNLOAD_CANCELLED".
    void cancelDownload();
    // Whether the file's SHA-256 equals the expected hex digest ("sha256:" prefix and case ignored); never throws.
    QCoro::Task<bool> verifyChecksum(QString path, QString expected);
    // Whether a folder is there and a file can be written in it.
    QCoro::Task<bool> folderIsWritable(QString folder);
    QCoro::Task<QString> defaultDownloadFolder();
    QCoro::Task<bool> folderExists(QString folder);
    // The running version text and build number (0 when it is not a decimal integer).
    QCoro::Task<std::pair<QString, int>> getCurrentVersion();
    InstallContext installContext() const { return _installContextSource(); }
    // Stops every request and closes the HTTP client; later calls fail.
    void dispose();

private:
    // What a running call shares with the service; a call holds it, so it never touches a service that is gone.
    struct Shared;

    QString _baseUrl;
    QString _applicationKey = QString::fromLatin1(kUpdateApplicationKey);
    QString _userAgentProduct = QString::fromLatin1(kUserAgentProduct);
    std::unique_ptr<QNetworkAccessManager> _ownedClient;
    std::shared_ptr<Shared> _shared;
    const VersionComparator& _comparator = VersionComparator::shared();
    std::function<std::optional<QString>()> _downloadsDirectory;
    std::function<InstallContext()> _installContextSource;
    std::function<std::pair<QString, QString>()> _versionSource;
};

// The file name to save under: the last piece after "/" or "\"; throws "INVALID_FILENAME" when it is empty, "." or
// "..", or holds a control character or ":".
QString safeUpdateFileName(const QString& filename);

// The 1,000 names tried in the folder, in order.
QStringList savedNameCandidates(const QString& folder, const QString& name);

} // namespace tavelo::kit

#include "app_update/services/update_backend.h"

namespace tavelo::kit {

// The update controller's view of one AppUpdateService; every operation forwards to it.
class AppUpdateServiceBackend final : public UpdateBackend {
public:
    explicit AppUpdateServiceBackend(std::shared_ptr<AppUpdateService> service)
        : _service(std::move(service))
    {
    }

    QCoro::Task<std::optional<AppVersion>> latest(bool includePreRelease) override;
    QCoro::Task<QString> download(DownloadInfo info, QString folder, std::function<void(double)> onProgress) override;
    void cancelDownload() override { _service->cancelDownload(); }
    QCoro::Task<bool> folderIsWritable(QString folder) override;
    QCoro::Task<bool> folderExists(QString folder) override;
    QCoro::Task<QString> defaultFolder() override;
    QCoro::Task<std::pair<QString, int>> currentVersion() override;
    InstallContext installContext() override { return _service->installContext(); }

private:
    std::shared_ptr<AppUpdateService> _service;
};

} // namespace tavelo::kit
