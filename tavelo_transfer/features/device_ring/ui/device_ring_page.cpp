/*
 * Connects the ring page's view to the holders behind it: ring state, view options, running
 * transfers and cable devices. Changes in those holders arrive as signals and lead to two outputs,
 * the row models for the nodes and the scene input pushed to the painted item. Both are derived
 * from the ring state filtered by the view options, and both follow the same pan and zoom matrix.
 * User actions go the other way, into the local selection, the view matrix or the ring notifier,
 * whose asynchronous calls run in detached coroutines.
 */
#include "device_ring_page.h"

#include "app_localizations.h"
#include "app_localizations_qml.h"
#include "features/app_settings/app_settings.h"
#include "features/device_ring/cable_ring.h"
#include "features/device_ring/device_ring_notifier.h"
#include "features/device_ring/ring_items.h"
#include "features/device_ring/ring_transfers_holder.h"
#include "features/device_ring/ring_view_options.h"
#include "notifications/app_notification.h"
#include "services/transfer_service.h"
#include "shell/dialogs.h"
#include "shell/format_utils.h"
#include "shell/identity_reset_banner.h"
#include "shell/providers.h"
#include "shell/qml_app_settings.h"
#include "shell/visibility_window.h"
#include "shell/visible_motion.h"
#include "theme/system_appearance.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QSysInfo>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace tavelo::ring {

namespace {

DeviceRingViews::Parts g_parts;
// Weak pointers: a holder destroyed elsewhere reads as null here, and the page works without it.
QPointer<RingViewOptionsNotifier> g_options;
QPointer<RingTransfersHolder> g_transfers;
QPointer<CableOnlyDevicesHolder> g_cables;

const l10n::AppLocalizations& texts()
{
    return format::installedTexts();
}

// A dropped item's local path: a file URL's path, a plain path as it is; "" for anything else.
QString localPathOf(const QVariant& item)
{
    if (item.metaType() == QMetaType::fromType<QUrl>()) {
        const QUrl url = item.toUrl();
        return url.isLocalFile() ? url.toLocalFile() : QString();
    }
    const QString text = item.toString().trimmed();
    if (text.startsWith(QStringLiteral("file:")))
        return QUrl(text).toLocalFile();
    return text.startsWith(u'/') ? text : QString();
}

QStringList localPaths(const QVariantList& items)
{
    QStringList out;
    for (const QVariant& item : items) {
        const QString path = localPathOf(item);
        if (!path.isEmpty())
            out << path;
    }
    return out;
}

} // namespace

void DeviceRingViews::install(const Parts& parts)
{
    g_options = parts.options;
    g_transfers = parts.transfers;
    g_cables = parts.cables;
}

DeviceRingViews::Parts DeviceRingViews::installed()
{
    return {.options = g_options.data(), .transfers = g_transfers.data(), .cables = g_cables.data()};
}

DeviceRingViews* DeviceRingViews::create(QQmlEngine*, QJSEngine*)
{
    return new DeviceRingViews;
}

QObject* DeviceRingViews::showAddByAddressDialog(QQuickItem* context)
{
    return shell::openDialogOver(context, shell::Pages::address(shell::Pages::AddByAddressDialog), {});
}

