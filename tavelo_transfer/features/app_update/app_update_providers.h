#pragma once

// The updater's long-lived objects for the application's life, as QML's Providers.appUpdate: the dependencies over
// the setting portalUrl, the one update controller, the update notification service, and what the update bar, the
// about page's update card and the update dialogs read.
//
//   AppUpdateProviders updates({.settings = &settings, .texts = &texts, .store = prefs, ...});
//   updates.startWhenLoaded();     // the root view: starts each controller once, after the settings are loaded
//   QML: Providers.appUpdate.bar / .card (view-model maps), .presenterFor(item) (the dialogs), .openDownloadPage()
//
// The dependencies are rebuilt only when portalUrl changes: the old controller is disposed, its service's HTTP
// client closed, and a new controller announced with controllerChanged (the bar, the card and the notification
// follow it). Nothing here raises to QML: an operation that fails is logged with the tag "AppUpdate".

#include "app_update/application/app_update_controller.h"
#include "app_update/presentation/update_labels.h"
#include "app_update/services/update_notification_service.h"
#include "features/app_update/app_update_provider.h"
#include "features/app_update/update_notification_controller.h"

#include <QJSValue>
#include <QObject>
#include <QPointer>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class QQuickItem;

namespace tavelo {
class Clock;
class DesktopNotifications;
class PreferenceStore;
class UrlOpener;
namespace l10n {
class AppLocalizationsQml;
}
namespace shell {
class FolderPicker;
class SettingsNotifier;
} // namespace shell
} // namespace tavelo

namespace tavelo::app_update {

// The state the about page's card shows: the controller's once it has initialised; before that, its state with the
// version read at start-up ("unknown" without one) and that build number as a decimal integer (0 when missing or
// not a number).
kit::AppUpdateState updateCardState(const kit::AppUpdateState& state, bool initialized,
    const std::optional<QString>& startupVersion, const std::optional<QString>& startupBuildNumber);

// The folder dialog over `context`'s window: the chosen folder, or none when the user cancels. Raises
// std::runtime_error when no dialog can be shown (no picker, no context, or a context outside any window).
QCoro::Task<std::optional<QString>> pickUpdateFolder(
    shell::FolderPicker* picker, QPointer<QQuickItem> context, QString dialogTitle, QString initialDirectory = {});

class AppUpdateProviders : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject* controller READ controllerObject NOTIFY controllerChanged)
    // Changes with the controller and the language; bindings that call presenterFor read it too.
    Q_PROPERTY(int revision READ revision NOTIFY controllerChanged)
    Q_PROPERTY(QVariantMap bar READ bar NOTIFY viewsChanged)
    Q_PROPERTY(QVariantMap card READ card NOTIFY viewsChanged)
    Q_PROPERTY(QString productName READ productName CONSTANT)
    // Whether an update server is set (portalUrl): without one nothing checks and "Check now" is not offered.
    Q_PROPERTY(bool hasSource READ hasSource NOTIFY viewsChanged)

public:
    using DependenciesFactory = std::function<kit::AppUpdateDependencies(const QString& portalUrl)>;

    struct Options {
        shell::SettingsNotifier* settings = nullptr; // portalUrl and isLoaded
        l10n::AppLocalizationsQml* texts = nullptr; // the labels' language; English when none
        std::shared_ptr<PreferenceStore> store;
        // none: buildAppUpdateDependencies over `store`
        DependenciesFactory makeDependencies;
        // The controllers' clock, timer and interval; the logger is always logAppUpdate unless given.
        kit::AppUpdateControllerOptions controllerOptions;
        // The system notifications of updateNotificationServiceProvider; none: no notification is ever shown.
        std::shared_ptr<DesktopNotifications> notifications;
        UrlOpener* urlOpener = nullptr;
        shell::FolderPicker* folderPicker = nullptr;
        // MainWindow.reveal: a click on the update notification.
        std::function<void()> reveal;
        // What start-up read (shell::AppVersion); the card shows them until the controller has initialised.
        std::optional<QString> startupVersion;
        std::optional<QString> startupBuildNumber;
        const Clock* clock = nullptr; // the card's "last checked"; none: the system clock
    };

    explicit AppUpdateProviders(Options options, QObject* parent = nullptr);
    ~AppUpdateProviders() override;

    // appUpdateControllerProvider: made on first use over the current portalUrl.
    kit::AppUpdateController* controller();
    QObject* controllerObject() { return controller(); }
    int revision() const { return _revision; }
    // updateNotificationServiceProvider: one service, initialised by the notification host.
    const std::shared_ptr<kit::UpdateNotificationService>& notificationService() const { return _notificationService; }
    // The labels in the current language.
    kit::UpdateLabels labels() const;
    QString productName() const { return QStringLiteral("Tavelo Transfer"); }

    QVariantMap bar();
    // The card's model; without an update server (and for a copy the system updates) it carries "noSource" true
    // with "noSourceTitle" and "noSourceMessage" (by how this copy was installed) in place of the controls.
    QVariantMap card();
    bool hasSource() const;

    // From now on, hands the current controller to the starter whenever the settings are loaded: at once if they
    // are, when they load, and for every new controller while they are loaded. Each controller starts once.
    Q_INVOKABLE void startWhenLoaded();

    // The update bar's and card's actions; none waits.
    Q_INVOKABLE void later();
    Q_INVOKABLE void cancelDownload();
    Q_INVOKABLE void showInFolder();
    Q_INVOKABLE void retry();
    Q_INVOKABLE void setAutoCheck(bool on);
    // portalUrl + "/downloads" through the URL opener; nothing without an update server.
    Q_INVOKABLE void openDownloadPage();
    // The dialogs' presenter over the current controller, with the folder dialog over `context`'s window; it goes
    // with `context`.
    Q_INVOKABLE QObject* presenterFor(QQuickItem* context);

    // The shell's invisible notification host, after its first frame: makes the notification controller (labels from
    // the current language, focus = the host's window is active), attaches it to the current controller, initialises
    // the notification service (a click reveals the main window), then calls `then` if the host still exists.
    Q_INVOKABLE void hostNotifications(QQuickItem* host, const QJSValue& then = {});
    // The host leaves: the notification controller stops following the controller.
    Q_INVOKABLE void releaseNotifications(QQuickItem* host);
    UpdateNotificationController* notificationController() const { return _notifier; }

Q_SIGNALS:
    // A new controller took the old one's place (portalUrl changed).
    void controllerChanged();
    // The bar's or the card's values changed (the controller's state, the language, a new controller).
    void viewsChanged();

private:
    void _make();
    void _onSettingsChanged();
    void _maybeStart();
    QCoro::Task<void> _initializeNotifications(QPointer<QQuickItem> host, QJSValue then);

    Options _options;
    std::optional<QString> _portalUrl; // the portalUrl the current dependencies were made for
    kit::AppUpdateDependencies _dependencies;
    QPointer<kit::AppUpdateController> _controller;
    std::shared_ptr<kit::UpdateNotificationService> _notificationService;
    AppUpdateStarter _starter;
    bool _startArmed = false;
    bool _toldNoAddress = false;
    int _revision = 0;
    QPointer<UpdateNotificationController> _notifier;
    QPointer<QQuickItem> _notificationHost;
};

} // namespace tavelo::app_update
