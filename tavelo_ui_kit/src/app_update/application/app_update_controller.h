#pragma once

// The updater's state machine: checks for a newer release at start and every 24 hours, downloads the chosen
// installer, and lets the user cancel, retry, postpone or skip. Every screen reads one published AppUpdateState.
//
//   AppUpdateController controller(deps.backend, deps.preferences, deps.revealer, {.logger = log});
//   connect(&controller, &AppUpdateController::stateChanged, view, [&] { show(controller.prompt()); });
//   co_await controller.start();                       // once; reads the stored options, checks when due
//   co_await controller.download(info, folder);        // failures end in state().errorMessage, never raise
//
// Log lines carry the tag "AppUpdate". No check or download raises to its caller; only a failure of the
// preference store in initialize (run by whichever operation first needs it), setAutoCheck, skip and unskip does.
// Everything runs on the caller's event loop; operations interleave at their waits, and each one checks after every
// wait whether the controller was disposed (or, for a download, superseded) and then stops without touching the
// state. A controller may be destroyed while its operations wait.

#include "app_update/domain/download_choice.h"
#include "app_update/domain/update_prompt.h"
#include "app_update/services/file_revealer.h"
#include "app_update/services/update_backend.h"
#include "app_update/services/update_logger.h"
#include "app_update/services/update_preferences.h"

#include <qcoro/qcorotask.h>

#include <QObject>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace tavelo {
class Clock;
}

namespace tavelo::kit {

// What the application hands the controller; `dispose` closes the service's HTTP client when the bundle is replaced.
struct AppUpdateDependencies {
    std::shared_ptr<UpdateBackend> backend;
    std::shared_ptr<FileRevealer> revealer;
    std::shared_ptr<UpdatePreferences> preferences;
    std::function<void()> dispose;
};

// A running periodic timer; destroying it stops it.
class PeriodicTimer {
public:
    virtual ~PeriodicTimer() = default;
};
using PeriodicTimerFactory
    = std::function<std::unique_ptr<PeriodicTimer>(std::chrono::milliseconds interval, std::function<void()> tick)>;

inline constexpr std::chrono::milliseconds kUpdateCheckInterval{86'400'000};

struct AppUpdateControllerOptions {
    const Clock* clock = nullptr; // none: the system clock
    PeriodicTimerFactory timerFactory; // none: a QTimer
    std::chrono::milliseconds checkInterval = kUpdateCheckInterval;
    UpdateLogger logger; // none: the debug log
};

class AppUpdateController : public QObject {
    Q_OBJECT
    Q_PROPERTY(tavelo::kit::AppUpdateState state READ state NOTIFY stateChanged)
    Q_PROPERTY(tavelo::kit::UpdatePrompt prompt READ prompt NOTIFY stateChanged)
    Q_PROPERTY(bool canSkip READ canSkip NOTIFY stateChanged)
    Q_PROPERTY(bool checkFailed READ checkFailed NOTIFY stateChanged)
    Q_PROPERTY(bool autoCheck READ autoCheck NOTIFY stateChanged)
    Q_PROPERTY(QString skippedVersion READ skippedVersionText NOTIFY stateChanged)
    Q_PROPERTY(bool initialized READ initialized NOTIFY stateChanged)

public:
    AppUpdateController(std::shared_ptr<UpdateBackend> backend, std::shared_ptr<UpdatePreferences> preferences,
        std::shared_ptr<FileRevealer> revealer, AppUpdateControllerOptions options = {}, QObject* parent = nullptr);
    ~AppUpdateController() override;

    // Reads the running version and the stored options; at most once.
    QCoro::Task<void> initialize();
    // Initialises, arms the periodic check (when automatic checks are on and the system does not manage updates)
    // and checks when the last check is 24 hours old or there was none.
    QCoro::Task<void> start();
    QCoro::Task<void> check(bool userInitiated = false);
    QCoro::Task<void> setAutoCheck(bool on);
    QCoro::Task<void> download(DownloadInfo info, QString folder);
    void cancelDownload();
    // Repeats what failed last: a check as a user-started one, a download with the same file and folder.
    QCoro::Task<void> retry();
    // Hides the available or downloaded prompt of this version until a user-started check (never a critical one).
    void postpone();
    // False when the prompt cannot be skipped; else stores the skipped version and reports up to date.
    bool skip();
    // Forgets the skipped version and checks again.
    QCoro::Task<void> unskip();
    QCoro::Task<bool> showInFolder();
    QCoro::Task<DownloadChoice> downloadChoice();
    QCoro::Task<bool> folderIsWritable(QString folder);
    // Stops the timer and drops the listeners; work under way finishes without touching the state.
    void dispose();

    const AppUpdateState& state() const { return _state; }
    UpdatePrompt prompt() const { return resolveUpdatePrompt(_state, _postponedVersion); }
    bool canSkip() const { return resolveUpdatePrompt(_state).canSkip(); }
    bool checkFailed() const;
    bool autoCheck() const { return _autoCheck; }
    const std::optional<QString>& skippedVersion() const { return _skippedVersion; }
    QString skippedVersionText() const { return _skippedVersion.value_or(QString()); }
    bool initialized() const { return _initialized; }
    bool disposed() const { return _disposed; }
    std::optional<UpdateFailure> lastFailure() const { return _lastFailure; }
    const std::optional<QString>& postponedVersion() const { return _postponedVersion; }
    bool timerArmed() const { return _timer != nullptr; }

Q_SIGNALS:
    // After every state change, and after postpone, unskip and setAutoCheck.
    void stateChanged();

private:
    class Completion;

    void _setState(const AppUpdateState& next);
    void _schedule();
    bool _isCheckDue() const;
    QDateTime _now() const;
    void _log(const char* level, const QString& message) const;

    std::shared_ptr<UpdateBackend> _backend;
    std::shared_ptr<UpdatePreferences> _preferences;
    std::shared_ptr<FileRevealer> _revealer;
    const Clock& _clock;
    PeriodicTimerFactory _timerFactory;
    std::chrono::milliseconds _checkInterval;
    UpdateLogger _logger;

    AppUpdateState _state;
    std::optional<QString> _postponedVersion;
    std::optional<QString> _skippedVersion;
    bool _autoCheck = true;
    bool _includePreRelease = false;
    bool _initialized = false;
    bool _disposed = false;
    std::shared_ptr<Completion> _initializing;
    int _downloadGeneration = 0;
    std::shared_ptr<Completion> _activeDownload;
    std::unique_ptr<PeriodicTimer> _timer;
    std::optional<UpdateFailure> _lastFailure;
    std::optional<std::pair<QString, DownloadInfo>> _lastDownload;
};

// The message of a failure: an AppUpdateException's message, else the error's text without a leading
// "Exception: ".
QString describeUpdateError(std::exception_ptr error);

} // namespace tavelo::kit
