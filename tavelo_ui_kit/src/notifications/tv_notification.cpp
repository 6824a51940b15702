/*
 * Holds the content of one notice and derives its default lifetime and text forms. Severity, title
 * and the actioned flag change through two private setters that end in changed, the signal
 * ToastTimer uses to set up its countdown again; the other values are fixed at construction.
 */
#include "notifications/tv_notification.h"

#include <QJSEngine>

namespace tavelo::kit {

std::optional<int> severityLifetimeMs(TvNotificationSeverity::Value severity)
{
    switch (severity) {
    case TvNotificationSeverity::Info:
    case TvNotificationSeverity::Success:
        return 4000;
    case TvNotificationSeverity::Warning:
        return 6000;
    case TvNotificationSeverity::Error:
        return 8000;
    // Leaves the switch to return no value, which ToastLifetime takes as no countdown.
    case TvNotificationSeverity::Progress:
        break;
    }
    return std::nullopt;
}

TvNotification::TvNotification(int id, TvNotificationSeverity::Value severity, QString title, QString description,
    QList<TvNotificationAction> actions, bool recorded, std::optional<int> lifetimeMs, QDateTime created)
    : _id(id)
    , _severity(severity)
    , _title(std::move(title))
    , _description(std::move(description))
    , _actions(std::move(actions))
    , _recorded(recorded)
    , _lifetimeMs(lifetimeMs)
    , _created(std::move(created))
{
    // Shared pointers own notices; QML must never collect one it was handed.
    QJSEngine::setObjectOwnership(this, QJSEngine::CppOwnership);
}

QStringList TvNotification::actionLabels() const
{
    QStringList labels;
    for (const TvNotificationAction& action : _actions) {
        labels.append(action.label);
    }
    return labels;
}

QString TvNotification::createdText() const
{
    return _created.toLocalTime().toString(QStringLiteral("HH:mm"));
}

QString TvNotification::plainText() const
{
    // An empty description adds no blank line: "Saved" created at 14:05 gives "Saved", then
    // "14:05".
    QStringList lines{_title};
    if (!_description.isEmpty()) {
        lines.append(_description);
    }
    lines.append(createdText());
    return lines.join(u'\n');
}

void TvNotification::setCompleted(TvNotificationSeverity::Value severity, QString title)
{
    _severity = severity;
    _title = std::move(title);
    // Emitted after both fields are written, because listeners read them back at once: Progress
    // completed as Success starts a 4000 ms countdown.
    Q_EMIT changed();
}

void TvNotification::setActioned()
{
    _actioned = true;
    Q_EMIT changed();
}

} // namespace tavelo::kit
