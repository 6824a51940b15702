/*
 * Creates notices, shows them as toasts and records them in a history. A post goes into the
 * history first if it is to be recorded, then into the toast model, and only then is the change
 * announced, so listeners find both lists up to date. Toasts and history share ownership of a
 * notice, which is deleted through the event loop once its last holder lets go. Each row change is
 * wrapped in the model's begin and end calls, which the view needs to stay in step.
 */
#include "notifications/notification_hub.h"

#include "platform/clock.h"
#include "platform/visible_controls.h"

#include <QCoreApplication>
#include <QJSEngine>
#include <QPointer>

namespace tavelo::kit {

namespace {

// A notice may still be referenced by a toast delegate that is being torn down in the same event; delete it later.
NotificationPtr makeNotice(int id, TvNotificationSeverity::Value severity, QString title, QString description,
    QList<TvNotificationAction> actions, bool recorded, std::optional<int> lifetimeMs, QDateTime created)
{
    return NotificationPtr(new TvNotification(id, severity, std::move(title), std::move(description),
                               std::move(actions), recorded, lifetimeMs, std::move(created)),
        [](TvNotification* n) { n->deleteLater(); });
}

} // namespace

int NotificationToastModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat, so a valid parent has no children.
    return parent.isValid() ? 0 : static_cast<int>(_rows.size());
}

QVariant NotificationToastModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= _rows.size()) {
        return {};
    }
    const NotificationPtr& notice = _rows.at(index.row());
    switch (role) {
    case NotificationRole:
        // The view gets a plain object pointer; the row keeps the ownership.
        return QVariant::fromValue(static_cast<QObject*>(notice.get()));
    case IdRole:
        return notice->id();
    default:
        return {};
    }
}

QHash<int, QByteArray> NotificationToastModel::roleNames() const
{
    return {{NotificationRole, "notification"}, {IdRole, "notificationId"}};
}

// The clock is kept as a reference, so one that is passed in must outlive the hub.
NotificationHub::NotificationHub(const Clock* clock, QObject* parent)
    : QObject(parent)
    , _clock(clock ? *clock : SystemClock::instance())
{
}

NotificationHub::~NotificationHub() = default;

NotificationHub* NotificationHub::instance()
{
    // Turns null when the application object deletes the hub, so a later call makes a new one
    // instead of returning a dangling pointer.
    static QPointer<NotificationHub> global;
    if (!global) {
        global = new NotificationHub(nullptr, QCoreApplication::instance());
    }
    return global;
}

NotificationHub* NotificationHub::create(QQmlEngine*, QJSEngine*)
{
    NotificationHub* hub = instance();
    QJSEngine::setObjectOwnership(hub, QJSEngine::CppOwnership);
    return hub;
}

void NotificationHub::setKeepHistory(bool keep)
{
    if (keep != _keepHistory) {
        _keepHistory = keep;
        Q_EMIT settingsChanged();
    }
}

void NotificationHub::setSpacing(qreal spacing)
{
    if (spacing != _spacing) {
        _spacing = spacing;
        Q_EMIT settingsChanged();
    }
}

NotificationPtr NotificationHub::post(QList<TvNotificationAction> actions, QString description,
    std::optional<int> lifetimeMs, bool keep, TvNotificationSeverity::Value severity, QString title)
{
    const int id = _nextId++;
    // Settled once at posting: switching keepHistory later neither adds this notice to the history
    // nor takes it out.
    const bool recorded = keep && _keepHistory;
    // Notices name peers, their files and a phone's folders: bidirectional controls in them are shown, not obeyed.
    NotificationPtr notice = makeNotice(id, severity, withVisibleControls(title), withVisibleControls(description),
        std::move(actions), recorded, lifetimeMs, QDateTime::fromMSecsSinceEpoch(_clock.nowMs()).toLocalTime());
    if (recorded) {
        _history.prepend(notice);
        trimHistory();
    }
    showToast(notice);
    Q_EMIT changed();
    return notice;
}

void NotificationHub::complete(const NotificationPtr& notice, TvNotificationSeverity::Value severity, QString title)
{
    if (!notice) {
        return;
    }
    notice->setCompleted(severity, withVisibleControls(title));
    // A toast that is still visible keeps its row, and so its delegate in the view. Only a notice
    // that was dismissed or pushed out is appended again.
    if (!_toasts._rows.contains(notice)) {
        showToast(notice);
    }
    Q_EMIT changed();
}

void NotificationHub::dismissToast(TvNotification* notice)
{
    if (removeToast(notice)) {
        Q_EMIT changed();
    }
}

void NotificationHub::runAction(TvNotification* notice, int actionIndex)
{
    // This reference keeps the notice alive below, since the toast row may be the last other
    // owner. An unknown notice or an index outside its actions does nothing.
    const NotificationPtr held = find(notice);
    if (!held || actionIndex < 0 || actionIndex >= held->actions().size()) {
        return;
    }
    held->setActioned();
    removeToast(notice);
    Q_EMIT changed();
    // Runs last, so an action that posts or dismisses notices itself meets lists that are already
    // up to date.
    if (const auto& onPressed = held->actions().at(actionIndex).onPressed) {
        onPressed();
    }
}

NotificationPtr NotificationHub::find(const TvNotification* notice) const
{
    // Only addresses are compared, so the pointer passed in is never followed and null simply
    // finds nothing.
    for (const NotificationPtr& n : _toasts._rows) {
        if (n.get() == notice) {
            return n;
        }
    }
    for (const NotificationPtr& n : _history) {
        if (n.get() == notice) {
            return n;
        }
    }
    return {};
}

void NotificationHub::showToast(const NotificationPtr& notice)
{
    // Ensures that a notice never has two rows; for a newly posted one this finds nothing.
    removeToast(notice.get());
    const int row = static_cast<int>(_toasts._rows.size());
    _toasts.beginInsertRows({}, row, row);
    _toasts._rows.append(notice);
    _toasts.endInsertRows();
    // The new row goes in before the oldest leaves, so with a limit of 3 the model holds four rows
    // for a moment.
    while (_toasts._rows.size() > kToastLimit) {
        _toasts.beginRemoveRows({}, 0, 0);
        _toasts._rows.removeFirst();
        _toasts.endRemoveRows();
    }
}

bool NotificationHub::removeToast(const TvNotification* notice)
{
    for (int row = 0; row < _toasts._rows.size(); ++row) {
        if (_toasts._rows.at(row).get() == notice) {
            _toasts.beginRemoveRows({}, row, row);
            _toasts._rows.removeAt(row);
            _toasts.endRemoveRows();
            return true;
        }
    }
    return false;
}

void NotificationHub::trimHistory()
{
    while (_history.size() > kHistoryLimit) {
        // New notices are put in front, so the last index is the oldest and the search runs from
        // there. With 201 notices of which only index 150 was actioned, 150 goes and the older
        // ones behind it stay; with none actioned, index 200 goes.
        qsizetype victim = _history.size() - 1;
        for (qsizetype i = _history.size() - 1; i >= 0; --i) {
            if (_history.at(i)->actioned()) {
                victim = i;
                break;
            }
        }
        _history.removeAt(victim);
    }
}

} // namespace tavelo::kit
