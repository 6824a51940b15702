#include "mount_button.h"

#include "usb/application/android_explorer_providers.h"

#include "notifications/app_notification.h"

namespace tavelo::usb {

std::optional<AdbAvailability> causeOf(CableDeviceState cableState)
{
    switch (cableState) {
    case CableDeviceState::unauthorized:
        return AdbAvailability::deviceUnauthorized;
    case CableDeviceState::debuggingOff:
        return AdbAvailability::deviceNotFound;
    case CableDeviceState::noPermissions:
        return AdbAvailability::noPermissions;
    case CableDeviceState::heldByAnotherProgram:
        return AdbAvailability::heldByAnotherProgram;
    case CableDeviceState::lockedByOs:
        return AdbAvailability::lockedByOs;
    case CableDeviceState::unreachable:
        return AdbAvailability::unreachable;
    case CableDeviceState::ready:
    case CableDeviceState::checking:
        break;
    }
    return std::nullopt;
}

MountButtonLayout layoutMountButton(const AndroidExplorerState& state, std::optional<CableDeviceState> cableState,
    bool flatpak, const l10n::AppLocalizations& texts)
{
    MountButtonLayout layout;
    layout.showMountControls = !flatpak;
    layout.mounted = state.stage == AndroidExplorerStage::mounted;
    layout.mountedText = texts.usbMountedAt(state.mountPoint.value_or(texts.usbThisComputer()));
    layout.busy = state.stage == AndroidExplorerStage::checking || state.stage == AndroidExplorerStage::mounting;
    layout.mountText = layout.busy ? texts.usbMounting() : texts.usbMountInFinder();
    layout.mountEnabled = !layout.busy && !(cableState && causeOf(*cableState));
    layout.openText = texts.commonOpen();
    layout.unmountText = texts.usbUnmount();
    layout.explorerText = texts.usbAndroidExplorer();
    if (state.stage == AndroidExplorerStage::unavailable) {
        const bool explained = cableState && state.availability && causeOf(*cableState) == state.availability;
        if (!explained)
            layout.note = describeAdbUnavailable(state.availability, texts);
    }
    layout.failureTitle = texts.usbMountFailedTitle();
    if (state.stage == AndroidExplorerStage::failed && state.failure)
        layout.failureText = describeMountFailure(*state.failure, texts);
    return layout;
}

MountButtonController::MountButtonController(QObject* parent)
    : MountButtonController(AndroidExplorerProviders::installed(), parent)
{
}

MountButtonController::MountButtonController(AndroidExplorerProviders* providers, QObject* parent)
    : QObject(parent)
    , _providers(providers)
    , _texts(l10n::lookupAppLocalizations(QStringLiteral("en")))
{
    _relayout();
}

MountButtonController::~MountButtonController()
{
    for (const auto& connection : std::as_const(_connections))
        disconnect(connection);
}

void MountButtonController::setSerial(const QString& serial)
{
    if (serial == _ref.serial)
        return;
    _ref.serial = serial;
    _bind();
}

void MountButtonController::setName(const QString& name)
{
    if (name == _ref.name)
        return;
    _ref.name = name;
    _bind();
}

void MountButtonController::setCableState(int state)
{
    const std::optional<CableDeviceState> cable = state >= 0 && state <= int(CableDeviceState::unreachable)
        ? std::optional(CableDeviceState(state))
        : std::nullopt;
    if (cable == _cableState)
        return;
    _cableState = cable;
    _relayout();
}

void MountButtonController::setShown(bool shown)
{
    if (shown == _shown)
        return;
    _shown = shown;
    Q_EMIT changed();
    _syncWithPoll();
    if (_shown && _firstFrameSeen && !_autoMountTried)
        _maybeAutoMount();
}

QString MountButtonController::language() const
{
    return _texts->localeName();
}

void MountButtonController::setLanguage(const QString& setting)
{
    const QString language = l10n::resolveLanguageSetting(setting);
    if (language == _texts->localeName())
        return;
    _texts = l10n::lookupAppLocalizations(language);
    _relayout();
}

AndroidExplorerSession* MountButtonController::_session() const
{
    return _bound && _providers && _providers->usb().usbFeaturesEnabledProvider() ? _bound.data() : nullptr;
}

void MountButtonController::_bind()
{
    for (const auto& connection : std::as_const(_connections))
        disconnect(connection);
    _connections.clear();
    _bound = nullptr;
    if (_providers && !_ref.serial.isEmpty() && !_ref.name.isEmpty()) {
        _bound = &_providers->androidExplorerSessionProvider(_ref);
        // Queued: a state reaches the view after the step that made it.
        _connections << connect(
            _bound, &AndroidExplorerSession::changes, this, [this] { _onState(); }, Qt::QueuedConnection);
        _connections << connect(
            &_providers->usb(), &UsbProviders::adbDevicesChanged, this, [this] { _syncWithPoll(); });
        _connections << connect(_bound, &AndroidExplorerSession::unmountRefused, this,
            [this](const QString& reason) { kit::AppNotification::error(_texts->usbUnmountFailed(reason)); });
    }
    _onState();
}

void MountButtonController::_onState()
{
    _state = _bound && _providers ? _providers->androidExplorerStateProvider(_ref) : AndroidExplorerState::idle();
    _relayout();
    _syncWithPoll();
}

void MountButtonController::_relayout()
{
    _layout = layoutMountButton(_state, _cableState, _providers && _providers->flatpak(), *_texts);
    Q_EMIT changed();
}

void MountButtonController::_syncWithPoll()
{
    AndroidExplorerSession* session = _session();
    if (!_shown || !session)
        return;
    const auto poll = _providers->usb().adbDevicesProvider();
    if (!poll)
        return;
    if (session->onPolledAvailability(poll->availabilityOf(_ref.serial)))
        _maybeAutoMount();
}

void MountButtonController::_maybeAutoMount()
{
    AndroidExplorerSession* session = _session();
    if (!_shown || !session || _providers->flatpak() || !_providers->autoMountUsb())
        return;
    _autoMountTried = true;
    (void)session->autoMountOnce();
}

void MountButtonController::firstFrameShown()
{
    if (std::exchange(_firstFrameSeen, true))
        return;
    _maybeAutoMount();
}

void MountButtonController::mount()
{
    if (AndroidExplorerSession* session = _session(); session && !_layout.busy)
        (void)session->mount();
}

void MountButtonController::unmount()
{
    if (AndroidExplorerSession* session = _session())
        (void)session->unmount();
}

void MountButtonController::reveal()
{
    if (AndroidExplorerSession* session = _session())
        (void)session->reveal();
}

bool MountButtonController::explorerHosted() const
{
    return _providers && _providers->explorerHosted();
}

void MountButtonController::openExplorer()
{
    if (_providers && !_ref.serial.isEmpty())
        _providers->requestExplorer(_ref);
}

} // namespace tavelo::usb
