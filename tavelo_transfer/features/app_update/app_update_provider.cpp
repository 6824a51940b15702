/*
 * Connects the kit's updater to the application's log, server setting and preference store.
 * hasUpdateAddress is the gate: when it refuses an address, updateBaseUrl gives an empty text and
 * downloadPageUrl an empty URL. AppUpdateStarter passes controllers to startAppUpdates, which
 * catches and logs failures itself because the starter does not await it.
 */
#include "features/app_update/app_update_provider.h"

#include "platform/preference_store.h"

#include <QDebug>

namespace tavelo::app_update {

void logAppUpdate(const QString& level, const QString& message, const QString& tag)
{
    // The three-argument arg() fills all places in one pass, so a "%1" inside message stays as
    // written.
    qDebug().noquote() << QStringLiteral("[%1] %2: %3").arg(tag, level, message);
}

bool hasUpdateAddress(const QString& portalUrl)
{
    const QString address = portalUrl.trimmed();
    if (address.isEmpty())
        return false;
    // The leading dot makes the suffix match whole labels: host "updates.invalid" is refused, host
    // "notinvalid" is not.
    const QString host = QUrl(address).host().toLower();
    return !(host == QLatin1String("invalid") || host.endsWith(QLatin1String(".invalid")));
}

QString updateBaseUrl(const QString& portalUrl)
{
    return hasUpdateAddress(portalUrl) ? portalUrl.trimmed() : QString();
}

QUrl downloadPageUrl(const QString& portalUrl)
{
    QString base = updateBaseUrl(portalUrl);
    if (base.isEmpty())
        return {};
    // A base ending in "/app//" thus gives "/app/downloads".
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return QUrl(base + QStringLiteral("/downloads"));
}

kit::AppUpdateDependencies buildAppUpdateDependencies(
    const QString& portalUrl, std::shared_ptr<PreferenceStore> store, kit::AppUpdateServiceOptions options)
{
    // The backend and the dispose closure share this one service, so dispose acts on the instance
    // the backend uses.
    auto service = std::make_shared<kit::AppUpdateService>(updateBaseUrl(portalUrl), logAppUpdate, std::move(options));
    return {.backend = std::make_shared<kit::AppUpdateServiceBackend>(service),
        .revealer = std::make_shared<kit::FileRevealer>(logAppUpdate),
        .preferences = std::make_shared<kit::PreferenceStoreUpdatePreferences>(std::move(store)),
        .dispose = [service] { service->dispose(); }};
}

QCoro::Task<void> startAppUpdates(QPointer<kit::AppUpdateController> controller, kit::UpdateLogger log)
{
    if (!log)
        log = logAppUpdate;
    if (!controller)
        co_return;
    try {
        co_await controller->start();
    } catch (...) {
        log(QStringLiteral("error"),
            QStringLiteral("Update checker failed to start: ") + kit::describeUpdateError(std::current_exception()),
            QStringLiteral("AppUpdate"));
    }
}

bool AppUpdateStarter::onController(kit::AppUpdateController* controller)
{
    if (!controller || controller == _last)
        return false;
    // Recorded before starting, so a nested call for the same controller while it starts returns
    // false.
    _last = controller;
    auto started = startAppUpdates(controller, _log);
    return true;
}

} // namespace tavelo::app_update
