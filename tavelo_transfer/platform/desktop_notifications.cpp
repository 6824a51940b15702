/*
 * Talks to the desktop's notification server over D-Bus without blocking. initialize() checks that
 * a server answers and learns whether it reads markup, which show() needs to send the body
 * correctly, so it should be awaited first. show() stores the server's number for our id, and the
 * signal handlers search that map backwards to turn a server's number into our id. A number not in
 * the map is ignored, and a closed notice leaves it.
 */
#include "platform/desktop_notifications.h"

#include "platform/window_activation.h"

#include <qcoro/qcorosignal.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QPointer>
#include <QVariantMap>

namespace tavelo {

namespace {

// Both parameters are taken by value: the coroutine frame keeps its own copies, so the call can
// finish even if the object that made it is destroyed meanwhile.
QCoro::Task<QDBusMessage> call(QDBusConnection bus, QDBusMessage message)
{
    QDBusPendingCallWatcher watcher(bus.asyncCall(message, FreedesktopNotifications::kCallTimeoutMs));
    if (!watcher.isFinished()) {
        co_await qCoro(&watcher, &QDBusPendingCallWatcher::finished);
    }
    co_return watcher.reply();
}

QDBusMessage method(const QString& name)
{
    return QDBusMessage::createMethodCall(FreedesktopNotifications::kService, FreedesktopNotifications::kPath,
        FreedesktopNotifications::kInterface, name);
}

QString errorText(const QDBusMessage& reply)
{
    return reply.errorMessage().isEmpty() ? reply.errorName() : reply.errorMessage();
}

} // namespace

FreedesktopNotifications::FreedesktopNotifications(const QDBusConnection& bus, QObject* parent)
    : DesktopNotifications(parent)
    , _bus(std::make_unique<QDBusConnection>(bus))
{
    _bus->connect(
        kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this, SLOT(onActionInvoked(uint, QString)));
    // A server that gives a token with a click sends it just before ActionInvoked.
    _bus->connect(
        kService, kPath, kInterface, QStringLiteral("ActivationToken"), this, SLOT(onActivationToken(uint, QString)));
    _bus->connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this, SLOT(onClosed(uint, uint)));
}

FreedesktopNotifications::~FreedesktopNotifications() = default;

QCoro::Task<bool> FreedesktopNotifications::initialize()
{
    // The object can be deleted during a co_await; members may be touched afterwards only if this
    // pointer is still set.
    QPointer<FreedesktopNotifications> self(this);
    const QDBusMessage info = co_await call(*_bus, method(QStringLiteral("GetServerInformation")));
    if (!self || info.type() != QDBusMessage::ReplyMessage) {
        co_return false;
    }
    const QDBusMessage caps = co_await call(*_bus, method(QStringLiteral("GetCapabilities")));
    if (!self) {
        co_return false;
    }
    // A failed capability query does not fail initialize(); _bodyMarkup then stays false and
    // bodies go out unescaped.
    if (caps.type() == QDBusMessage::ReplyMessage && !caps.arguments().isEmpty()) {
        _bodyMarkup = caps.arguments().first().toStringList().contains(QStringLiteral("body-markup"));
    }
    co_return true;
}

QCoro::Task<Status> FreedesktopNotifications::show(int id, QString title, QString body, bool sound)
{
    QPointer<FreedesktopNotifications> self(this);
    QVariantMap hints;
    if (sound) {
        hints.insert(QStringLiteral("sound-name"), QStringLiteral("message-new-instant"));
    } else {
        hints.insert(QStringLiteral("suppress-sound"), true);
    }
    QDBusMessage notify = method(QStringLiteral("Notify"));
    // The order and types are those of Notify. The first show(1001) passes 0 for a new notice; if
    // the server returns 7, the next passes 7 and replaces it. The actions are pairs of key and
    // label, here with an empty label, and -1 leaves the expiry to the server.
    notify << kAppName << _serverIds.value(id, 0u) << QString() << title << (_bodyMarkup ? body.toHtmlEscaped() : body)
           << QStringList{QStringLiteral("default"), QString()} << hints << -1;
    const QDBusMessage reply = co_await call(*_bus, notify);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        co_return Status::fail(errorText(reply).toStdString());
    }
    // The notice is up even if the object is gone, so only the bookkeeping is skipped.
    if (self) {
        _serverIds.insert(id, reply.arguments().first().toUInt());
    }
    co_return okStatus();
}

void FreedesktopNotifications::onActionInvoked(uint serverId, const QString& action)
{
    if (action != QLatin1String("default")) {
        return;
    }
    for (auto it = _serverIds.cbegin(); it != _serverIds.cend(); ++it) {
        if (it.value() == serverId) {
            // Returns right after the signal, since a slot may have changed the map and
            // invalidated the iterator.
            Q_EMIT clicked(it.key());
            return;
        }
    }
}

void FreedesktopNotifications::onActivationToken(uint serverId, const QString& token)
{
    for (auto it = _serverIds.cbegin(); it != _serverIds.cend(); ++it) {
        if (it.value() == serverId) {
            offerActivationToken(token); // the click that follows brings the window forward with it
            return;
        }
    }
}

void FreedesktopNotifications::onClosed(uint serverId, uint /*reason*/)
{
    for (auto it = _serverIds.begin(); it != _serverIds.end(); ++it) {
        if (it.value() == serverId) {
            // Without this the next show() would name a notice that is no longer on screen.
            _serverIds.erase(it);
            return;
        }
    }
}

std::shared_ptr<DesktopNotifications> sessionBusNotifications()
{
    return std::make_shared<FreedesktopNotifications>(QDBusConnection::sessionBus());
}

} // namespace tavelo
