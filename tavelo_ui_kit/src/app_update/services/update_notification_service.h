#pragma once

// One system notification per newly available release: a user whose window is in the background learns of an
// update once, and not again after a restart.
//
//   UpdateNotificationService service(notifications, store);
//   co_await service.initialize([window] { window->reveal(); });   // a click on the notification runs this
//   co_await service.notifyUpdateAvailable(title, body, QStringLiteral("1.5.0"));
//
// The version announced last is kept in memory and under "tavelo_update_last_notified_version"; versions are
// compared as plain texts ("v1.2.3" is not "1.2.3"). The notification's id is always 1001, so a newer one replaces an
// older one still on screen. A failed read of the stored version counts as none and a failed write is ignored; a
// notification that cannot be shown raises std::runtime_error with the system's text.

#include "platform/desktop_notifications.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tavelo {
class PreferenceStore;
}

namespace tavelo::kit {

inline constexpr int kUpdateNotificationId = 1001;
inline constexpr const char* kLastNotifiedVersionKey = "tavelo_update_last_notified_version";

class UpdateNotificationService {
public:
    UpdateNotificationService(
        std::shared_ptr<DesktopNotifications> notifications, std::shared_ptr<PreferenceStore> preferences);
    ~UpdateNotificationService();
    UpdateNotificationService(const UpdateNotificationService&) = delete;
    UpdateNotificationService& operator=(const UpdateNotificationService&) = delete;

    // Keeps the click action and prepares the notification layer; later calls do nothing. Whether a notification
    // server answers or not, the service is initialised afterwards.
    QCoro::Task<void> initialize(std::function<void()> onSelected);
    QCoro::Task<void> notifyUpdateAvailable(QString title, QString body, QString version);

    bool initialized() const { return _initialized; }
    const std::optional<QString>& lastNotifiedVersion() const { return _lastNotifiedVersion; }

private:
    std::shared_ptr<DesktopNotifications> _notifications;
    std::shared_ptr<PreferenceStore> _preferences;
    std::optional<QString> _lastNotifiedVersion;
    bool _initialized = false;
    bool _initializing = false;
    std::function<void()> _onSelected;
    QMetaObject::Connection _clicks;
};

} // namespace tavelo::kit
