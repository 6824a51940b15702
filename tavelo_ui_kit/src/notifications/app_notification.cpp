/*
 * Turns short calls from C++ and QML into posts to the notification hub. The C++ functions differ
 * in severity, lifetime and recording, and meet in one post step that limits the actions. The QML
 * object converts script values, calls those same functions and hands back plain pointers. Because
 * such a pointer holds no share of the notice, the QML object keeps loading notices itself until
 * complete is called for them.
 */
#include "notifications/app_notification.h"

namespace tavelo::kit {

NotificationPtr AppNotification::post(TvNotificationSeverity::Value severity, QString title, QString description,
    std::optional<int> lifetimeMs, QList<TvNotificationAction> actions, bool keep)
{
    // Extra actions are dropped from the end: of three, the first two stay.
    if (actions.size() > kMaxActions) {
        actions.resize(kMaxActions);
    }
    return NotificationHub::instance()->post(
        std::move(actions), std::move(description), lifetimeMs, keep, severity, std::move(title));
}

NotificationPtr AppNotification::info(
    QString title, QString description, std::optional<int> lifetimeMs, QList<TvNotificationAction> actions)
{
    return post(
        TvNotificationSeverity::Info, std::move(title), std::move(description), lifetimeMs, std::move(actions), true);
}

NotificationPtr AppNotification::success(QString title, bool keep)
{
    return post(TvNotificationSeverity::Success, std::move(title), {}, {}, {}, keep);
}

NotificationPtr AppNotification::warning(QString title, QString description, QList<TvNotificationAction> actions)
{
    return post(
        TvNotificationSeverity::Warning, std::move(title), std::move(description), {}, std::move(actions), true);
}

NotificationPtr AppNotification::error(QString title, QString description, QList<TvNotificationAction> actions)
{
    return post(TvNotificationSeverity::Error, std::move(title), std::move(description), {}, std::move(actions), true);
}

// Posted with keep false, so it stays out of the history even after complete turns it into a
// success or an error.
NotificationPtr AppNotification::loading(QString title)
{
    return post(TvNotificationSeverity::Progress, std::move(title), {}, {}, {}, false);
}

void AppNotification::complete(const NotificationPtr& notice, QString title, TvNotificationSeverity::Value severity)
{
    NotificationHub::instance()->complete(notice, severity, std::move(title));
}

QList<TvNotificationAction> AppNotificationQml::actionsFrom(const QJSValue& actions)
{
    QList<TvNotificationAction> result;
    if (!actions.isArray()) {
        return result;
    }
    const int count = actions.property(QStringLiteral("length")).toInt();
    for (int i = 0; i < count; ++i) {
        const QJSValue item = actions.property(i);
        // Skipped entries take no place in the result, so an object, a number and another object
        // give two actions, both within the limit applied later in post.
        if (!item.isObject()) {
            continue;
        }
        QJSValue action = item.property(QStringLiteral("action"));
        // The copy of the script function keeps it available after the array is gone; a value that
        // can't be called makes a button that runs nothing.
        result.append({item.property(QStringLiteral("label")).toString(), [action]() mutable {
                           if (action.isCallable()) {
                               action.call();
                           }
                       }});
    }
    return result;
}

TvNotification* AppNotificationQml::info(
    const QString& title, const QString& description, int lifetimeMs, const QJSValue& actions)
{
    // The shared pointer returned here ends with this statement; the hub's toast row still holds
    // the notice at that point.
    return AppNotification::info(
        title, description, lifetimeMs > 0 ? std::optional<int>(lifetimeMs) : std::nullopt, actionsFrom(actions))
        .get();
}

TvNotification* AppNotificationQml::success(const QString& title, bool keep)
{
    return AppNotification::success(title, keep).get();
}

TvNotification* AppNotificationQml::warning(const QString& title, const QString& description, const QJSValue& actions)
{
    return AppNotification::warning(title, description, actionsFrom(actions)).get();
}

TvNotification* AppNotificationQml::error(const QString& title, const QString& description, const QJSValue& actions)
{
    return AppNotification::error(title, description, actionsFrom(actions)).get();
}

TvNotification* AppNotificationQml::loading(const QString& title)
{
    NotificationPtr notice = AppNotification::loading(title);
    // An unrecorded notice pushed out by newer toasts has no other owner in the hub, so without
    // this entry it would be gone before complete could show it again.
    _loading.insert(notice.get(), notice);
    return notice.get();
}

void AppNotificationQml::complete(TvNotification* notice, const QString& title, int severity)
{
    // Taking the entry ends the hold. A notice that was not made by loading is looked up in the
    // hub instead, and one found in neither place is ignored.
    NotificationPtr held = _loading.take(notice);
    if (!held) {
        held = NotificationHub::instance()->find(notice);
    }
    // Script passes a plain number, so its range is checked before it is cast to a severity.
    if (held && severity >= TvNotificationSeverity::Info && severity <= TvNotificationSeverity::Progress) {
        AppNotification::complete(held, title, static_cast<TvNotificationSeverity::Value>(severity));
    }
}

} // namespace tavelo::kit
