/*
 * Decides what the device ring page shows and how it answers taps, pastes and the wheel, as free
 * functions that take state in and return new values. A wheel event passes through wheelDeltaY and
 * then wheelZoom, which returns a whole new view or none. A tap yields a new RingSelection;
 * selectedCable looks its id up among the current phones, and choosePanel reduces the outcome to
 * one panel. The caller has to store the returned view and selection, because nothing is changed
 * in place.
 */
#include "device_ring_view.h"

#include "app_localizations.h"
#include "usb/domain/usb_match.h"

#include <algorithm>
#include <cmath>

namespace tavelo::ring {

namespace {

QString wireName(std::string_view name)
{
    // A string_view need not end in a zero byte, so the length is passed along.
    return QString::fromLatin1(name.data(), qsizetype(name.size()));
}

} // namespace

RingToolbarStatus ringToolbarStatus(const DeviceRingState& state, const std::optional<QDateTime>& visibleUntil,
    bool pairedOnly, const l10n::AppLocalizations& texts, const QLocale& locale)
{
    using Kind = RingToolbarStatus::Kind;
    if (state.isScanning)
        return {Kind::scanning, texts.deviceRingScanning(state.scanSecondsRemaining), true, std::nullopt};
    // An invalid time counts as none and falls through to the rows below.
    if (state.isListening && visibleUntil && visibleUntil->isValid())
        return {Kind::visibleUntil,
            texts.deviceRingVisibleUntil(locale.toString(visibleUntil->toLocalTime().time(), QLocale::ShortFormat)),
            false, QColor::fromRgba(kVisibleGreen)};
    if (state.isListening && pairedOnly)
        return {Kind::pairedOnly, texts.visibleToPairedOnly(), false, std::nullopt};
    if (!state.isListening)
        return {Kind::stopped, texts.deviceRingStopped(), false, std::nullopt};
    return {Kind::visible, texts.deviceRingVisible(), false, QColor::fromRgba(kVisibleGreen)};
}

QString zoomLabel(double zoom)
{
    if (std::abs(zoom - 1.0) < 0.01)
        return {};
    // Rounding matters: 1.15 * 100 is slightly below 115 in floating point and would be cut to
    // 114.
    return QString::number(std::lround(zoom * 100)) + QStringLiteral(" %");
}

double wheelDeltaY(QPointF angleDelta, QPointF pixelDelta)
{
    if (!pixelDelta.isNull())
        return -pixelDelta.y();
    return -angleDelta.y() * kWheelDeltaLimit / 120.0;
}

std::optional<QTransform> wheelZoom(const QTransform& view, QPointF pointer, double dy)
{
    const double scale = view.m11();
    // One notch up gives dy = -100, so the step is 100 / 500 = 0.2 and a scale of 1.0 becomes 1.2.
    const double step = std::clamp(-dy, -kWheelDeltaLimit, kWheelDeltaLimit) / kWheelDivisor;
    const double next = std::clamp(scale * (1 + step), kMinZoom, kMaxZoom);
    // This also covers a wheel turned further at either zoom limit, where the clamp gives the old
    // scale back.
    if (std::abs(next - scale) < kZoomEpsilon)
        return std::nullopt;
    // The pointer is mapped back through the old view, which must be invertible. From the identity
    // with the pointer at (100, 50) and next = 1.2, the translation becomes (-20, -10), and 100 *
    // 1.2 - 20 is 100 again.
    const QPointF focus = view.inverted().map(pointer);
    // Points map as p' = p · s + t; the focus must land on the pointer again.
    return QTransform::fromTranslate(pointer.x() - focus.x() * next, pointer.y() - focus.y() * next).scale(next, next);
}

QRectF nodeBox(QPointF p)
{
    // A position of (200, 100) gives a box from (140, 60) to (260, 170).
    return QRectF(p - kNodeAnchor, QSizeF(kNodeBoxWidth, kNodeBoxHeight));
}

lan::DeviceStatus effectiveStatus(const lan::DeviceInfo& device, const RingTransfers& transfers)
{
    return transfers.of(device.id) ? lan::DeviceStatus::transferring : device.status;
}

std::optional<double> nodeProgress(const lan::DeviceInfo& device, const RingTransfers& transfers)
{
    const auto transfer = transfers.of(device.id);
    // A transfer in another phase still makes effectiveStatus report transferring, but has no
    // progress.
    if (!transfer || transfer->phase != transfer::ActivePhase::moving)
        return std::nullopt;
    return transfer->percent / 100.0;
}

bool cableAttached(const lan::DeviceInfo& device, bool usbFeaturesEnabled, const QList<usb::UsbDeviceInfo>& usbDevices)
{
    if (!usbFeaturesEnabled)
        return device.usbTethered;
    return usb::isPeerCableAttached(usb::matchUsbDevice(device, usbDevices), device);
}

RingSelection tapDevice(const RingSelection&)
{
    return {.localPanelOpen = false, .selectedCableId = std::nullopt};
}

RingSelection tapCable(const RingSelection&, const QString& cableId)
{
    return {.localPanelOpen = false, .selectedCableId = cableId};
}

RingSelection tapCentre(const RingSelection& selection)
{
    return {.localPanelOpen = !selection.localPanelOpen, .selectedCableId = std::nullopt};
}

std::optional<usb::CableDevice> selectedCable(const QList<usb::CableDevice>& cables, const RingSelection& selection)
{
    if (!selection.selectedCableId)
        return std::nullopt;
    for (const auto& cable : cables)
        if (cable.id() == *selection.selectedCableId)
            return cable;
    // The stale id stays in the selection, so the phone is found again if it returns under the
    // same id.
    return std::nullopt;
}

RingPanel choosePanel(bool hasSelectedDevice, bool hasSelectedCable, const RingSelection& selection)
{
    if (hasSelectedDevice)
        return RingPanel::peer;
    if (hasSelectedCable)
        return RingPanel::cable;
    if (selection.localPanelOpen)
        return RingPanel::local;
    return RingPanel::none;
}

bool acceptsPaste(const std::optional<lan::DeviceInfo>& selected)
{
    // The record's own status counts, not effectiveStatus, so an entry in RingTransfers does not
    // block a paste by itself.
    return selected
        && (selected->status == lan::DeviceStatus::paired || selected->status == lan::DeviceStatus::sharing);
}

QString cableStateLabel(usb::CableDeviceState state, const l10n::AppLocalizations& texts)
{
    using S = usb::CableDeviceState;
    switch (state) {
    case S::ready:
        return texts.usbNodeReady();
    case S::unauthorized:
        return texts.usbNodeUnauthorized();
    case S::checking:
        return texts.usbNodeChecking();
    case S::debuggingOff:
        return texts.usbNodeDebuggingOff();
    case S::noPermissions:
        return texts.usbNodeNoPermissionLinux();
    case S::heldByAnotherProgram:
        return texts.usbNodeHeldByProgram();
    case S::lockedByOs:
        return texts.usbNodeChangeUsbModeMac();
    case S::unreachable:
        return texts.usbNodeUnreachable();
    }
    // Reached only by a value outside the enumerators. Without a default case, compilers can warn
    // when a new state is not handled.
    return {};
}

QString typeName(lan::DeviceType type)
{
    return wireName(lan::enumName(type));
}

QString osName(lan::DeviceOS os)
{
    return wireName(lan::enumName(os));
}

QString statusName(lan::DeviceStatus status)
{
    return wireName(lan::enumName(status));
}

} // namespace tavelo::ring
