/*
 * Runs the app's update cycle: it checks for a release, downloads its installer and keeps the
 * outcome in one AppUpdateState announced by stateChanged(). start() initialises, arms the
 * periodic timer and checks when a day has passed. Checks and setting changes first await
 * initialize(), which loads the version and saved preferences once. The operations are coroutines
 * that can outlive the controller, so after a wait they test a QPointer and _disposed before
 * touching members. Copies that the system updates neither check nor download.
 */
#include "app_update/application/app_update_controller.h"

#include "app_update/services/app_update_service.h"
#include "app_update/services/version_comparator.h"
#include "platform/clock.h"

#include <QDebug>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <coroutine>
#include <vector>

namespace tavelo::kit {

namespace {

const QString kTag = QStringLiteral("AppUpdate");
// One day: 24 * 60 * 60 * 1000 ms. It decides only whether start() and setAutoCheck() check at
// once; timer ticks do not ask.
constexpr qint64 kCheckDueMs = 86'400'000;

// The default timer behind _schedule(). It starts on construction, ticks first after one full
// interval, and stops when destroyed, because the connection and the QTimer end with the object.
class QtPeriodicTimer final : public PeriodicTimer {
public:
    QtPeriodicTimer(std::chrono::milliseconds interval, std::function<void()> tick)
    {
        _timer.setInterval(interval);
        QObject::connect(&_timer, &QTimer::timeout, &_timer, std::move(tick));
        _timer.start();
    }

private:
    QTimer _timer;
};

QString installKindName(InstallKind kind)
{
    switch (kind) {
    case InstallKind::macosApp:
        return QStringLiteral("macosApp");
    case InstallKind::windowsMsix:
        return QStringLiteral("windowsMsix");
    case InstallKind::windowsInstaller:
        return QStringLiteral("windowsInstaller");
    case InstallKind::windowsPortable:
        return QStringLiteral("windowsPortable");
    case InstallKind::linuxFlatpak:
        return QStringLiteral("linuxFlatpak");
    case InstallKind::linuxAppImage:
        return QStringLiteral("linuxAppImage");
    case InstallKind::linuxDeb:
        return QStringLiteral("linuxDeb");
    case InstallKind::linuxRpm:
        return QStringLiteral("linuxRpm");
    case InstallKind::linuxUnpackaged:
        return QStringLiteral("linuxUnpackaged");
    case InstallKind::unknown:
        break;
    }
    return QStringLiteral("unknown");
}

} // namespace

// A one-shot event that coroutines wait for; completing it resumes every waiter at once.
class AppUpdateController::Completion {
public:
    struct Awaiter {
        Completion& completion;
        bool await_ready() const noexcept { return completion._done; }
        void await_suspend(std::coroutine_handle<> waiter) { completion._waiters.push_back(waiter); }
        void await_resume() const noexcept { }
    };

