/*
 * Carries out the panels' actions: picking and sending files, removing, pairing and opening the
 * explorer. The public methods start coroutines and return at once, and the outcome arrives later
 * as a notification or a signal. The static accessors look the ring, service and texts up in the
 * installed Providers on each call, and the panel models use them too. Replaceable hooks supply
 * the file picker and the browse action.
 */
#include "ring_panel_views.h"

#include "app_localizations.h"
#include "app_localizations_qml.h"
#include "features/device_ring/device_ring_notifier.h"
#include "features/sharing/file_picker.h"
#include "notifications/app_notification.h"
#include "panel_rules.h"
#include "services/transfer_service.h"
#include "shell/dialog_folders.h"
#include "shell/providers.h"
#include "shell/router.h"

#include <QFontDatabase>
#include <QUrl>

namespace tavelo::ring::panels {

namespace {

// One set for the whole process, created empty on first use and shared by all instances.
RingPanelViews::Hooks& hooks()
{
    static RingPanelViews::Hooks installed;
    return installed;
}

// Creates the portal picker at the first request and keeps it in the hooks, so later calls reuse
// it. A picker installed beforehand is used instead.
std::shared_ptr<sharing::FilePicker> picker()
{
    if (!hooks().picker)
        hooks().picker = std::make_shared<sharing::PortalFilePicker>();
    return hooks().picker;
}

// Does nothing when no Providers or no router are there.
void go(const QString& route)
{
    if (auto* providers = shell::Providers::installed())
        if (auto* router = providers->router())
            router->go(route);
}

QString errorText(const std::exception& e)
{
    return QString::fromUtf8(e.what());
}

// Local paths of picked file URLs (or paths).
QStringList localPaths(const QStringList& pathsOrUrls)
{
    QStringList out;
    for (const QString& p : pathsOrUrls) {
        const QUrl url(p);
        out << (url.isLocalFile() ? url.toLocalFile() : p);
    }
    return out;
}

// Takes its arguments by value because the coroutine may still be running after the caller's
// strings are gone.
QCoro::Task<void> sendFilesTask(QString deviceId, QStringList paths)
{
    QPointer<DeviceRingNotifier> ring(RingPanelViews::ring());
    const auto texts = RingPanelViews::texts();
    kit::AppNotification::info(texts->sendingFilesSnackbar(int(paths.size())));
    if (!ring)
        co_return;
    try {
        auto sending = ring->sendFilesToDevice(std::move(deviceId), std::move(paths));
        co_await std::move(sending);
    } catch (const std::exception& e) {
        // The texts object is held by a shared pointer from before the wait, so it is still valid
        // here.
        kit::AppNotification::error(texts->sendFailedSnackbar(errorText(e)));
    }
}

QCoro::Task<void> pickAndSendTask(QPointer<RingPanelViews> views)
{
    DeviceRingNotifier* ring = RingPanelViews::ring();
    const auto texts = RingPanelViews::texts();
    // Checked before the dialog opens, so the user is not asked for files that have no receiver.
    // sendPicked determines the target afresh afterwards.
    if (!ring || !RingPanelViews::sendTarget(*ring)) {
        kit::AppNotification::warning(texts->noDeviceSelectedSnackbar());
        co_return;
    }
    shell::DialogFolders* folders = shell::DialogFolders::shared();
    const QString purpose = QStringLiteral("sendFiles");
    auto asking = picker()->pick(sharing::PickRequest{
        .title = texts->deviceDetailSendFiles(), .multiple = true, .startFolder = folders->startPath(purpose)});
    const std::optional<QStringList> picked = co_await std::move(asking);
    // The folder is remembered before the check on views, so the choice counts even if the object
    // went away while the dialog was open.
    if (picked && !picked->isEmpty())
        folders->remember(purpose, picked->first());
    if (!views)
        co_return;
    // No value means that no picker could be shown, and the signal lets the view react. An empty
    // list goes on to sendPicked, which ignores it.
    if (!picked) {
        Q_EMIT views->pickerUnavailable();
        co_return;
    }
    views->sendPicked(*picked);
}

QCoro::Task<void> removeTask(QPointer<RingPanelViews> views, QString deviceId)
{
    QPointer<DeviceRingNotifier> ring(RingPanelViews::ring());
    if (!ring)
        co_return;
    auto removing = ring->removePairedDevice(deviceId);
    // The awaited value is the error text, or nullopt when the removal worked; removeNoticeFor
    // reads it that way.
    const std::optional<QString> failure = co_await std::move(removing);
    const RemoveNotice notice = removeNoticeFor(failure, *RingPanelViews::texts());
    if (notice.success)
        kit::AppNotification::success(notice.text);
    else
        kit::AppNotification::error(notice.text);
    // The notice above appears in any case; only the signal needs the object to be alive still.
    if (views)
        Q_EMIT views->removeFinished(deviceId, notice.success);
}

// Until the pairing dialog is there: asks the service to pair and reports the outcome. The service itself waits
// for the peer's answer and for the user's confirmation, which only that dialog gives.
QCoro::Task<void> pairTask(QString deviceId)
{
    lan::TransferService* service = RingPanelViews::service();
    DeviceRingNotifier* ring = RingPanelViews::ring();
    if (!service)
        co_return;
    // The id serves as the name when the ring is missing or does not list the device. The lookup
    // is finished before the wait, so the raw ring pointer is not used after it.
    QString name = deviceId;
    if (ring)
        for (const auto& d : ring->state().devices)
            if (d.id == deviceId)
                name = d.name;
    const auto texts = RingPanelViews::texts();
    try {
        auto pairing = service->pairDevice(deviceId);
        co_await std::move(pairing);
        kit::AppNotification::success(texts->pairingSuccessSnackbar(name));
    } catch (const std::exception&) {
        kit::AppNotification::error(texts->pairingFailedGenericError(name));
    }
}

} // namespace

// Replaces the whole set, including a picker that was created on demand. If the new set has none,
// the next pick creates the portal picker again.
void RingPanelViews::install(Hooks hooks_)
{
    hooks() = std::move(hooks_);
}

RingPanelViews* RingPanelViews::create(QQmlEngine*, QJSEngine*)
{
    return new RingPanelViews;
}

DeviceRingNotifier* RingPanelViews::ring()
{
    auto* providers = shell::Providers::installed();
    return providers ? providers->ring() : nullptr;
}

lan::TransferService* RingPanelViews::service()
{
    auto* providers = shell::Providers::installed();
    return providers ? providers->service() : nullptr;
}

// Follows the application's texts when the Providers have them and otherwise falls back to
// English, which is looked up once and kept.
std::shared_ptr<const l10n::AppLocalizations> RingPanelViews::texts()
{
    auto* providers = shell::Providers::installed();
    if (auto* qml = providers ? providers->texts() : nullptr)
        return qml->texts();
    static const auto english = l10n::lookupAppLocalizations(QStringLiteral("en"));
    return english;
}

QString RingPanelViews::monoFamily()
{
    return QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
}

int RingPanelViews::labelWidthFor(const QStringList& labels, const QFont& font, double textScale) const
{
    return panels::labelWidthFor(labels, font, textScale);
}

// The selected device comes first, then the first one listed. With "b1" and "b2" listed and "b2"
// selected the target is "b2"; with no selection it is "b1"; with neither a selection nor a list
// it is nullopt.
std::optional<QString> RingPanelViews::sendTarget(const DeviceRingNotifier& ring)
{
    const DeviceRingState& state = ring.state();
    if (state.selectedDevice)
        return state.selectedDevice->id;
    if (!state.devices.isEmpty())
        return state.devices.first().id;
    return std::nullopt;
}

void RingPanelViews::pickAndSendFiles()
{
    (void)pickAndSendTask(QPointer<RingPanelViews>(this));
}

// Accepts URLs or paths. An empty list or a missing ring ends it silently, whereas a ring without
// a target gives a warning.
void RingPanelViews::sendPicked(const QStringList& pathsOrUrls)
{
    const QStringList paths = localPaths(pathsOrUrls);
    DeviceRingNotifier* ring = RingPanelViews::ring();
    if (paths.isEmpty() || !ring)
        return;
    if (const auto target = sendTarget(*ring))
        sendFiles(*target, paths);
    else
        kit::AppNotification::warning(texts()->noDeviceSelectedSnackbar());
}

void RingPanelViews::sendFiles(const QString& deviceId, const QStringList& paths)
{
    (void)sendFilesTask(deviceId, localPaths(paths));
}

void RingPanelViews::removePairedDevice(const QString& deviceId)
{
    (void)removeTask(QPointer<RingPanelViews>(this), deviceId);
}

void RingPanelViews::browseDeviceFiles(const QString& deviceId)
{
    // The hook runs before the route changes, so it can prepare for this device before the
    // explorer is opened. Without a hook only the navigation happens.
    if (hooks().browse)
        hooks().browse(deviceId);
    go(QStringLiteral("/explorer"));
}

void RingPanelViews::pairDevice(const QString& deviceId)
{
    (void)pairTask(deviceId);
}

} // namespace tavelo::ring::panels
