// Runs the Quick Tests of the ring's detail panels (tst_*.qml of the folder given with -input) over the App's
// registry of fakes with the real DeviceRingNotifier, and `fixture`: devices for the ring, this computer's record,
// a file picker that answers what the test says, the notices posted so far, the theme switch and zbarimg.
#include "app_providers.h"
#include "features/device_ring/device_ring_notifier.h"
#include "features/device_ring/panels/panel_models.h"
#include "features/device_ring/panels/ring_panel_views.h"
#include "features/sharing/file_picker.h"
#include "notifications/notification_hub.h"
#include "quick_test_main.h"

#include <QProcess>
#include <QQmlEngine>
#include <QQuickItem>
#include <QStandardPaths>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Tavelo_KitPlugin)
Q_IMPORT_QML_PLUGIN(Tavelo_StylePlugin)
Q_IMPORT_QML_PLUGIN(Tavelo_AppPlugin)
Q_IMPORT_QML_PLUGIN(Tavelo_UsbPlugin)
Q_IMPORT_QML_PLUGIN(Tavelo_ClipboardPlugin)
Q_IMPORT_QML_PLUGIN(Tavelo_SharingPlugin)
Q_IMPORT_QML_PLUGIN(Tavelo_RingPanelsPlugin)

using namespace tavelo;

namespace {

// Counts its picks and answers `answer` (none: the picker cannot ask).
class FakeFilePicker final : public sharing::FilePicker {
public:
    QCoro::Task<std::optional<QStringList>> pick(sharing::PickRequest) override
    {
        ++picks;
        std::optional<QStringList> out = answer;
        co_return out;
    }
    int picks = 0;
    std::optional<QStringList> answer = QStringList{};
};

template <typename E> E enumOf(const QVariant& value, E fallback)
{
    return lan::enumFromName<E>(value.toString().toStdString()).value_or(fallback);
}

lan::DeviceInfo deviceOf(const QVariantMap& m)
{
    lan::DeviceInfo d;
    d.id = m.value("id").toString();
    d.name = m.value("name", d.id).toString();
    d.deviceType = enumOf(m.value("type", "laptop"), lan::DeviceType::unknown);
    d.os = enumOf(m.value("os", "linux"), lan::DeviceOS::unknown);
    d.status = enumOf(m.value("status", "paired"), lan::DeviceStatus::discovered);
    d.ipAddress = m.value("address", "192.168.1.20").toString();
    d.port = m.value("port", 53317).toLongLong();
    d.fingerprint = m.value("fingerprint").toString();
    return d;
}

class Fixture final : public QObject {
    Q_OBJECT
    Q_PROPERTY(int picks READ picks)
public:
    Fixture()
    {
        kit::ThemeController::instance()->setMode(kit::ThemeMode::light);
        app.providers.setRing(&ring);
        ring::panels::RingPanelViews::install(
            {.picker = picker, .browse = [this](const QString& id) { browsed << id; }});
    }