// Each source is optional: a missing one is skipped here, and the getters fall back to defaults.
DeviceRingPage::DeviceRingPage(QObject* parent)
    : QObject(parent)
    , _readClipboard([] { return QGuiApplication::clipboard() ? QGuiApplication::clipboard()->text() : QString(); })
    , _deviceNodes({"id", "name", "type", "os", "status", "progress", "percent", "cableAttached", "selected", "x", "y"},
          "id", this)
    , _cableNodes({"id", "name", "stateLabel", "ready", "selected", "x", "y"}, "id", this)
{
    const auto parts = DeviceRingViews::installed();
    _options = parts.options;
    _transfers = parts.transfers;
    _cables = parts.cables;
    if (auto* providers = shell::Providers::installed()) {
        _ring = providers->ring();
        if (auto* service = providers->service()) {
            try {
                _identityNotices = shell::IdentityNoticeSource::forService(service->identity(), this);
            } catch (const std::exception&) {
                // A service that is not started has no identity yet: no notice.
            }
        }
        if (auto* everyone = providers->everyoneWindow())
            connect(everyone, &shell::EveryoneWindow::stateChanged, this, &DeviceRingPage::stateChanged);
        if (auto* settings = providers->settings())
            connect(settings, &shell::QmlAppSettings::changed, this, &DeviceRingPage::stateChanged);
        if (auto* texts = providers->texts())
            connect(texts, &l10n::AppLocalizationsQml::languageChanged, this, &DeviceRingPage::stateChanged);
    }
    if (_ring)
        connect(_ring, &DeviceRingNotifier::stateChanged, this, &DeviceRingPage::_onRingState);
    if (_options)
        connect(_options, &RingViewOptionsNotifier::optionsChanged, this, [this] {
            // The switches are announced first, then the ring is derived again, since hiding
            // unpaired devices changes nodes, scene and selection alike.
            Q_EMIT optionsChanged();
            _onRingState();
        });
    if (_transfers)
        connect(_transfers, &RingTransfersHolder::changed, this, [this] {
            // The motion state comes first because the scene pushed below carries a flow phase
            // only while the flow runs.
            _updateMotion();
            _rebuildNodes();
            _pushScene();
        });
    if (_cables) {
        // A changed cable list affects scene, nodes and panel, so it takes the full path; the USB
        // devices only feed the nodes' cable mark.
        connect(_cables, &CableOnlyDevicesHolder::changed, this, &DeviceRingPage::_onRingState);
        connect(_cables, &CableOnlyDevicesHolder::usbDevicesChanged, this, &DeviceRingPage::_rebuildNodes);
    }
    _motion = std::make_unique<shell::VisibleMotion>([this] { _updateMotion(); });
    _updateMotion();
    _rebuildNodes();
}

DeviceRingPage::~DeviceRingPage()
{
    // The watcher's callback captures this page, so it is shut down before the members go.
    _motion->dispose();
}

void DeviceRingPage::setWidth(double w)
{
    if (w == _size.width())
        return;
    // Node positions depend on the size, so rows and scene are both derived again; width and
    // height arriving separately cause two passes.
    _size.setWidth(w);
    Q_EMIT layoutChanged();
    _rebuildNodes();
    _pushScene();
}

void DeviceRingPage::setHeight(double h)
{
    if (h == _size.height())
        return;
    _size.setHeight(h);
    Q_EMIT layoutChanged();
    _rebuildNodes();
    _pushScene();
}

QQuickItem* DeviceRingPage::ringItem() const
{
    return _ringItem.data();
}

// Shared path for values that affect the painted scene: store, signal, push. It does not rebuild
// the node rows, so a value that moves or changes nodes needs more than this.
template <typename T> void DeviceRingPage::_setSceneInput(T& field, const T& value, void (DeviceRingPage::*changed)())
{
    if (field == value)
        return;
    field = value;
    Q_EMIT(this->*changed)();
    _pushScene();
}

void DeviceRingPage::setRingItem(QQuickItem* item)
{
    // An item of another type casts to null and thereby detaches the current one. A newly set item
    // receives the scene at once.
    _setSceneInput(
        _ringItem, QPointer<DeviceRingItem>(qobject_cast<DeviceRingItem*>(item)), &DeviceRingPage::ringItemChanged);
}

void DeviceRingPage::setRingPhase(double phase)
{
    _setSceneInput(_ringPhase, phase, &DeviceRingPage::phasesChanged);
}

void DeviceRingPage::setFlowPhase(double phase)
{
    _setSceneInput(_flowPhase, phase, &DeviceRingPage::phasesChanged);
}

void DeviceRingPage::setDark(bool dark)
{
    _setSceneInput(_dark, dark, &DeviceRingPage::paletteChanged);
}

void DeviceRingPage::setPrimaryColor(const QColor& color)
{
    _setSceneInput(_primary, color, &DeviceRingPage::paletteChanged);
}

QColor DeviceRingPage::gridColor() const
{
    QColor c = RingPalette::resolve(_primary, _dark).ring;
    // Half the ring colour's own alpha: 0.6 there gives 0.3 here.
    c.setAlphaF(c.alphaF() * 0.5f);
    return c;
}

DeviceRingState DeviceRingPage::_visibleState() const
{
    // Without a ring this is an empty default state, so callers need no null check.
    const DeviceRingState state = _ring ? _ring->state() : DeviceRingState{};
    return visibleRing(state, showUnpaired());
}

