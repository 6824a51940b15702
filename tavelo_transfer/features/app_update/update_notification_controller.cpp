/*
 * Remembers the attached controller's last state and, on each stateChanged, passes the old and the
 * new one to onStateChanged. That coroutine drops what is not a fresh change to an available
 * update, then asks for the window focus, builds the texts and hands them to the service.
 */
#include "features/app_update/update_notification_controller.h"

#include "app_update/presentation/update_view_models.h"
#include "features/app_update/app_update_provider.h"

namespace tavelo::app_update {

UpdateNotificationController::UpdateNotificationController(std::shared_ptr<kit::UpdateNotificationService> service,
    std::function<kit::UpdateLabels()> labelsSource, std::function<QCoro::Task<bool>()> isWindowFocused,
    QObject* parent)
    : QObject(parent)
    , _service(std::move(service))
    , _labelsSource(std::move(labelsSource))
    , _isWindowFocused(std::move(isWindowFocused))
{
}

void UpdateNotificationController::attach(kit::AppUpdateController* controller)
{
    if (controller == _controller)
        return;
    detach();
    _controller = controller;
    if (!controller)
        return;
    // The baseline for the first comparison: without it the first signal would come with no
    // previous state, and an update already available would look new.
    _lastState = controller->state();
    _listening = connect(controller, &kit::AppUpdateController::stateChanged, this, [this] {
        if (!_controller)
            return;
        std::optional<kit::AppUpdateState> previous = _lastState;
        _lastState = _controller->state();
        // Runs on by itself; a failure of the notification layer is logged.
        QCoro::connect(onStateChanged(std::move(previous), *_lastState), this, [] {});
    });
}

void UpdateNotificationController::detach()
{
    disconnect(_listening);
    _controller = nullptr;
    _lastState.reset();
}

QCoro::Task<void> UpdateNotificationController::initialize(std::function<void()> reveal)
{
    // The local copy keeps the service alive while the coroutine waits, even if this object is
    // destroyed.
    const std::shared_ptr<kit::UpdateNotificationService> service = _service;
    co_await service->initialize(std::move(reveal));
}

QCoro::Task<void> UpdateNotificationController::onStateChanged(
    std::optional<kit::AppUpdateState> previous, kit::AppUpdateState current)
{
    if (current.status != kit::UpdateStatus::updateAvailable)
        co_return;
    if (previous && previous->status == kit::UpdateStatus::updateAvailable)
        co_return;
    if (!current.availableUpdate)
        co_return;
    const kit::AppVersion update = *current.availableUpdate;
    // Catches the way back: available 2.1, a new check, then available 2.1 again passes the test
    // on `previous` but is not announced twice.
    if (_lastNotifiedVersion == update.version)
        co_return;
    // This object may be destroyed during the wait, so no member is touched afterwards until
    // `self` has been tested.
    QPointer<UpdateNotificationController> self(this);
    const bool focused = _isWindowFocused ? co_await _isWindowFocused() : false;
    if (!self || focused)
        co_return;
    const kit::UpdateLabels labels = _labelsSource();
    const QString name = kit::releaseDisplayName(update, labels);
    // Recorded before the wait, so a further change during it cannot announce the version again;
    // it stays recorded even if the service throws.
    _lastNotifiedVersion = update.version;
    const QString title = update.isCritical ? labels.criticalAvailable : labels.available;
    const QString body = update.isCritical ? labels.criticalSecurityFixes(name) : labels.versionAvailable(name);
    const std::shared_ptr<kit::UpdateNotificationService> service = _service;
    try {
        co_await service->notifyUpdateAvailable(title, body, update.version);
    } catch (const std::exception& e) {
        logAppUpdate(QStringLiteral("warning"),
            QStringLiteral("Update notification failed: ") + QString::fromUtf8(e.what()), QStringLiteral("AppUpdate"));
    }
}

} // namespace tavelo::app_update