    // The ring's list (maps with id, name, type, os, status, address, port, fingerprint), as the service publishes.
    Q_INVOKABLE void setDevices(const QVariantList& devices)
    {
        QList<lan::DeviceInfo> list;
        for (const QVariant& d : devices)
            list << deviceOf(d.toMap());
        Q_EMIT app.service.discoveredDevicesChanged(list);
    }
    Q_INVOKABLE void select(const QString& id)
    {
        for (const auto& d : ring.state().devices)
            if (d.id == id)
                ring.selectDevice(d);
        if (id.isEmpty())
            ring.selectDevice(std::nullopt);
    }
    // This computer's record, read by the ring at once.
    Q_INVOKABLE void setLocal(const QVariantMap& device)
    {
        app.service.local = deviceOf(device);
        ring.refreshLocalDevice();
    }
    Q_INVOKABLE void setManualAddress(const QString& id, const QString& address)
    {
        app.service.manualAddresses.insert(id, address);
    }
    Q_INVOKABLE void setAutoAcceptPaired(bool on) { app.settings.setAutoAcceptPaired(on); }
    Q_INVOKABLE void setVisiblePairedOnly(bool on) { app.settings.setVisiblePairedOnly(on); }
    // The next calls of a service operation ("removePairedDevice", "sendFiles") fail with `error`; none when empty.
    Q_INVOKABLE void setFailure(const QString& operation, const QString& error)
    {
        if (error.isEmpty())
            app.service.failures.remove(operation);
        else
            app.service.failures.insert(operation, error);
    }
    // The picker's next answer: paths, or null when it cannot ask.
    Q_INVOKABLE void answerPicks(const QVariant& paths)
    {
        picker->answer = paths.isNull() ? std::nullopt : std::optional<QStringList>(paths.toStringList());
    }
    // A running transfer with a device, or none.
    Q_INVOKABLE void setTransferring(const QString& id)
    {
        app.service.activeTransfers.clear();
        if (!id.isEmpty())
            app.service.activeTransfers << lan::TransferStatus{.transferId = "t1",
                .senderId = id,
                .senderName = id,
                .totalSize = 100,
                .state = lan::TransferState::inProgress,
                .progress = 0.5};
        Q_EMIT app.service.activeTransfersChanged();
    }
    // A cable phone in a panel's CablePanelModel; `withUsb` gives it a USB record.
    Q_INVOKABLE void showCable(QObject* model, const QString& state, bool withUsb)
    {
        usb::CableDevice phone;
        phone.serial = "R5CT";
        phone.state = usb::CableDeviceState::checking;
        for (int i = 0; i <= int(usb::CableDeviceState::unreachable); ++i)
            if (usb::enumName(usb::CableDeviceState(i)) == state)
                phone.state = usb::CableDeviceState(i);
        if (withUsb)
            phone.usb = usb::UsbDeviceInfo{.vendorName = "Google",
                .productName = "Pixel 7",
                .serialNumber = "R5CT",
                .vendorId = 0x18d1,
                .productId = 0x4ee7};
        if (auto* cable = qobject_cast<ring::panels::CablePanelModel*>(model))
            cable->setDevice(phone);
    }

    int picks() const { return picker->picks; }
    Q_INVOKABLE QStringList sends() const { return app.service.transferCallLines("sendFiles"); }
    Q_INVOKABLE QStringList serviceCalls() const { return app.service.calls; }
    Q_INVOKABLE QStringList browsedIds() const { return browsed; }
    Q_INVOKABLE QString location() const { return app.router.location(); }
    Q_INVOKABLE QString settingsDeviceName() const { return app.settings.state().deviceName; }
    // Every notice posted so far, oldest first, as "<severity>: <title>" (info, success, warning, error).
    Q_INVOKABLE QStringList notices() const
    {
        static const QStringList names{"info", "success", "warning", "error", "progress"};
        QStringList out;
        for (const auto& n : kit::NotificationHub::instance()->history())
            out.prepend(names.value(n->severityIndex()) + ": " + n->title());
        return out;
    }
    Q_INVOKABLE void setDark(bool dark) { test::AppProviders::setDark(dark); }
    // What zbarimg reads from a picture, or the empty text.
    Q_INVOKABLE QString decodeQr(const QString& path) const
    {
        if (QStandardPaths::findExecutable("zbarimg").isEmpty())
            return "zbarimg is not installed (scripts/install-deps.sh installs it)";
        QProcess zbar;
        zbar.start("zbarimg", {"--quiet", "--raw", "-Sbinary", path});
        zbar.waitForFinished(30000);
        QByteArray out = zbar.readAllStandardOutput();
        if (out.endsWith('\n'))
            out.chop(1);
        return QString::fromUtf8(out);
    }

    test::AppProviders app;
    ring::DeviceRingNotifier ring{app.service};
    std::shared_ptr<FakeFilePicker> picker = std::make_shared<FakeFilePicker>();
    QStringList browsed;
};

} // namespace

int main(int argc, char** argv)
{
    return test::runQuickTests<Fixture>(argc, argv, "ring_panels_qml");
}

#include "ring_panels_qml_main.moc"