QList<usb::CableDevice> DeviceRingPage::_cableList() const
{
    return _cables ? _cables->value() : QList<usb::CableDevice>();
}

void DeviceRingPage::_onRingState()
{
    // Selection is announced last, when rows and scene already match the new state.
    Q_EMIT stateChanged();
    _rebuildNodes();
    _pushScene();
    Q_EMIT selectionChanged();
}

RingToolbarStatus DeviceRingPage::_toolbarStatus() const
{
    const auto* providers = shell::Providers::installed();
    const auto* everyone = providers ? providers->everyoneWindow() : nullptr;
    const auto* settings = providers ? providers->settings() : nullptr;
    // The expiry time counts only while the window is open; a closed one yields no time.
    const std::optional<QDateTime> until
        = everyone && everyone->isOpen() ? std::optional(everyone->expiresAtValue()) : std::nullopt;
    // Takes the ring's full state, whereas the device count text uses the filtered one.
    return ringToolbarStatus(
        _ring ? _ring->state() : DeviceRingState{}, until, settings && settings->visiblePairedOnly(), texts());
}

QString DeviceRingPage::statusText() const
{
    return _toolbarStatus().text;
}

bool DeviceRingPage::statusBusy() const
{
    return scanning();
}

QColor DeviceRingPage::statusColor() const
{
    // An invalid colour stands for no dot.
    return _toolbarStatus().dot.value_or(QColor());
}

QString DeviceRingPage::countText() const
{
    return texts().commonDevicesCount(_visibleState().devices.size());
}

bool DeviceRingPage::scanning() const
{
    return _ring && _ring->state().isScanning;
}

bool DeviceRingPage::showGrid() const
{
    return _options && _options->options().showGrid;
}

bool DeviceRingPage::showUnpaired() const
{
    // Without an options holder unpaired devices are shown and the grid is off, as in the option
    // defaults.
    return !_options || _options->options().showUnpaired;
}

QPointF DeviceRingPage::centre() const
{
    // Canvas centre in viewport coordinates: an 800 by 600 page at zoom 2 without pan gives (800,
    // 600).
    return _view.map(QPointF(_size.width() / 2, _size.height() / 2));
}

QString DeviceRingPage::localName() const
{
    // The host name fills in until the ring knows its local device.
    if (_ring && _ring->state().localDevice)
        return _ring->state().localDevice->name;
    return QSysInfo::machineHostName();
}

QString DeviceRingPage::emptyText() const
{
    // Devices hidden by the unpaired switch count as absent, so the text can appear although the
    // ring holds some.
    if (!_visibleState().devices.isEmpty() || !_cableList().isEmpty())
        return {};
    return scanning() ? texts().deviceRingLookingForDevices() : texts().deviceRingNoDevicesNearby();
}

RingPanel DeviceRingPage::panel() const
{
    const DeviceRingState state = _visibleState();
    return choosePanel(
        state.selectedDevice.has_value(), selectedCable(_cableList(), _selection).has_value(), _selection);
}

QString DeviceRingPage::panelKind() const
{
    switch (panel()) {
    case RingPanel::peer:
        return QStringLiteral("device");
    case RingPanel::cable:
        return QStringLiteral("cable");
    case RingPanel::local:
        return QStringLiteral("local");
    case RingPanel::none:
        break;
    }
    return {};
}

QString DeviceRingPage::deviceId() const
{
    const DeviceRingState state = _visibleState();
    return state.selectedDevice ? state.selectedDevice->id : QString();
}

QString DeviceRingPage::cableId() const
{
    const auto cable = selectedCable(_cableList(), _selection);
    return cable ? cable->id() : QString();
}

QString DeviceRingPage::selectedName() const
{
    switch (panel()) {
    case RingPanel::peer:
        // The dereference relies on the peer panel being chosen only with a device selected; the
        // cable case below relies on the same for its cable.
        return _visibleState().selectedDevice->name;
    case RingPanel::cable:
        return selectedCable(_cableList(), _selection)->displayName();
    case RingPanel::local:
        return localName();
    case RingPanel::none:
        break;
    }
    return {};
}

bool DeviceRingPage::hasSelectedDevice() const
{
    return _visibleState().selectedDevice.has_value();
}

