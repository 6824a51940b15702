// Runs the Quick Tests of the shell and the pages (tst_*.qml in this folder) against the App's registry over fakes
// (AppProviders): settings in memory (device name "Studio", loaded; the language setting re-texts at once), a
// recording transfer service with paired devices and active transfers the tests set through `fixture`, the real
// transfer holder and chip over it, a folder picker that answers what the test says, a clipboard in memory and the
// desktop's reduced-motion value.
#include "app_providers.h"
#include "fake_clipboard.h"
#include "features/settings/settings_page.h"
#include "quick_test_main.h"
#include "run_task.h"

#include <QQmlEngine>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Tavelo_KitPlugin)
Q_IMPORT_QML_PLUGIN(Tavelo_StylePlugin)
Q_IMPORT_QML_PLUGIN(Tavelo_AppPlugin)
Q_IMPORT_QML_PLUGIN(Tavelo_SettingsPlugin)
Q_IMPORT_QML_PLUGIN(Tavelo_TransferPlugin)
Q_IMPORT_QML_PLUGIN(Tavelo_OnboardingPlugin)

using namespace tavelo;
using namespace tavelo::shell;

namespace {

// The registry and everything in it, made anew for each test file.
class Fixture final : public QObject {
    Q_OBJECT
public:
    Fixture() { settings::SettingsPage::setClipboard(clipboard); }

    // A first start (false) or a later one (true); the router goes back to "/".
    Q_INVOKABLE void resetOnboarding(bool completed)
    {
        if (completed)
            app.onboarding.complete();
        else
            app.onboarding.replay();
        app.router.go(QStringLiteral("/"));
    }
    // `count` transfers that move data, read by the holder at once.
    Q_INVOKABLE void setActiveTransfers(int count)
    {
        QList<lan::TransferStatus> active;
        for (int i = 0; i < count; ++i)
            active.append(lan::TransferStatus{.transferId = QStringLiteral("t%1").arg(i),
                .senderName = QStringLiteral("Laptop"),
                .totalSize = 1000,
                .state = lan::TransferState::inProgress,
                .progress = 0.5});
        app.service.activeTransfers = active;
        test::drainEvents(); // the holder subscribes once the event loop has run
        Q_EMIT app.service.activeTransfersChanged();
    }
    Q_INVOKABLE void setLanguage(const QString& language) { app.texts.setLanguage(language); }
    // An offer of `files` files from `sender`, as the engine announces it.
    Q_INVOKABLE void offerTransfer(const QString& transferId, const QString& sender, int files)
    {
        lan::IncomingTransfer offer{.transferId = transferId, .senderName = sender};
        for (int i = 0; i < files; ++i)
            offer.files.append(lan::FileEntry{.relativePath = QStringLiteral("f%1.txt").arg(i), .size = 100});
        offer.totalSize = 100 * files;
        test::drainEvents();
        Q_EMIT app.service.incomingTransfer(offer);
    }
    // Answers the pending offer as the shell will: true accepts, false declines.
    Q_INVOKABLE void answerPending(bool accept)
    {
        test::runTask(accept ? app.transfers.acceptIncoming() : app.transfers.declineIncoming());
    }
    Q_INVOKABLE QStringList transferCalls() const { return app.service.transferCallLines(); }
    // A history of `count` sends ("file<i>.txt" to "Laptop"), newest first, reloaded by the history holder.
    Q_INVOKABLE void setHistory(int count)
    {
        QList<lan::TransferRecord> records;
        for (int i = 0; i < count; ++i)
            records.append(lan::TransferRecord{.id = QStringLiteral("r%1").arg(i),
                .deviceId = QStringLiteral("dev"),
                .deviceName = QStringLiteral("Laptop"),
                .files = {lan::FileEntry{.relativePath = QStringLiteral("file%1.txt").arg(i), .size = 10}},
                .totalBytes = 10,
                .startedAt = QDateTime::currentDateTimeUtc().addSecs(-60 * i)});
        app.service.history = records;
        test::drainEvents();
        Q_EMIT app.service.historyChanged();
    }
    // Holds the history's page loads until releaseHistory() settles them (or lets them through at once).
    Q_INVOKABLE void holdHistory(bool hold)
    {
        if (hold)
            app.service.held.insert(QStringLiteral("getTransferHistory"));
        else
            app.service.held.erase(QStringLiteral("getTransferHistory"));
    }
    Q_INVOKABLE void releaseHistory()
    {
        while (const auto call = app.service.pendingCall(QStringLiteral("getTransferHistory")))
            call->resolve();
    }

    Q_INVOKABLE QStringList serviceCalls() const { return app.service.calls; }
    Q_INVOKABLE void clearServiceCalls() { app.service.calls.clear(); }
    Q_INVOKABLE QString clipboardText() const { return clipboard->content; }
    Q_INVOKABLE void setFolderAnswer(const QString& path) { app.folderPicker.answer = path; }
    Q_INVOKABLE QString folderPickerTitle() const { return app.folderPicker.lastTitle; }
    // Paired devices as the service lists them: maps of id, name, os, deviceType and minutesAgo (last seen).
    Q_INVOKABLE void setPairedDevices(const QVariantList& devices)
    {
        app.service.pairedDevices.clear();
        for (const QVariant& v : devices)
            addPairedDevice(v.toMap());
    }
    // A pairing that happens while the application runs: the device is stored, then the service publishes its list.
    Q_INVOKABLE void pairDevice(const QVariantMap& device)
    {
        addPairedDevice(device);
        app.service.publishDevices();
    }
    Q_INVOKABLE void setRemoveError(const QString& error)
    {
        app.service.removeError = error.isEmpty() ? std::nullopt : std::optional<QString>(error);
    }
    Q_INVOKABLE void setPairedDevicesError(const QString& error)
    {
        app.service.pairedDevicesError = error.isEmpty() ? std::nullopt : std::optional<QString>(error);
    }
    Q_INVOKABLE int pairedDevicesCalls() const { return app.service.pairedDevicesCalls; }
    Q_INVOKABLE void setReducedMotion(bool reduced) { app.motion.setReducedMotion(reduced); }

    void addPairedDevice(const QVariantMap& m)
    {
        lan::PairedDevice d;
        d.id = m.value(QStringLiteral("id")).toString();
        d.name = m.value(QStringLiteral("name")).toString();
        const auto wire = [&](const char* key) { return m.value(QLatin1String(key)).toString().toStdString(); };
        d.os = lan::enumFromName<lan::DeviceOS>(wire("os")).value_or(lan::DeviceOS::unknown);
        d.deviceType = lan::enumFromName<lan::DeviceType>(wire("deviceType")).value_or(lan::DeviceType::unknown);
        d.lastSeen = QDateTime::currentDateTime().addSecs(-60 * m.value(QStringLiteral("minutesAgo")).toInt());
        app.service.pairedDevices << d;
    }

    test::AppProviders app;
    std::shared_ptr<test::FakeClipboard> clipboard = std::make_shared<test::FakeClipboard>();
};

} // namespace

int main(int argc, char** argv)
{
    return test::runQuickTests<Fixture>(argc, argv, "app_qml");
}

#include "app_qml_test_main.moc"
