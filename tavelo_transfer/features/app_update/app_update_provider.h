#pragma once

// The application's side of the updater: its logger, the update server's address, the dependencies over the
// application's preferences, and starting each controller once.
//
//   AppUpdateStarter starter;
//   starter.onController(controller);   // true the first time for this controller: start() runs, not awaited

#include "app_update/application/app_update_controller.h"
#include "app_update/services/app_update_service.h"

#include <QPointer>
#include <QString>
#include <QUrl>

#include <memory>

namespace tavelo {
class PreferenceStore;
}

namespace tavelo::app_update {

// "[<tag>] <level>: <message>" to the debug log; never fails.
void logAppUpdate(const QString& level, const QString& message, const QString& tag);

// Whether portalUrl names an update server: not blank, and not a reserved name that never resolves (a host under
// ".invalid", the placeholder that earlier versions stored as the default).
bool hasUpdateAddress(const QString& portalUrl);
// portalUrl trimmed, or an empty text when it names no update server.
QString updateBaseUrl(const QString& portalUrl);
// The product's download page: the base address + "/downloads"; an empty URL without an update server.
QUrl downloadPageUrl(const QString& portalUrl);

// The service over portalUrl (product key "TAVELO_TRANSFER", user agent "TaveloTransfer"), its backend, the
// preferences over the store and a revealer; dispose closes the service's HTTP client.
kit::AppUpdateDependencies buildAppUpdateDependencies(
    const QString& portalUrl, std::shared_ptr<PreferenceStore> store, kit::AppUpdateServiceOptions options = {});

// Runs start(); a failure is logged ("Update checker failed to start: <error>", level error, tag "AppUpdate") and
// the application runs on.
QCoro::Task<void> startAppUpdates(QPointer<kit::AppUpdateController> controller, kit::UpdateLogger log = {});

// Starts each controller once.
class AppUpdateStarter {
public:
    explicit AppUpdateStarter(kit::UpdateLogger log = {})
        : _log(std::move(log))
    {
    }

    // False, doing nothing, for the controller started last; else starts it (not awaited) and gives true.
    bool onController(kit::AppUpdateController* controller);

private:
    kit::UpdateLogger _log;
    kit::AppUpdateController* _last = nullptr;
};

} // namespace tavelo::app_update
