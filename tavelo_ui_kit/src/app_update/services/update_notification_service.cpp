#include "app_update/services/update_notification_service.h"

#include "platform/preference_store.h"

#include <stdexcept>

namespace tavelo::kit {

UpdateNotificationService::UpdateNotificationService(
    std::shared_ptr<DesktopNotifications> notifications, std::shared_ptr<PreferenceStore> preferences)
    : _notifications(std::move(notifications))
    , _preferences(std::move(preferences))
{
}

UpdateNotificationService::~UpdateNotificationService()
{
    QObject::disconnect(_clicks);
}

QCoro::Task<void> UpdateNotificationService::initialize(std::function<void()> onSelected)
{
    if (_initialized || _initializing)
        co_return;
    _initializing = true;
    _onSelected = std::move(onSelected);
    // Any click on one of our notifications runs the action; the connection ends with this service.
    _clicks = QObject::connect(_notifications.get(), &DesktopNotifications::clicked, _notifications.get(), [this](int) {
        if (_onSelected)
            _onSelected();
    });
    const std::shared_ptr<DesktopNotifications> notifications = _notifications;
    // Linux has no permission step: the answer says whether a server is there, and the service goes on either way.
    co_await notifications->initialize();
    _initializing = false;
    _initialized = true;
}

QCoro::Task<void> UpdateNotificationService::notifyUpdateAvailable(QString title, QString body, QString version)
{
    if (!_initialized || _lastNotifiedVersion == version)
        co_return;
    std::optional<QString> stored;
    try {
        stored = _preferences->getString(QString::fromLatin1(kLastNotifiedVersionKey));
    } catch (...) {
        stored.reset();
    }
    _lastNotifiedVersion = version;
    if (stored == version)
        co_return;
    try {
        _preferences->setString(QString::fromLatin1(kLastNotifiedVersionKey), version);
    } catch (...) {
    }
    const std::shared_ptr<DesktopNotifications> notifications = _notifications;
    const Status shown = co_await notifications->show(kUpdateNotificationId, title, body, false);
    if (!shown.isOk())
        throw std::runtime_error(shown.error());
}

} // namespace tavelo::kit
