#pragma once

#include "notifications/tv_notification.h"

#include <QAbstractListModel>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

class QQmlEngine;
class QJSEngine;

namespace tavelo {
class Clock;
}

namespace tavelo::kit {

using NotificationPtr = std::shared_ptr<TvNotification>;

// The visible toasts as a list model, oldest first. Rows are inserted and removed one by one (never reset), so the
// view keeps each toast's delegate, and with it its timer, while other toasts come and go.
class NotificationToastModel final : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { NotificationRole = Qt::UserRole + 1, IdRole };

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    friend class NotificationHub;
    QList<NotificationPtr> _rows;
};

// The process-wide owner of the in-app notices (GUI thread only):
//
//     auto notice = NotificationHub::instance()->post({}, {}, {}, true, TvNotificationSeverity::Info, "Saved");
//     NotificationHub::instance()->complete(loading, TvNotificationSeverity::Success, "Copied");
//
// Ids count from 1. At most kToastLimit toasts are visible: a further one pushes the oldest out at once. While
// `keepHistory` is on, notices posted with keep are recorded newest first; past kHistoryLimit the oldest actioned
// notice goes, or the oldest one when none was actioned. `changed` is emitted after every change of the toasts or
// the history. Screens post through AppNotification; TvNotificationHost sets keepHistory and spacing.
class NotificationHub final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool keepHistory READ keepHistory WRITE setKeepHistory NOTIFY settingsChanged)
    Q_PROPERTY(qreal spacing READ spacing WRITE setSpacing NOTIFY settingsChanged)
    Q_PROPERTY(QAbstractListModel* toastModel READ toastModel CONSTANT)

public:
    static constexpr int kToastLimit = 3;
    static constexpr int kHistoryLimit = 200;

    // `clock` gives the creation times; nullptr: the system clock. Not owned. Not default-constructible, so that
    // QML uses create() (the process-wide hub).
    explicit NotificationHub(const Clock* clock, QObject* parent = nullptr);
    ~NotificationHub() override;

    static NotificationHub* instance();
    static NotificationHub* create(QQmlEngine*, QJSEngine*);

    bool keepHistory() const { return _keepHistory; }
    void setKeepHistory(bool keep);
    // Stored for the host; the toast layer's own distances are fixed.
    qreal spacing() const { return _spacing; }
    void setSpacing(qreal spacing);

    NotificationPtr post(QList<TvNotificationAction> actions, QString description, std::optional<int> lifetimeMs,
        bool keep, TvNotificationSeverity::Value severity, QString title);
    // New severity and title; a notice that is no longer a toast comes back as the newest one. History untouched.
    void complete(const NotificationPtr& notice, TvNotificationSeverity::Value severity, QString title);
    // Hides the toast; the history is untouched.
    Q_INVOKABLE void dismissToast(tavelo::kit::TvNotification* notice);
    // An action button: flags the notice as actioned, hides its toast, notifies, then runs the action.
    Q_INVOKABLE void runAction(tavelo::kit::TvNotification* notice, int actionIndex);

    QList<NotificationPtr> toasts() const { return _toasts._rows; }
    // Newest first.
    QList<NotificationPtr> history() const { return _history; }
    QAbstractListModel* toastModel() { return &_toasts; }
    NotificationPtr find(const TvNotification* notice) const;

Q_SIGNALS:
    void changed();
    void settingsChanged();

private:
    void showToast(const NotificationPtr& notice);
    bool removeToast(const TvNotification* notice);
    void trimHistory();

    const Clock& _clock;
    bool _keepHistory = true;
    qreal _spacing = 16;
    int _nextId = 1;
    QList<NotificationPtr> _history;
    NotificationToastModel _toasts;
};

} // namespace tavelo::kit
