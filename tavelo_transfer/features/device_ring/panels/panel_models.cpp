/*
 * Feeds the three detail panels from the ring, the running transfers, the settings, the USB polls
 * and the transfer service. Each model copies what it shows into its own fields in one refresh
 * function (rebuild, or _read and _show), then emits a single changed signal, so the getters take
 * their device data from that copy. Actions go the other way, to the notifier, the settings or the
 * service. Sources are connected only while a model is being constructed, so the Providers must be
 * installed before a model that should follow them.
 */
#include "panel_models.h"

#include "app_localizations.h"
#include "features/device_ring/device_ring_notifier.h"
#include "features/device_ring/ring_transfers_holder.h"
#include "features/transfer/transfer_notifier.h"
#include "notifications/app_notification.h"
#include "panel_rules.h"
#include "ring_panel_views.h"
#include "services/transfer_service.h"
#include "shell/format_utils.h"
#include "shell/providers.h"
#include "shell/qml_app_settings.h"
#include "theme/component_style.h"
#include "usb/application/android_explorer_providers.h"
#include "usb/application/usb_providers.h"
#include "usb/ui/usb_section.h"

#include <QClipboard>
#include <QGuiApplication>

namespace tavelo::ring::panels {

namespace {

// The length is passed along because a string_view need not end in a zero byte.
template <typename E> QString wireName(E value)
{
    const std::string_view n = lan::enumName(value);
    return QString::fromLatin1(n.data(), qsizetype(n.size()));
}

// Null when no Providers are installed or they hold no settings, so each caller tests the result
// before using it.
shell::QmlAppSettings* settings()
{
    auto* providers = shell::Providers::installed();
    return providers ? providers->settings() : nullptr;
}

// The ring's list is searched first, so its entry wins when the same id is also the selected
// device.
std::optional<lan::DeviceInfo> findDevice(const DeviceRingState& state, const QString& id)
{
    for (const auto& d : state.devices)
        if (d.id == id)
            return d;
    // A selected device that is no longer in the list still fills its panel. With "b1" selected
    // and a list holding just "b2", asking for "b1" returns the selected record, while asking for
    // "b3" returns nullopt.
    if (state.selectedDevice && state.selectedDevice->id == id)
        return state.selectedDevice;
    return std::nullopt;
}

// Reports whether the text was handed over, so that callers show their "copied" notice only when
// there was a clipboard to take it.
bool copyText(const QString& text)
{
    auto* clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return false;
    clipboard->setText(text);
    return true;
}

} // namespace

usb::UsbProviders* installedUsb()
{
    auto* explorers = usb::AndroidExplorerProviders::installed();
    return explorers ? &explorers->usb() : nullptr;
}

// --- DevicePanelModel ---

DevicePanelModel::DevicePanelModel(QObject* parent)
    : QObject(parent)
    , _usbSection(new usb::UsbSectionModel(this))
{
    _connectSources();
}

DevicePanelModel::~DevicePanelModel() = default;

// Runs once, from the constructor, and connects whichever sources exist then. If no Providers are
// installed, _ring and _transfers stay null and rebuild finds no device. Every connection names
// this model as its receiver, so Qt drops it when the model is destroyed.
void DevicePanelModel::_connectSources()
{
    auto* providers = shell::Providers::installed();
    if (!providers)
        return;
    _ring = RingPanelViews::ring();
    if (_ring)
        connect(_ring, &DeviceRingNotifier::stateChanged, this, &DevicePanelModel::rebuild);
    if (auto* transfers = providers->transfers()) {
        // The holder is a child of this model and is deleted with it. rebuild looks the device's
        // transfer up in it by id.
        _transfers = new RingTransfersHolder(*transfers, this);
        connect(_transfers, &RingTransfersHolder::changed, this, &DevicePanelModel::rebuild);
    }
    if (auto* s = settings())
        connect(s, &shell::QmlAppSettings::changed, this, &DevicePanelModel::rebuild);
    if (auto* usb = installedUsb())
        connect(usb, &usb::UsbProviders::usbDevicesChanged, this, &DevicePanelModel::rebuild);
}

void DevicePanelModel::setDeviceId(const QString& id)
{
    // Setting the same id again does no work and emits nothing, so a binding that is evaluated
    // again causes no extra refresh.
    if (id == _deviceId)
        return;
    _deviceId = id;
    rebuild();
}

// Takes a new snapshot of everything. The device is looked up first because the fields after it
// depend on it: without a device the transfer, manual address, USB match and per-device flags all
// come out empty or false. Only _autoAcceptAll is independent, as it is a global setting. The
// signal is emitted even when no value differs.
void DevicePanelModel::rebuild()
{
    _device = _ring && !_deviceId.isEmpty() ? findDevice(_ring->state(), _deviceId) : std::nullopt;
    _transfer = _transfers && _device ? _transfers->value().of(_deviceId) : std::nullopt;
    const auto* s = settings();
    _autoAcceptAll = s && s->autoAcceptPaired();
    lan::TransferService* service = RingPanelViews::service();
    _manualAddress = service && _device ? service->manualAddressOf(_deviceId) : std::nullopt;
    _acceptsWithoutAsking = service && _device && service->acceptsWithoutAsking(_deviceId);
    // Cleared first so that a match from an earlier rebuild does not survive when the USB features
    // are off or the device has gone.
    _usbMatch.reset();
    // A device list that has no value yet counts as an empty one.
    if (auto* usb = installedUsb(); usb && _device && usb->usbFeaturesEnabledProvider())
        _usbMatch = usb::matchUsbDevice(*_device, usb->usbDevicesProvider().value_or(QList<usb::UsbDeviceInfo>{}));
    // The attachment check runs even without a match, with noMatch() in its place. cableAttached
    // therefore does not by itself prove that _usbMatch holds something, which is why showUsb
    // tests both.
    _cableAttached = _device && usb::isPeerCableAttached(_usbMatch.value_or(usb::UsbMatch::noMatch()), *_device);
    // Without a match the section model keeps the section it had; showUsb is false in that case,
    // so views must go by it.
    if (_device && _usbMatch)
        _usbSection->setSection(usb::UsbSection::forPeer(*_usbMatch, *_device));
    Q_EMIT changed();
}

QVariantMap DevicePanelModel::device() const
{
    if (!_device)
        return {};
    return {{QStringLiteral("id"), _device->id}, {QStringLiteral("name"), _device->name}};
}

QString DevicePanelModel::deviceType() const
{
    return _device ? wireName(_device->deviceType) : QString();
}

QString DevicePanelModel::os() const
{
    return _device ? wireName(_device->os) : QString();
}

QString DevicePanelModel::status() const
{
    return _device ? wireName(_device->status) : QString();
}

// Differs from status() while a transfer runs: a paired device then reports the wire name of
// transferring here, and status() still says paired.
QString DevicePanelModel::shownStatus() const
{
    return _device ? wireName(panels::shownStatus(_device->status, _transfer.has_value())) : QString();
}

// Built on the shown status, so a transfer takes precedence: a sharing device gives "online", and
// "busy" as soon as the ring has a transfer for it. No device gives "plain".
QString DevicePanelModel::dotLook() const
{
    if (!_device)
        return QStringLiteral("plain");
    switch (statusDotLookFor(panels::shownStatus(_device->status, _transfer.has_value()))) {
    case StatusDotLook::busy:
        return QStringLiteral("busy");
    case StatusDotLook::online:
        return QStringLiteral("online");
    case StatusDotLook::plain:
        break;
    }
    return QStringLiteral("plain");
}

QString DevicePanelModel::fingerprint() const
{
    return _device && !_device->fingerprint.isEmpty() ? format::formatFingerprint(_device->fingerprint) : QString();
}

// This and the five getters below go by the device's own status, not the shown one, so a paired
// device keeps its buttons while the ring has a transfer for it.
bool DevicePanelModel::showPair() const
{
    return _device && actionsFor(_device->status).pair;
}
bool DevicePanelModel::showSendFiles() const
{
    return _device && actionsFor(_device->status).sendFiles;
}
bool DevicePanelModel::showSendText() const
{
    return _device && actionsFor(_device->status).sendText;
}
bool DevicePanelModel::showBrowse() const
{
    return _device && actionsFor(_device->status).browse;
}
bool DevicePanelModel::showAcceptSwitch() const
{
    return _device && actionsFor(_device->status).acceptSwitch;
}
bool DevicePanelModel::showRemove() const
{
    return _device && actionsFor(_device->status).remove;
}

QObject* DevicePanelModel::usbSection() const
{
    return _usbSection;
}

// Touches only the ring's selection; _deviceId stays as the view set it.
void DevicePanelModel::close()
{
    if (_ring)
        _ring->selectDevice(std::nullopt);
}

// Acts only when the last rebuild found a manual address. The call runs as a detached coroutine:
// its inputs are parameters of a lambda without captures, because parameters are copied into the
// coroutine's frame, whereas captures would die with the temporary lambda at the first suspension.
void DevicePanelModel::forgetAddress()
{
    lan::TransferService* service = RingPanelViews::service();
    if (!service || !_manualAddress)
        return;
    (void)[](QPointer<DevicePanelModel> self, QPointer<lan::TransferService> service, QString address)
        ->QCoro::Task<void>
    {
        try {
            // Both objects are held through QPointer, which turns null when its object is
            // destroyed.
            if (service) {
                auto forgetting = service->forgetManualAddress(address);
                co_await std::move(forgetting);
            }
        } catch (const std::exception&) {
            // Nothing is reported: the panel shows what the service holds afterwards.
        }
        // Reached after success and failure alike. The service's manual address has no signal
        // connected here, so this rebuild is what brings the new state into the panel, provided
        // the panel outlived the wait.
        if (self)
            self->rebuild();
    }
    (QPointer<DevicePanelModel>(this), QPointer<lan::TransferService>(service), *_manualAddress);
}

// Dropped while the global setting accepts everything. Otherwise it follows the pattern of
// forgetAddress, with the id copied so that a later change of _deviceId does not redirect the
// call.
void DevicePanelModel::setAcceptWithoutAsking(bool value)
{
    lan::TransferService* service = RingPanelViews::service();
    if (!service || !_device || _autoAcceptAll)
        return;
    (void)[](QPointer<DevicePanelModel> self, QPointer<lan::TransferService> service, QString id, bool value)
        ->QCoro::Task<void>
    {
        try {
            if (service) {
                auto setting = service->setAcceptWithoutAsking(id, value);
                co_await std::move(setting);
            }
        } catch (const std::exception&) {
            // As above: the switch shows the service's state after the call.
        }
        // After a failed call this emits changed with the service's unchanged value, which lets a
        // switch that was already flipped return to it.
        if (self)
            self->rebuild();
    }
    (QPointer<DevicePanelModel>(this), QPointer<lan::TransferService>(service), _deviceId, value);
}

// --- LocalPanelModel ---

LocalPanelModel::LocalPanelModel(QObject* parent)
    : QObject(parent)
{
    if (auto* ring = RingPanelViews::ring())
        connect(ring, &DeviceRingNotifier::stateChanged, this, &LocalPanelModel::_read);
    // Fills the panel at once, without waiting for the ring's next state change.
    _read();
}

void LocalPanelModel::_read()
{
    auto* ring = RingPanelViews::ring();
    _device = ring ? ring->state().localDevice : std::nullopt;
    Q_EMIT changed();
}

QString LocalPanelModel::os() const
{
    return _device ? wireName(_device->os) : QString();
}

QString LocalPanelModel::fingerprint() const
{
    return _device && !_device->fingerprint.isEmpty() ? format::formatFingerprint(_device->fingerprint) : QString();
}

QString LocalPanelModel::shortDeviceId() const
{
    // An empty id is caught here because shortening it would leave a bare "...".
    return _device && !_device->id.isEmpty() ? panels::shortDeviceId(_device->id) : QString();
}

QString LocalPanelModel::qrPayload() const
{
    return _device ? QString::fromUtf8(panels::qrPayload(*_device)) : QString();
}

// " Desk " is stored as "Desk", and a text of blanks alone is refused before anything is touched.
// The ring is refreshed last, once the setting and the service have been given the name. A holder
// that is not there is skipped, and the result is still true.
bool LocalPanelModel::rename(const QString& text)
{
    const QString name = text.trimmed();
    if (name.isEmpty())
        return false;
    if (auto* s = settings())
        s->setDeviceName(name);
    if (auto* service = RingPanelViews::service())
        service->updateDeviceName(name);
    if (auto* ring = RingPanelViews::ring())
        ring->refreshLocalDevice();
    return true;
}

void LocalPanelModel::copyIp()
{
    // The clipboard is tried only when there is a device, and the notice follows only if the copy
    // took place.
    if (_device && copyText(_device->ipAddress + u':' + QString::number(_device->port)))
        kit::AppNotification::success(RingPanelViews::texts()->deviceLocalIpCopied());
}

void LocalPanelModel::copyId()
{
    if (_device && copyText(_device->id))
        kit::AppNotification::success(RingPanelViews::texts()->deviceLocalIdCopied());
}

// --- CablePanelModel ---

CablePanelModel::CablePanelModel(QObject* parent)
    : QObject(parent)
    , _usbSection(new usb::UsbSectionModel(this))
{
    // Nothing is read here, so the panel stays empty until setCableId or setDevice names a phone.
    if (auto* usb = installedUsb())
        connect(usb, &usb::UsbProviders::cableDevicesChanged, this, &CablePanelModel::_read);
}

void CablePanelModel::setCableId(const QString& id)
{
    if (id == _cableId)
        return;
    _cableId = id;
    _read();
}

// Unlike setCableId this has no test for an equal id, so the same phone can be given again in a
// new state. Its id is kept, so the next cableDevicesChanged looks the phone up in the polled list
// and shows what it finds there.
void CablePanelModel::setDevice(const usb::CableDevice& device)
{
    _cableId = device.id();
    _show(device);
}

void CablePanelModel::_read()
{
    auto* usb = installedUsb();
    if (!usb)
        return; // the phone given by setDevice, if any, stays
    // Stays empty when the phone is no longer listed, and _show then clears the panel.
    std::optional<usb::CableDevice> found;
    for (const auto& phone : usb->cableDevicesProvider())
        if (phone.id() == _cableId)
            found = phone;
    _show(found);
}

// The one place that changes _device. The section model is updated before the signal, so views
// reading on changed see both in step; without a phone it keeps its last section.
void CablePanelModel::_show(const std::optional<usb::CableDevice>& device)
{
    _device = device;
    if (_device)
        _usbSection->setSection(usb::UsbSection::forCableDevice(*_device));
    Q_EMIT changed();
}

// Translates the banner's tone into the alert component's own values. Info serves both for the
// info tone and for having no phone.
int CablePanelModel::bannerTone() const
{
    if (!_device)
        return kit::AppAlertTone::Info;
    switch (cableBannerFor(_device->state, *RingPanelViews::texts()).tone) {
    case BannerTone::success:
        return kit::AppAlertTone::Success;
    case BannerTone::warning:
        return kit::AppAlertTone::Warning;
    case BannerTone::info:
        break;
    }
    return kit::AppAlertTone::Info;
}

QString CablePanelModel::bannerTitle() const
{
    return _device ? cableBannerFor(_device->state, *RingPanelViews::texts()).title : QString();
}

QString CablePanelModel::bannerMessage() const
{
    return _device ? cableBannerFor(_device->state, *RingPanelViews::texts()).message : QString();
}

QObject* CablePanelModel::usbSection() const
{
    return _usbSection;
}

} // namespace tavelo::ring::panels