RingSceneInput DeviceRingPage::sceneInput() const
{
    const DeviceRingState state = _visibleState();
    RingSceneInput input;
    input.size = _size;
    input.devices = state.devices;
    input.deviceCount = int(state.devices.size());
    input.ringPhase = _ringPhase;
    if (state.selectedDevice) {
        // Searches for an equal device, not just the same id. When none is found, the index keeps
        // its default and no entry is marked through it.
        const auto at = state.devices.indexOf(*state.selectedDevice);
        if (at >= 0)
            input.selectedIndex = int(at);
    }
    input.isScanning = state.isScanning;
    input.cableCount = int(_cableList().size());
    input.palette = RingPalette::resolve(_primary, _dark);
    if (_transfers)
        input.transfers = _transfers->value();
    // Outside a running flow, or with a negative phase, the input keeps its default flow phase.
    if (_flowRunning && _flowPhase >= 0)
        input.flowPhase = _flowPhase;
    // The zoom level enters the input itself, which is why a zoom needs a new input while a pan
    // only needs the matrix.
    input.scaleForZoom(zoom());
    return input;
}

void DeviceRingPage::_pushScene()
{
    if (!_ringItem)
        return;
    // Both setters ignore values that draw the same, so pushing after any change is cheap and does
    // not force a repaint.
    _ringItem->setViewTransform(_view);
    _ringItem->setInput(sceneInput());
}

// Computes the rows of both node models from the visible state. Positions are stored in viewport
// coordinates, so a change of size, pan or zoom has to run this again.
void DeviceRingPage::_rebuildNodes()
{
    const DeviceRingState state = _visibleState();
    const RingTransfers transfers = _transfers ? _transfers->value() : RingTransfers();
    const bool usbOn = _cables && _cables->usbFeaturesEnabled();
    const QList<usb::UsbDeviceInfo> usbDevices = usbOn ? _cables->usbDevices() : QList<usb::UsbDeviceInfo>();
    const QPointF c(_size.width() / 2, _size.height() / 2);
    // The shorter side sets the radius: on 800 by 600 canvas units d is 600 and the devices sit
    // 252 from the centre, before the view is applied.
    const double d = std::min(_size.width(), _size.height());
    const int n = int(state.devices.size());
    QList<QVariantMap> devices;
    for (int i = 0; i < n; ++i) {
        const lan::DeviceInfo& device = state.devices[i];
        const QPointF p = _view.map(ring_geometry::devicePosition(c, i, n, 0.42 * d));
        // A device without progress gets -1 in its row, which keeps it apart from a real 0.
        const auto progress = nodeProgress(device, transfers);
        const auto transfer = transfers.of(device.id);
        devices << QVariantMap{
            {QStringLiteral("id"), device.id},
            {QStringLiteral("name"), device.name},
            {QStringLiteral("type"), typeName(device.deviceType)},
            {QStringLiteral("os"), osName(device.os)},
            {QStringLiteral("status"), statusName(effectiveStatus(device, transfers))},
            {QStringLiteral("progress"), progress.value_or(-1.0)},
            {QStringLiteral("percent"), transfer ? transfer->percent : 0},
            {QStringLiteral("cableAttached"), cableAttached(device, usbOn, usbDevices)},
            {QStringLiteral("selected"), state.selectedDevice && state.selectedDevice->id == device.id},
            {QStringLiteral("x"), p.x()},
            {QStringLiteral("y"), p.y()},
        };
    }
    const QList<usb::CableDevice> phones = _cableList();
    const int m = int(phones.size());
    QList<QVariantMap> cables;
    for (int i = 0; i < m; ++i) {
        const usb::CableDevice& phone = phones[i];
        // The device count goes in along with the cable count, so phones have to be placed again
        // when devices come or go.
        const QPointF p = _view.map(ring_geometry::cablePosition(c, i, m, n, ring_geometry::kRingFraction * d));
        cables << QVariantMap{
            {QStringLiteral("id"), phone.id()},
            {QStringLiteral("name"), phone.displayName()},
            {QStringLiteral("stateLabel"), cableStateLabel(phone.state, texts())},
            {QStringLiteral("ready"), phone.state == usb::CableDeviceState::ready},
            {QStringLiteral("selected"), _selection.selectedCableId == phone.id()},
            {QStringLiteral("x"), p.x()},
            {QStringLiteral("y"), p.y()},
        };
    }
    // A node whose values did not change is not touched (a transfer's step changes its node's progress alone).
    _deviceNodes.setRows(devices);
    _cableNodes.setRows(cables);
    const QPointF centrePoint = centre();
    // Row changes reach the view through the models; this signal is for the centre alone and stays
    // silent while it does not move.
    if (centrePoint == _centre)
        return;
    _centre = centrePoint;
    Q_EMIT nodesChanged();
}

