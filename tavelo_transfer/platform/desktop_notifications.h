#pragma once

#include "platform/result.h"

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QObject>
#include <QString>

#include <memory>

class QDBusConnection;

namespace tavelo {

// System notifications (outside the window), for update offers and incoming requests:
//
//     FreedesktopNotifications notifications(QDBusConnection::sessionBus());
//     connect(&notifications, &DesktopNotifications::clicked, window, [](int id) { ... bring the window up ... });
//     if (co_await notifications.initialize()) co_await notifications.show(1001, title, body, false);
//
// Our ids are fixed per kind of notice: showing an id again replaces the one still on screen. There is no
// permission step on Linux; "permitted" means that a notification server answers. Titles and bodies are plain text.
class DesktopNotifications : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // True when notifications can be shown.
    virtual QCoro::Task<bool> initialize() = 0;
    // Shows (or replaces) notification `id`; the error text is the system's when it cannot be shown.
    virtual QCoro::Task<Status> show(int id, QString title, QString body, bool sound) = 0;

Q_SIGNALS:
    // The user clicked notification `id` (an activation token that came with the click is offered to the window
    // before this).
    void clicked(int id);
};

// DesktopNotifications over org.freedesktop.Notifications.
class FreedesktopNotifications final : public DesktopNotifications {
    Q_OBJECT
public:
    static inline const QString kService = QStringLiteral("org.freedesktop.Notifications");
    static inline const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
    static inline const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
    static inline const QString kAppName = QStringLiteral("Tavelo Transfer");
    static constexpr int kCallTimeoutMs = 5000; // a notification server that hangs does not hold a caller longer

    explicit FreedesktopNotifications(const QDBusConnection& bus, QObject* parent = nullptr);
    ~FreedesktopNotifications() override;

    // Asks GetServerInformation (and the server's capabilities).
    QCoro::Task<bool> initialize() override;
    // Notify with the "default" action and, as replaces_id, the server's id last returned for `id`. With sound the
    // hint "sound-name" is "message-new-instant", else "suppress-sound" is set. A server that reads markup in
    // bodies gets the body escaped, so that it shows as written.
    QCoro::Task<Status> show(int id, QString title, QString body, bool sound) override;

private Q_SLOTS:
    void onActionInvoked(uint serverId, const QString& action);
    void onActivationToken(uint serverId, const QString& token);
    void onClosed(uint serverId, uint reason);

private:
    std::unique_ptr<QDBusConnection> _bus;
    bool _bodyMarkup = false;
    QHash<int, uint> _serverIds; // our id -> the server's id of its notice on screen
};

// FreedesktopNotifications over the session bus.
std::shared_ptr<DesktopNotifications> sessionBusNotifications();

} // namespace tavelo
