#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace tavelo::kit {

namespace TvNotificationSeverity {
Q_NAMESPACE
QML_ELEMENT
// Text form "TvNotificationSeverity.<member>" (enumText in theme/component_style.h).
enum Value { Info, Success, Warning, Error, Progress };
Q_ENUM_NS(Value)
} // namespace TvNotificationSeverity

// How long a toast of the severity stays: 4 s info and success, 6 s warning, 8 s error; progress stays until it is
// completed or dismissed (no lifetime).
std::optional<int> severityLifetimeMs(TvNotificationSeverity::Value severity);

// A button of a notice: its label and what a press runs.
struct TvNotificationAction {
    QString label;
    std::function<void()> onPressed;
};

// One notice, shared between the hub, the toasts and the caller that posted it. Created only by NotificationHub;
// `complete` is the only change after posting besides the actioned flag.
class TvNotification final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("posted through AppNotification")
    Q_PROPERTY(int id READ id CONSTANT)
    Q_PROPERTY(int severity READ severityIndex NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString description READ description CONSTANT)
    Q_PROPERTY(QStringList actionLabels READ actionLabels CONSTANT)
    Q_PROPERTY(bool recorded READ recorded CONSTANT)
    Q_PROPERTY(int lifetimeMs READ lifetimeMsOrZero CONSTANT)
    Q_PROPERTY(QString createdText READ createdText CONSTANT)
    Q_PROPERTY(bool actioned READ actioned NOTIFY changed)

public:
    TvNotification(int id, TvNotificationSeverity::Value severity, QString title, QString description,
        QList<TvNotificationAction> actions, bool recorded, std::optional<int> lifetimeMs, QDateTime created);

    int id() const { return _id; }
    TvNotificationSeverity::Value severity() const { return _severity; }
    int severityIndex() const { return _severity; }
    QString title() const { return _title; }
    QString description() const { return _description; }
    const QList<TvNotificationAction>& actions() const { return _actions; }
    QStringList actionLabels() const;
    bool recorded() const { return _recorded; }
    // The notice's own lifetime, replacing the severity's.
    std::optional<int> lifetimeMs() const { return _lifetimeMs; }
    int lifetimeMsOrZero() const { return _lifetimeMs.value_or(0); }
    QDateTime created() const { return _created; }
    // The creation time as "HH:mm" (local, 24-hour clock).
    QString createdText() const;
    bool actioned() const { return _actioned; }

    // The copy text: title, description (when not empty) and "HH:mm", joined with "\n".
    Q_INVOKABLE QString plainText() const;

Q_SIGNALS:
    void changed();

private:
    friend class NotificationHub;
    void setCompleted(TvNotificationSeverity::Value severity, QString title);
    void setActioned();

    const int _id;
    TvNotificationSeverity::Value _severity;
    QString _title;
    const QString _description;
    const QList<TvNotificationAction> _actions;
    const bool _recorded;
    const std::optional<int> _lifetimeMs;
    const QDateTime _created;
    bool _actioned = false;
};

} // namespace tavelo::kit