    Awaiter wait() { return Awaiter{*this}; }
    void complete()
    {
        // Set before anyone is resumed, so a coroutine that calls wait() from now on does not
        // suspend. The list is swapped out first because a resumed waiter may run any code,
        // including code that reaches this object again.
        _done = true;
        for (std::coroutine_handle<> waiter : std::exchange(_waiters, {}))
            waiter.resume();
    }

private:
    bool _done = false;
    std::vector<std::coroutine_handle<>> _waiters;
};

// Gives the text shown for a failure. An AppUpdateException supplies its own message; other
// standard exceptions lose a leading "Exception: ", which is 11 characters, so "Exception: timed
// out" becomes "timed out".
QString describeUpdateError(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const AppUpdateException& e) {
        return e.message();
    } catch (const std::exception& e) {
        QString text = QString::fromUtf8(e.what());
        if (text.startsWith(QLatin1String("Exception: ")))
            text.remove(0, 11);
        return text;
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

AppUpdateController::AppUpdateController(std::shared_ptr<UpdateBackend> backend,
    std::shared_ptr<UpdatePreferences> preferences, std::shared_ptr<FileRevealer> revealer,
    AppUpdateControllerOptions options, QObject* parent)
    : QObject(parent)
    , _backend(std::move(backend))
    , _preferences(std::move(preferences))
    , _revealer(std::move(revealer))
    , _clock(options.clock ? *options.clock : SystemClock::instance())
    , _timerFactory(std::move(options.timerFactory))
    , _checkInterval(options.checkInterval)
    , _logger(std::move(options.logger))
{
    // _schedule() calls the factory without testing it, so an empty one is replaced here by the Qt
    // timer.
    if (!_timerFactory) {
        _timerFactory = [](std::chrono::milliseconds interval, std::function<void()> tick) {
            return std::make_unique<QtPeriodicTimer>(interval, std::move(tick));
        };
    }
}

AppUpdateController::~AppUpdateController()
{
    dispose();
}

void AppUpdateController::_setState(const AppUpdateState& next)
{
    // After dispose() the state is frozen and no signal goes out, so late results of running
    // operations have no effect here.
    if (_disposed)
        return;
    _state = next;
    Q_EMIT stateChanged();
}

void AppUpdateController::_log(const char* level, const QString& message) const
{
    if (_logger)
        _logger(QString::fromLatin1(level), message, kTag);
    else
        qDebug().noquote() << QStringLiteral("[%1] %2: %3").arg(kTag, QString::fromLatin1(level), message);
}

QDateTime AppUpdateController::_now() const
{
    return QDateTime::fromMSecsSinceEpoch(_clock.nowMs()).toLocalTime();
}

bool AppUpdateController::_isCheckDue() const
{
    // A copy that has never checked is due at once. Otherwise a check 23 hours ago (82,800,000 ms)
    // is not due, and one exactly 24 hours ago is.
    if (!_state.lastCheckedAt)
        return true;
    return _clock.nowMs() - _state.lastCheckedAt->toMSecsSinceEpoch() >= kCheckDueMs;
}

void AppUpdateController::_schedule()
{
    // The old timer goes first, so at most one is running however often automatic checks are
    // switched on. The callback may use this because the controller owns the timer and dispose()
    // drops it.
    _timer.reset();
    _timer = _timerFactory(_checkInterval, [this] {
        // The task runs on by itself; its failures end in the state.
        auto tick = check(false);
    });
}

bool AppUpdateController::checkFailed() const
{
    // Only a check the user asked for sets this failure kind; a failed background check leaves a
    // message in the state but does not make this true by itself.
    return _lastFailure == UpdateFailure::check && _state.status != UpdateStatus::checking && _state.errorMessage
        && !_state.errorMessage->isEmpty();
}

QCoro::Task<void> AppUpdateController::initialize()
{
    if (_initialized || _disposed)
        co_return;
    // Becomes null if the controller is deleted during a wait. It has to be tested before
    // _disposed, which is itself a member of the controller.
    QPointer<AppUpdateController> self(this);
    // Another operation is initialising: wait for it, and try again only when it failed.
    while (_initializing) {
        // This copy keeps the event alive during the wait, since the running operation clears
        // _initializing when it ends.
        const std::shared_ptr<Completion> running = _initializing;
        co_await running->wait();
        if (!self || _disposed || _initialized)
            co_return;
    }
    const auto running = std::make_shared<Completion>();
    _initializing = running;
    // A local share keeps the backend alive across the wait even if the controller goes away.
    const std::shared_ptr<UpdateBackend> backend = _backend;
    // Must run on every way out, or the waiters would hang. _initializing is cleared before they
    // resume, so after a failure the first one finds it empty and starts its own attempt instead
    // of waiting again.
    const auto finish = [&] {
        if (self && _initializing == running)
            _initializing.reset();
        running->complete();
    };
    try {
        const auto [version, buildNumber] = co_await backend->currentVersion();
        if (!self || _disposed) {
            finish();
            co_return;
        }
        _skippedVersion = _preferences->readSkippedVersion();
        _autoCheck = _preferences->readAutoCheck();
        _includePreRelease = _preferences->readIncludePreRelease();
        const std::optional<QDateTime> lastChecked = _preferences->readLastChecked();
        const InstallContext context = backend->installContext();
        const bool managed = context.updatesManagedBySystem();
        if (managed) {
            _log("info",
                QStringLiteral("Updates for this copy come from the system (%1): the updater checks and saves nothing")
                    .arg(installKindName(context.kind())));
        }
        // Set before the state is announced, so a listener that calls back into the controller
        // does not initialise again.
        _initialized = true;
        _setState(_state.copyWith({.currentVersion = version,
            .currentBuildNumber = buildNumber,
            .lastCheckedAt = lastChecked,
            .updatesManagedBySystem = managed}));
    } catch (...) {
        finish();
        // The caller gets the error and _initialized stays false, so the next operation tries
        // again.
        throw;
    }
    finish();
}

QCoro::Task<void> AppUpdateController::start()
{
    QPointer<AppUpdateController> self(this);
    co_await initialize();
    if (!self || _disposed)
        co_return;
    if (!_autoCheck || _state.updatesManagedBySystem)
        co_return;
    // Armed before the first check, so a slow or failed check does not hold up the periodic ones.
    _schedule();
    if (_isCheckDue())
        co_await check(false);
}

QCoro::Task<void> AppUpdateController::check(bool userInitiated)
{
    if (_disposed)
        co_return;
    QPointer<AppUpdateController> self(this);
    co_await initialize();
    if (!self || _disposed)
        co_return;
    if (_state.updatesManagedBySystem) {
        if (userInitiated)
            _log("info", QStringLiteral("Update check skipped: the system updates this copy"));
        co_return;
    }
    if (_state.status == UpdateStatus::checking || _state.status == UpdateStatus::downloading)
        co_return;
    // Asking for a check brings back an update the user had put off; background checks leave it
    // postponed.
    if (userInitiated)
        _postponedVersion.reset();

    // The checking state replaces the status and clears the error, so this copy is what a failed
    // or fruitless check goes back to.
    const AppUpdateState before = _state;
    _setState(_state.copyWith({.status = UpdateStatus::checking, .clearError = true}));
    const std::shared_ptr<UpdateBackend> backend = _backend;
    try {
        const std::optional<AppVersion> release = co_await backend->latest(_includePreRelease);
        if (!self || _disposed)
            co_return;
        const QDateTime now = _now();
        _preferences->writeLastChecked(now);
        _lastFailure.reset();
        if (release && VersionComparator::shared().isNewer(release->version, _state.currentVersion)) {
            // A critical release ignores the skip. With version 1.2 running and 1.3 skipped, a
            // normal 1.3 ends as up to date, while a critical 1.3 or a normal 1.4 is offered.
            if (!release->isCritical && _skippedVersion == release->version) {
                _log("info", QStringLiteral("Update %1 is skipped").arg(release->version));
                _setState(_state.copyWith({.status = UpdateStatus::upToDate,
                    .lastCheckedAt = now,
                    .downloadProgress = 0.0,
                    .clearUpdate = true,
                    .clearDownload = true}));
            } else if (before.status == UpdateStatus::downloaded && before.availableUpdate
                && before.availableUpdate->version == release->version) {
                // The same version is already on disk, so the earlier state returns with its
                // installer path and only the release details and check time change. Offering it
                // as new would ask for a second download.
                _setState(before.copyWith({.availableUpdate = release, .lastCheckedAt = now, .clearError = true}));
            } else {
                _log("info", QStringLiteral("Update %1 is available").arg(release->version));
                _setState(_state.copyWith({.status = UpdateStatus::updateAvailable,
                    .availableUpdate = release,
                    .lastCheckedAt = now,
                    .downloadProgress = 0.0,
                    .clearDownload = true}));
            }
        } else if (before.status == UpdateStatus::downloaded && before.downloadedInstallerPath) {
            // Nothing newer was reported, but an installer is already saved, so it stays on offer.
            _setState(before.copyWith({.lastCheckedAt = now, .clearError = true}));
        } else {
            _setState(_state.copyWith({.status = UpdateStatus::upToDate,
                .lastCheckedAt = now,
                .downloadProgress = 0.0,
                .clearUpdate = true,
                .clearDownload = true}));
        }
    } catch (...) {
        if (!self || _disposed)
            co_return;
        const QString message = describeUpdateError(std::current_exception());
        _log("warning", QStringLiteral("Update check failed: ") + message);
        if (userInitiated) {
            _lastFailure = UpdateFailure::check;
            // A known update is worth more than the error: its state is kept and the message
            // added. Without one, the status itself becomes error.
            const bool keep = before.availableUpdate
                && (before.status == UpdateStatus::updateAvailable || before.status == UpdateStatus::downloaded);
            if (keep)
                _setState(before.copyWith({.errorMessage = message}));
            else
                _setState(_state.copyWith({.status = UpdateStatus::error, .errorMessage = message}));
        } else {
            // A background failure restores the earlier status, so it does not interrupt the user.
            // _lastFailure is left alone, and retry() still refers to what it did before.
            _setState(before.copyWith({.errorMessage = message}));
        }
    }
}

QCoro::Task<void> AppUpdateController::setAutoCheck(bool on)
{
    QPointer<AppUpdateController> self(this);
    co_await initialize();
    if (!self || _disposed)
        co_return;
    _preferences->writeAutoCheck(on);
    _autoCheck = on;
    if (!on || _state.updatesManagedBySystem) {
        _timer.reset();
        // _autoCheck is not part of the state, so the signal is emitted by hand here and below.
        Q_EMIT stateChanged();
        co_return;
    }
    _schedule();
    Q_EMIT stateChanged();
    if (_isCheckDue())
        co_await check(false);
}

// Both arguments are taken by value because the coroutine still needs them after its waits, when
// the caller's own may be gone.
QCoro::Task<void> AppUpdateController::download(DownloadInfo info, QString folder)
{
    if (_disposed)
        co_return;
    if (_state.updatesManagedBySystem) {
        _log("warning", QStringLiteral("Download refused: the system updates this copy"));
        co_return;
    }
    if (!_state.availableUpdate || _state.status == UpdateStatus::downloading)
        co_return;

    // Kept before anything can fail, so retry() can repeat the same download.
    _lastDownload = std::pair(folder, info);
    // Tells this download from later ones. If it gets 1, a cancel raises the counter to 2 and the
    // next download gets 3, so late progress, results or errors carrying 1 are dropped.
    const int generation = ++_downloadGeneration;
    const QString version = _state.availableUpdate->version;
    // The status changes before the first wait, so a second call made meanwhile is refused above.
    _setState(_state.copyWith(
        {.status = UpdateStatus::downloading, .downloadProgress = 0.0, .clearDownload = true, .clearError = true}));

    QPointer<AppUpdateController> self(this);
    const auto stale = [&] { return !self || _disposed || _downloadGeneration != generation; };
    // The service clears its cancel flag when a download starts, so an earlier call must have ended first.
    if (const std::shared_ptr<Completion> earlier = _activeDownload)
        co_await earlier->wait();
    if (stale())
        co_return;

    const std::shared_ptr<UpdateBackend> backend = _backend;
    try {
        const bool writable = co_await backend->folderIsWritable(folder);
        if (stale())
            co_return;
        if (!writable) {
            const QString message = QStringLiteral("Cannot save in ") + folder;
            _log("error", message);
            _lastFailure = UpdateFailure::folderNotWritable;
            _setState(
                _state.copyWith({.status = UpdateStatus::error, .downloadProgress = 0.0, .errorMessage = message}));
            co_return;
        }
        // The choice is remembered only once the folder has proved writable, so a refused folder
        // does not become the next default.
        _preferences->writeDownloadFormat(info.platform);
        _preferences->writeDownloadFolder(folder);

        // Marks the time the backend call is running, which can go on after a cancel. The next
        // download waits for this event.
        const auto mine = std::make_shared<Completion>();
        _activeDownload = mine;
        const auto finish = [&] {
            if (self && _activeDownload == mine)
                _activeDownload.reset();
            mine->complete();
        };
        // Captures copies only, as the backend may still report after this download was cancelled
        // or the controller deleted. NaN is dropped because clamp() would let it through; 1.02
        // becomes 1.0.
        const auto onProgress = [self, generation](double fraction) {
            if (!self || self->_disposed || self->_downloadGeneration != generation
                || self->_state.status != UpdateStatus::downloading || std::isnan(fraction))
                return;
            self->_setState(self->_state.copyWith({.downloadProgress = std::clamp(fraction, 0.0, 1.0)}));
        };
        QString path;
        try {
            path = co_await backend->download(info, folder, onProgress);
        } catch (...) {
            // The event completes on failure as well, or the next download would wait for ever.
            // The rethrown error is handled by the outer catch.
            finish();
            throw;
        }
        // Comes before the stale test, because a cancelled download must also release the one
        // waiting for it.
        finish();
        if (stale())
            co_return;
        _lastFailure.reset();
        _log("info", QStringLiteral("Update %1 saved to %2").arg(version, path));
        _setState(_state.copyWith(
            {.status = UpdateStatus::downloaded, .downloadProgress = 1.0, .downloadedInstallerPath = path}));
    } catch (...) {
        if (stale())
            co_return;
        const std::exception_ptr error = std::current_exception();
        const QString message = describeUpdateError(error);
        _log("error", QStringLiteral("Update download failed: ") + message);
        bool folderRefused = false;
        // An exception_ptr can only be examined by throwing it again. The backend may find the
        // folder unwritable even after the earlier test passed, and that case is reported as a
        // folder problem.
        try {
            std::rethrow_exception(error);
        } catch (const AppUpdateException& e) {
            folderRefused = e.code() == QLatin1String(update_error::kFolderNotWritable);
        } catch (...) {
        }
        _lastFailure = folderRefused ? UpdateFailure::folderNotWritable : UpdateFailure::download;
        _setState(_state.copyWith({.status = UpdateStatus::error, .downloadProgress = 0.0, .errorMessage = message}));
    }
}

void AppUpdateController::cancelDownload()
{
    if (_disposed || _state.status != UpdateStatus::downloading)
        return;
    // Raised before the backend is told, so anything it reports from inside the call already
    // counts as stale.
    ++_downloadGeneration;
    _backend->cancelDownload();
    _setState(_state.copyWith({.status = UpdateStatus::updateAvailable, .downloadProgress = 0.0}));
}

// Repeats whatever failed last: a check, or the last download with the same file and folder. An
// error state with no recorded failure leads to a new check; in other cases nothing happens.
QCoro::Task<void> AppUpdateController::retry()
{
    if (_lastFailure == UpdateFailure::check) {
        co_await check(true);
    } else if (_lastFailure == UpdateFailure::download || _lastFailure == UpdateFailure::folderNotWritable) {
        if (_lastDownload) {
            const auto [folder, info] = *_lastDownload;
            co_await download(info, folder);
        }
    } else if (!_lastFailure && _state.status == UpdateStatus::error) {
        co_await check(true);
    }
}

void AppUpdateController::postpone()
{
    const UpdatePrompt current = prompt();
    if (current.kind != UpdatePromptKind::available && current.kind != UpdatePromptKind::downloaded)
        return;
    // Held in memory here and not written to the preferences, unlike a skip.
    _postponedVersion = current.update->version;
    Q_EMIT stateChanged();
}

bool AppUpdateController::skip()
{
    // Everything below needs an available update, so canSkip() guards the dereference.
    if (!canSkip())
        return false;
    const QString version = _state.availableUpdate->version;
    _preferences->writeSkippedVersion(version);
    _skippedVersion = version;
    _log("info", QStringLiteral("Update %1 skipped").arg(version));
    _setState(_state.copyWith({.status = UpdateStatus::upToDate,
        .downloadProgress = 0.0,
        .clearUpdate = true,
        .clearDownload = true,
        .clearError = true}));
    return true;
}

QCoro::Task<void> AppUpdateController::unskip()
{
    if (!_skippedVersion)
        co_return;
    _preferences->writeSkippedVersion(std::nullopt);
    // Both the stored and the held version are cleared before the check, which would otherwise
    // find the same release and treat it as skipped again.
    _skippedVersion.reset();
    Q_EMIT stateChanged();
    co_await check(true);
}

QCoro::Task<bool> AppUpdateController::showInFolder()
{
    if (!_state.downloadedInstallerPath || !_revealer)
        co_return false;
    const std::shared_ptr<FileRevealer> revealer = _revealer;
    co_return co_await revealer->showInFolder(*_state.downloadedInstallerPath);
}

// Everything needed from the controller is read or copied before the first wait; after that only
// locals are used, so the controller may be deleted meanwhile. With no available update the list
// of downloads is empty.
QCoro::Task<DownloadChoice> AppUpdateController::downloadChoice()
{
    const std::shared_ptr<UpdateBackend> backend = _backend;
    const std::shared_ptr<UpdatePreferences> preferences = _preferences;
    const InstallContext context = backend->installContext();
    DownloadChoice choice;
    if (_state.availableUpdate)
        choice.downloads = _state.availableUpdate->downloadsFor(context);
    QStringList offered;
    for (const DownloadInfo& info : choice.downloads)
        offered.append(info.platform);
    choice.defaultKey = defaultDownloadKey(context, offered, preferences->readDownloadFormat());
    const std::optional<QString> stored = preferences->readDownloadFolder();
    // A remembered folder that has since been removed is passed over for the backend's default.
    if (stored && !stored->isEmpty() && co_await backend->folderExists(*stored))
        choice.folder = *stored;
    else
        choice.folder = co_await backend->defaultFolder();
    co_return choice;
}

QCoro::Task<bool> AppUpdateController::folderIsWritable(QString folder)
{
    const std::shared_ptr<UpdateBackend> backend = _backend;
    co_return co_await backend->folderIsWritable(std::move(folder));
}

// May be called early by an owner and again by the destructor; the second call does nothing. The
// flag is set first, then the timer and listeners go, and suspended operations end at their next
// test.
void AppUpdateController::dispose()
{
    if (_disposed)
        return;
    _disposed = true;
    _timer.reset();
    disconnect(this, &AppUpdateController::stateChanged, nullptr, nullptr);
}

} // namespace tavelo::kit