void DeviceRingPage::_updateMotion()
{
    // The motion watcher is created late in the constructor; until then motion counts as allowed.
    const bool allowed = !_motion || _motion->motionAllowed();
    const bool runs = flowRuns(allowed, _transfers && _transfers->value().anyMoving());
    if (runs == _flowRunning)
        return;
    _flowRunning = runs;
    Q_EMIT motionChanged();
    // Starting or stopping adds or removes the flow phase, so the scene has to be drawn again.
    _pushScene();
}

void DeviceRingPage::opened()
{
    if (_ring)
        (void)[](QPointer<DeviceRingNotifier> ring)->QCoro::Task<void>
        {
            // The task is not kept and the coroutine holds no pointer to the page, so closing the
            // page does not cancel it.
            auto start = ring->startDiscovery();
            co_await std::move(start);
        }
    (_ring);
}

void DeviceRingPage::followWindow(QQuickWindow* window)
{
    auto* providers = shell::Providers::installed();
    _motion->follow(window, providers ? providers->motion() : nullptr);
    // Following another window can change whether motion is allowed, so the flow is evaluated
    // again right away.
    _updateMotion();
}

void DeviceRingPage::_setSelection(const RingSelection& selection)
{
    if (selection == _selection)
        return;
    _selection = selection;
    // Only the rows need the cable selection; the scene input takes nothing from it and is not
    // pushed.
    _rebuildNodes();
    Q_EMIT selectionChanged();
}

void DeviceRingPage::tapDevice(const QString& id)
{
    const DeviceRingState state = _visibleState();
    const auto it = std::find_if(
        state.devices.cbegin(), state.devices.cend(), [&](const lan::DeviceInfo& d) { return d.id == id; });
    // Looked up among the visible devices, so an unknown id or one hidden by the filter changes
    // nothing.
    if (it == state.devices.cend())
        return;
    _setSelection(ring::tapDevice(_selection));
    if (_ring)
        _ring->selectDevice(*it);
}

void DeviceRingPage::tapCable(const QString& id)
{
    _setSelection(ring::tapCable(_selection, id));
    // Clearing the ring's device keeps device and cable from being selected together.
    if (_ring)
        _ring->selectDevice(std::nullopt);
}

void DeviceRingPage::tapCentre()
{
    if (_ring)
        _ring->selectDevice(std::nullopt);
    _setSelection(ring::tapCentre(_selection));
}

void DeviceRingPage::closePanel()
{
    // Closes just the panel on show. Closing the cable panel, for example, leaves the local
    // panel's flag as it was, and the panel choice is then made anew.
    switch (panel()) {
    case RingPanel::peer:
        if (_ring)
            _ring->selectDevice(std::nullopt);
        break;
    case RingPanel::cable:
        _setSelection({.localPanelOpen = _selection.localPanelOpen, .selectedCableId = std::nullopt});
        break;
    case RingPanel::local:
        _setSelection({.localPanelOpen = false, .selectedCableId = _selection.selectedCableId});
        break;
    case RingPanel::none:
        break;
    }
}

void DeviceRingPage::setView(const QTransform& view)
{
    // Must be read before the old matrix is replaced. Comparing m11 is enough because the page
    // scales both axes alike and never rotates.
    const bool zoomChanged = std::abs(view.m11() - _view.m11()) > kZoomEpsilon;
    if (view == _view)
        return;
    _view = view;
    Q_EMIT viewChanged();
    _rebuildNodes();
    if (_ringItem) {
        _ringItem->setViewTransform(_view);
        // A pan leaves the scene input unchanged, so building it again is saved for a changed
        // zoom.
        if (zoomChanged)
            _ringItem->setInput(sceneInput());
    }
}

bool DeviceRingPage::wheel(QPointF position, QPointF angleDelta, QPointF pixelDelta)
{
    const auto next = wheelZoom(_view, position, wheelDeltaY(angleDelta, pixelDelta));
    // No new matrix means the wheel had no effect, and the caller is told so.
    if (!next)
        return false;
    setView(*next);
    return true;
}

