/*
 * Decides how a request from another device reaches the user: announce() asks the window for its
 * focus, has the notifier post, and then raises the window unless a notification was posted and
 * the setting says no. The notifier refuses to post until initialize() has finished with
 * permission granted, so that call has to come first for a notification to appear. After a wait,
 * the notifier's methods use only local or shared copies, because the notifier itself may be
 * destroyed meanwhile.
 */
#include "shell/incoming_alert_service.h"

#include "app_localizations.h"
#include "platform/desktop_notifications.h"
#include "platform/visible_controls.h"
#include "shell/main_window.h"
#include "tavelo_shell_log.h"

#include <QWindow>

namespace tavelo::shell {

QString IncomingAlert::toString() const
{
    // The two-argument arg() fills %2 and %3 in one pass, so a title that itself contains "%3" is
    // kept as it is and doesn't swallow the body.
    return QStringLiteral("IncomingAlert(%1, %2, %3)").arg(id).arg(title, body);
}

IncomingAlert IncomingAlert::forTransfer(
    const l10n::AppLocalizations& texts, int fileCount, const QString& senderName, const QString& sizeText)
{
    return IncomingAlert{
        .title = texts.incomingTransferTitle(),
        .body = texts.incomingAlertTransferBody(
            withVisibleControls(senderName), texts.incomingTransferFilesInfo(fileCount, sizeText)),
        .id = kTransferId,
    };
}

IncomingAlert IncomingAlert::forPairRequest(const l10n::AppLocalizations& texts, const QString& deviceName)
{
    return IncomingAlert{
        .title = texts.pairingRequestTitle(),
        .body = texts.incomingAlertPairBody(withVisibleControls(deviceName)),
        .id = kPairRequestId,
    };
}

WindowManagerAlertWindow::WindowManagerAlertWindow(QWindow* window, MainWindow& mainWindow)
    : _window(window)
    , _mainWindow(&mainWindow)
{
}

// A destroyed QWindow leaves the QPointer null, which counts as not focused, so the announcement
// goes on to the notifier.
QCoro::Task<bool> WindowManagerAlertWindow::isFocused()
{
    // A minimised window can keep the input focus (the window manager moved it out of sight without taking the
    // focus away): it is not in front.
    co_return _window && _window->isVisible() && _window->isActive()
        && !(_window->windowStates() & Qt::WindowMinimized);
}

QCoro::Task<void> WindowManagerAlertWindow::raise()
{
    if (!_mainWindow)
        co_return;
    QCoro::Task<void> reveal = _mainWindow->reveal();
    co_await std::move(reveal);
}

LocalNotificationAlertNotifier::LocalNotificationAlertNotifier(
    std::shared_ptr<DesktopNotifications> notifications, AlertWindow& window)
    : _notifications(std::move(notifications))
    , _window(window)
{
    if (!_notifications)
        return;
    // A click on a notification of ours (not the update's) brings the window forward; only a notification posted
    // after initialize() can be clicked.
    AlertWindow* target = &_window;
    // The context object is the notifications object, which is shared and can outlive this
    // notifier. The connection would then still hold a raw pointer to the window, which is why the
    // destructor cuts it.
    _clicks = QObject::connect(
        _notifications.get(), &DesktopNotifications::clicked, _notifications.get(), [target](int id) {
            // Dropping the task doesn't cancel it: a QCoro task starts at once and runs to its end
            // without its handle.
            if (id == IncomingAlert::kTransferId || id == IncomingAlert::kPairRequestId)
                (void)target->raise();
        });
}

LocalNotificationAlertNotifier::~LocalNotificationAlertNotifier()
{
    QObject::disconnect(_clicks);
}

QCoro::Task<void> LocalNotificationAlertNotifier::initialize()
{
    if (_state->initialized || !_notifications)
        co_return;
    // Only the shared state is touched after the wait.
    const std::shared_ptr<State> state = _state;
    // This copy keeps the notifications object alive during the wait, even if the notifier goes
    // away.
    const std::shared_ptr<DesktopNotifications> notifications = _notifications;
    bool granted = false;
    try {
        QCoro::Task<bool> asking = notifications->initialize();
        granted = co_await std::move(asking);
    } catch (const std::exception& e) {
        qCDebug(lcTaveloShell).noquote() << "[IncomingAlert] initialize failed:" << QString::fromUtf8(e.what());
        // `initialized` stays false here, so show() keeps refusing and a later initialize() asks
        // again. A plain refusal is different: it sets `initialized` with `permitted` false and is
        // not asked again.
        co_return;
    }
    if (state->initialized)
        co_return; // a call that overlapped this one got there first
    qCDebug(lcTaveloShell).noquote() << "[IncomingAlert] permission granted:" << (granted ? "true" : "false");
    state->permitted = granted;
    state->initialized = true;
    qCDebug(lcTaveloShell).noquote() << "[IncomingAlert] initialized";
}

QCoro::Task<bool> LocalNotificationAlertNotifier::show(IncomingAlert alert)
{
    // `permitted` starts as true, so before start-up has finished it is `initialized` that blocks
    // posting.
    if (!_state->initialized || !_state->permitted || !_notifications) {
        qCDebug(lcTaveloShell).noquote() << "[IncomingAlert] cannot notify; \"" + alert.title + "\" dropped";
        co_return false;
    }
    const std::shared_ptr<DesktopNotifications> notifications = _notifications;
    QCoro::Task<Status> posting = notifications->show(alert.id, alert.title, alert.body, true);
    const Status posted = co_await std::move(posting);
    if (!posted.isOk()) {
        qCDebug(lcTaveloShell).noquote() << "[IncomingAlert] show failed:" << QString::fromStdString(posted.error());
        co_return false;
    }
    co_return true;
}

IncomingAlertController::IncomingAlertController(
    AlertNotifier& notifier, AlertWindow& window, std::function<bool()> bringToFront)
    : _notifier(notifier)
    , _window(window)
    , _bringToFront(std::move(bringToFront))
{
}

QCoro::Task<IncomingAlertOutcome> IncomingAlertController::announce(IncomingAlert alert)
{
    // This controller, its notifier and its window must outlive the call, since they are used
    // again after each wait.
    QCoro::Task<bool> focusing = _window.isFocused();
    if (co_await std::move(focusing))
        co_return IncomingAlertOutcome::alreadyInFront;
    QCoro::Task<bool> showing = _notifier.show(std::move(alert));
    const bool notified = co_await std::move(showing);
    // The setting is read only after a successful post, and an empty function counts as yes.
    // Posted with the setting false gives notifiedOnly; not posted skips the setting and ends as
    // raisedOnly.
    if (notified && _bringToFront && !_bringToFront())
        co_return IncomingAlertOutcome::notifiedOnly;
    QCoro::Task<void> raising = _window.raise();
    co_await std::move(raising);
    co_return notified ? IncomingAlertOutcome::notifiedAndRaised : IncomingAlertOutcome::raisedOnly;
}

} // namespace tavelo::shell
