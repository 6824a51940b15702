#pragma once

#include <qcoro/qcorotask.h>

#include <QMetaObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class QWindow;

namespace tavelo {
class DesktopNotifications;
namespace l10n {
class AppLocalizations;
}
} // namespace tavelo

namespace tavelo::shell {

class MainWindow;

// Telling the user about a request from another device (an offer of files, a pairing request) while they work
// elsewhere: a system notification and, unless the user asked otherwise, the window brought to the front.
//
//   IncomingAlertController controller(notifier, window, [&] { return settings.state().bringToFrontOnRequest; });
//   (void)controller.announce(IncomingAlert::forTransfer(texts, 3, "Laptop", "1.0 MB")); // nobody waits for it
//
// Without a notification (no server, or posting failed) the window always comes forward, whatever the setting:
// a request is never announced by nothing at all.

// One announcement: the system notification's title and body, and its id, fixed per kind of request (a second
// request of a kind replaces the notification of the first).
struct IncomingAlert {
    static constexpr int kTransferId = 1002;
    static constexpr int kPairRequestId = 1003;

    QString title;
    QString body;
    int id = 0;

    bool operator==(const IncomingAlert&) const = default;
    // "IncomingAlert(1002, Incoming Transfer, Laptop wants to send 3 files · 1.0 MB)"
    QString toString() const;

    // An offer of `fileCount` files from `senderName`, of `sizeText` (already formatted) in all.
    static IncomingAlert forTransfer(
        const l10n::AppLocalizations& texts, int fileCount, const QString& senderName, const QString& sizeText);
    // A pairing request from the device named `deviceName`.
    static IncomingAlert forPairRequest(const l10n::AppLocalizations& texts, const QString& deviceName);
};

enum class IncomingAlertOutcome { alreadyInFront, notifiedOnly, notifiedAndRaised, raisedOnly };

// Posts the system notifications of incoming requests.
class AlertNotifier {
public:
    virtual ~AlertNotifier() = default;
    // Once, after the shell's first frame; never fails.
    virtual QCoro::Task<void> initialize() = 0;
    // Whether the notification was posted; never fails.
    virtual QCoro::Task<bool> show(IncomingAlert alert) = 0;
};

// The window operations of an announcement.
class AlertWindow {
public:
    virtual ~AlertWindow() = default;
    // Whether the main window has the focus; false on any error.
    virtual QCoro::Task<bool> isFocused() = 0;
    // Brings the main window forward; errors are ignored.
    virtual QCoro::Task<void> raise() = 0;
};

// AlertWindow over the main window: focused is QWindow::isActive and not minimised, raise is MainWindow::reveal.
class WindowManagerAlertWindow final : public AlertWindow {
public:
    WindowManagerAlertWindow(QWindow* window, MainWindow& mainWindow);
    QCoro::Task<bool> isFocused() override;
    QCoro::Task<void> raise() override;

private:
    QPointer<QWindow> _window;
    QPointer<MainWindow> _mainWindow;
};

// AlertNotifier over the desktop's notifications. Until initialize() has succeeded, and when no notification
// server answered it, every show() is refused (and logged): the caller then raises the window instead. A click on
// one of our notifications raises the window through `window`.
class LocalNotificationAlertNotifier final : public AlertNotifier {
public:
    LocalNotificationAlertNotifier(std::shared_ptr<DesktopNotifications> notifications, AlertWindow& window);
    ~LocalNotificationAlertNotifier() override;

    QCoro::Task<void> initialize() override;
    QCoro::Task<bool> show(IncomingAlert alert) override;

    bool initialized() const { return _state->initialized; }
    bool permitted() const { return _state->permitted; }

private:
    struct State {
        bool initialized = false;
        bool permitted = true;
    };
    std::shared_ptr<DesktopNotifications> _notifications;
    AlertWindow& _window;
    std::shared_ptr<State> _state = std::make_shared<State>(); // outlives a destroyed notifier in a pending call
    QMetaObject::Connection _clicks;
};

// The decision of one announcement: nothing while the window has the focus; else the notification, and the window
// raised unless the notification was posted and `bringToFront` (read at each call) says no.
class IncomingAlertController {
public:
    IncomingAlertController(AlertNotifier& notifier, AlertWindow& window, std::function<bool()> bringToFront);

    QCoro::Task<IncomingAlertOutcome> announce(IncomingAlert alert);

private:
    AlertNotifier& _notifier;
    AlertWindow& _window;
    std::function<bool()> _bringToFront;
};

} // namespace tavelo::shell