void DeviceRingPage::panBy(QPointF delta)
{
    // Multiplied from the right, the shift applies after the zoom: a delta of 10 moves the picture
    // by 10 viewport pixels at any zoom.
    setView(_view * QTransform::fromTranslate(delta.x(), delta.y()));
}

void DeviceRingPage::pinchBy(double factor, QPointF centroid)
{
    const double scale = zoom();
    const double next = std::clamp(scale * factor, kMinZoom, kMaxZoom);
    // At a zoom limit the clamp gives back the current scale; the pinch then ends here without
    // shifting the view.
    if (std::abs(next - scale) < 1e-9)
        return;
    // Keeps the canvas point under the fingers in place. From the identity view, doubling at (100,
    // 50) gives a shift of (-100, -50), and the point maps to 2 * 100 - 100 = 100 and 2 * 50 - 50
    // = 50 again.
    const QPointF focus = _view.inverted().map(centroid);
    setView(
        QTransform::fromTranslate(centroid.x() - focus.x() * next, centroid.y() - focus.y() * next).scale(next, next));
}

void DeviceRingPage::resetView()
{
    setView(QTransform());
}

void DeviceRingPage::startScan()
{
    if (_ring)
        (void)[](QPointer<DeviceRingNotifier> ring)->QCoro::Task<void>
        {
            auto scan = ring->startScan();
            co_await std::move(scan);
        }
    (_ring);
}

void DeviceRingPage::stopScan()
{
    if (_ring)
        _ring->stopScan();
}

void DeviceRingPage::setShowGrid(bool value)
{
    if (_options)
        _options->setShowGrid(value);
}

void DeviceRingPage::setShowUnpaired(bool value)
{
    if (_options)
        _options->setShowUnpaired(value);
    // The filter works on a copy, so the ring itself would still hold the hidden device as
    // selected, and it would reappear selected with the switch back on.
    if (!value && _ring && _ring->state().selectedDevice
        && _ring->state().selectedDevice->status == lan::DeviceStatus::discovered)
        _ring->selectDevice(std::nullopt);
}

void DeviceRingPage::sendFiles(const QString& deviceId, const QVariantList& paths)
{
    // Items without a local path are dropped first, so the number in the notice is that of the
    // files really passed on.
    const QStringList files = localPaths(paths);
    if (files.isEmpty() || !_ring)
        return;
    kit::AppNotification::info(texts().sendingFilesSnackbar(files.size()));
    (void)[](QPointer<DeviceRingNotifier> ring, QString id, QStringList files)->QCoro::Task<void>
    {
        // Covers both the call and the wait, so a failure at either point ends in the notice. The
        // texts are fetched only then, in the language installed at that moment.
        try {
            auto send = ring->sendFilesToDevice(std::move(id), std::move(files));
            co_await std::move(send);
        } catch (const std::exception& e) {
            kit::AppNotification::error(texts().sendFailedSnackbar(QString::fromUtf8(e.what())));
        }
    }
    (_ring, deviceId, files);
}

bool DeviceRingPage::dropFiles(const QVariantList& urls)
{
    const DeviceRingState state = _visibleState();
    // Without a ring the state has no selection, so this also covers that case. True means the
    // files were handed on, not that the sending succeeded.
    if (!state.selectedDevice || localPaths(urls).isEmpty())
        return false;
    sendFiles(state.selectedDevice->id, urls);
    return true;
}

QString DeviceRingPage::pasteText() const
{
    // The clipboard is read only after the selected device is found to accept a paste.
    if (!acceptsPaste(_visibleState().selectedDevice))
        return {};
    return _readClipboard ? _readClipboard() : QString();
}

QVariantMap DeviceRingPage::selectedDeviceMap() const
{
    const DeviceRingState state = _visibleState();
    if (!state.selectedDevice)
        return {};
    return {{QStringLiteral("id"), state.selectedDevice->id}, {QStringLiteral("name"), state.selectedDevice->name},
        {QStringLiteral("deviceType"), typeName(state.selectedDevice->deviceType)},
        {QStringLiteral("os"), osName(state.selectedDevice->os)}};
}

} // namespace tavelo::ring
