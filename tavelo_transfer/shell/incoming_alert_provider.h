#pragma once

#include "shell/incoming_alert_service.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

class QQmlEngine;
class QJSEngine;

namespace tavelo::shell {

// The application's one alert controller with the notifier and the window it uses. The application makes it over
// the desktop's notifications and the main window and installs it; screens that announce a request read it here:
//
//   IncomingAlertProvider alerts(std::make_unique<LocalNotificationAlertNotifier>(notifications, *window),
//       std::move(window), [&] { return settings.state().bringToFrontOnRequest; });
//   IncomingAlertProvider::install(&alerts);
//   ...
//   if (auto* alerts = IncomingAlertProvider::installed())
//       alerts->announce(IncomingAlert::forPairRequest(texts, name)); // started, not waited for
//
// For QML it is the singleton `IncomingAlerts` of Tavelo.App (null until one is installed).
class IncomingAlertProvider : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(IncomingAlerts)
    QML_SINGLETON
public:
    // `notifier` may use `window` (a click on a notification raises it); both are owned.
    IncomingAlertProvider(std::unique_ptr<AlertNotifier> notifier, std::unique_ptr<AlertWindow> window,
        std::function<bool()> bringToFront, QObject* parent = nullptr);
    ~IncomingAlertProvider() override;

    static void install(IncomingAlertProvider* provider);
    static IncomingAlertProvider* installed();
    static IncomingAlertProvider* create(QQmlEngine*, QJSEngine*);

    AlertNotifier& notifier() const { return *_notifier; }
    AlertWindow& window() const { return *_window; }
    IncomingAlertController& controller() { return _controller; }

    // Starts the controller's announcement and returns at once; `done` (optional) gets the outcome.
    void announce(IncomingAlert alert, std::function<void(IncomingAlertOutcome)> done = {});
    // The announcement of a pairing request from `deviceName`, in the language of the window's texts.
    Q_INVOKABLE void announcePairRequest(const QString& deviceName);

private:
    std::unique_ptr<AlertWindow> _window; // before the notifier, which holds a reference to it
    std::unique_ptr<AlertNotifier> _notifier;
    IncomingAlertController _controller;
};

// The texts the window shows (the registry's texts; without a registry the default locale's, else English).
std::shared_ptr<const l10n::AppLocalizations> windowTexts();

} // namespace tavelo::shell
