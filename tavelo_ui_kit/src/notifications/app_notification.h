#pragma once

#include "notifications/notification_hub.h"

#include <QHash>
#include <QJSValue>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace tavelo::kit {

// Posting a notice from anywhere in the application; it appears as a toast above the window of the
// TvNotificationHost and returns at once:
//
//     AppNotification::success(tr("Path copied"));
//     auto copying = AppNotification::loading("Copying…");
//     ...
//     AppNotification::complete(copying, "Copied", TvNotificationSeverity::Success);
//
// Only the first kMaxActions actions are taken. Before a host's window exists a post is only recorded; its toast
// (and its lifetime) starts once the window is there.
class AppNotification {
public:
    static constexpr int kMaxActions = 2;

    static NotificationPtr info(QString title, QString description = {}, std::optional<int> lifetimeMs = {},
        QList<TvNotificationAction> actions = {});
    // keep false: never recorded in the history.
    static NotificationPtr success(QString title, bool keep = true);
    static NotificationPtr warning(QString title, QString description = {}, QList<TvNotificationAction> actions = {});
    static NotificationPtr error(QString title, QString description = {}, QList<TvNotificationAction> actions = {});
    // A progress notice without a lifetime; pass it to complete.
    static NotificationPtr loading(QString title);
    static void complete(const NotificationPtr& notice, QString title, TvNotificationSeverity::Value severity);

    // The shared posting step behind the functions above.
    static NotificationPtr post(TvNotificationSeverity::Value severity, QString title, QString description,
        std::optional<int> lifetimeMs, QList<TvNotificationAction> actions, bool keep);
};

// AppNotification for QML (the singleton `AppNotification`):
//
//     AppNotification.info("Received", "from Anna", 0, [{ label: "Open", action: function() { ... } }])
//     var n = AppNotification.loading("Copying…"); ...; AppNotification.complete(n, "Copied",
//     TvNotificationSeverity.Success)
//
// A lifetime of 0 (or less) means the severity's own. A loading notice is held here until it is completed.
class AppNotificationQml final : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(AppNotification)
    QML_SINGLETON

public:
    using QObject::QObject;

    Q_INVOKABLE tavelo::kit::TvNotification* info(
        const QString& title, const QString& description = {}, int lifetimeMs = 0, const QJSValue& actions = {});
    Q_INVOKABLE tavelo::kit::TvNotification* success(const QString& title, bool keep = true);
    Q_INVOKABLE tavelo::kit::TvNotification* warning(
        const QString& title, const QString& description = {}, const QJSValue& actions = {});
    Q_INVOKABLE tavelo::kit::TvNotification* error(
        const QString& title, const QString& description = {}, const QJSValue& actions = {});
    Q_INVOKABLE tavelo::kit::TvNotification* loading(const QString& title);
    Q_INVOKABLE void complete(tavelo::kit::TvNotification* notice, const QString& title, int severity);

    // `{ label, action }` objects as actions; anything else is skipped.
    static QList<TvNotificationAction> actionsFrom(const QJSValue& actions);

private:
    QHash<const TvNotification*, NotificationPtr> _loading;
};

} // namespace tavelo::kit
