#pragma once

// Raises the system notification when an update becomes available while the main window is not focused: only a
// change into updateAvailable counts (a state present when attaching is not announced), and each version once per
// controller (the service also remembers it across runs).
//
//   UpdateNotificationController notifier(service, [] { return labels(); }, [] { return windowFocused(); });
//   notifier.attach(controller);
//   co_await notifier.initialize([window] { window->reveal(); });

#include "app_update/application/app_update_controller.h"
#include "app_update/presentation/update_labels.h"
#include "app_update/services/update_notification_service.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

namespace tavelo::app_update {

class UpdateNotificationController : public QObject {
    Q_OBJECT

public:
    UpdateNotificationController(std::shared_ptr<kit::UpdateNotificationService> service,
        std::function<kit::UpdateLabels()> labelsSource, std::function<QCoro::Task<bool>()> isWindowFocused,
        QObject* parent = nullptr);

    void attach(kit::AppUpdateController* controller);
    void detach();
    QCoro::Task<void> initialize(std::function<void()> reveal);
    QCoro::Task<void> onStateChanged(std::optional<kit::AppUpdateState> previous, kit::AppUpdateState current);

    kit::AppUpdateController* attached() const { return _controller; }
    const std::optional<QString>& lastNotifiedVersion() const { return _lastNotifiedVersion; }

private:
    std::shared_ptr<kit::UpdateNotificationService> _service;
    std::function<kit::UpdateLabels()> _labelsSource;
    std::function<QCoro::Task<bool>()> _isWindowFocused;
    QPointer<kit::AppUpdateController> _controller;
    QMetaObject::Connection _listening;
    std::optional<kit::AppUpdateState> _lastState;
    std::optional<QString> _lastNotifiedVersion;
};

} // namespace tavelo::app_update
