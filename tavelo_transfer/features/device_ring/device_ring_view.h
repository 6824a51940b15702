#pragma once

// The device ring page's rules, without a screen: the toolbar's status line, the zoom label, the wheel's zoom about
// the pointer, where a node's box sits, what a node shows (its effective status, progress and cable badge), what a
// tap selects and which panel follows, when a paste opens the send-text dialog and when the flow dots move.
//
//   const RingToolbarStatus status = ringToolbarStatus(ring.state(), everyone.expiresAt(), pairedOnly, texts);
//   if (auto next = wheelZoom(view, pointer, wheelDeltaY(angleDelta, pixelDelta))) view = *next;
//
// The page's QML lays these out; none of them keeps state.

#include "features/device_ring/device_ring_notifier.h"
#include "features/device_ring/ring_transfer.h"
#include "services/records/models.h"
#include "usb/domain/cable_device.h"
#include "usb/domain/usb_device_info.h"

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QTransform>

#include <optional>

namespace tavelo::l10n {
class AppLocalizations;
} // namespace tavelo::l10n

namespace tavelo::ring {

// Below this width the toolbar is compact: no device count, the check boxes' labels as tooltips.
inline constexpr double kCompactToolbarWidth = 700;
inline constexpr double kMinZoom = 0.5;
inline constexpr double kMaxZoom = 3.0;
// A wheel event moves the scale by at most this share of 1 / 500 per unit of delta (so 20 % per step).
inline constexpr double kWheelDeltaLimit = 100;
inline constexpr double kWheelDivisor = 500;
// A change of the scale smaller than this is no change.
inline constexpr double kZoomEpsilon = 0.001;
// The green of a visible computer.
inline constexpr QRgb kVisibleGreen = 0xFF10B981;
// A node's box on the canvas, and the point of the box that lies on the node's position.
inline constexpr double kNodeBoxWidth = 120;
inline constexpr double kNodeBoxHeight = 110;
inline constexpr QPointF kNodeAnchor{60, 40};
// The detail panel's column.
inline constexpr double kPanelWidth = 300;

// The status line of the toolbar.
struct RingToolbarStatus {
    enum class Kind { scanning, visibleUntil, pairedOnly, stopped, visible };
    Kind kind = Kind::visible;
    QString text;
    bool busy = false; // a spinning mark instead of the dot
    std::optional<QColor> dot; // none: the secondary text colour
};

// The first row that fits: a scan, then the everyone window's end (in the locale's short time), then paired only,
// then stopped, else visible.
RingToolbarStatus ringToolbarStatus(const DeviceRingState& state, const std::optional<QDateTime>& visibleUntil,
    bool pairedOnly, const l10n::AppLocalizations& texts, const QLocale& locale = QLocale());

inline bool isCompactToolbar(double width)
{
    return width < kCompactToolbarWidth;
}

// "" (no label) while the zoom is within 0.01 of 1, else the rounded percent and " %" ("120 %").
QString zoomLabel(double zoom);

// The vertical scroll of a wheel event in the page's units: a touchpad's pixels as they are (down is negative),
// else a mouse wheel's notch (120 eighths of a degree) as 100.
double wheelDeltaY(QPointF angleDelta, QPointF pixelDelta);
// The view after a wheel step of `dy` with the pointer at `pointer` (page coordinates): the scale multiplied by
// 1 + clamp(−dy, −100, 100) / 500, held within 0.5..3.0, the content point under the pointer kept under it.
// None when the scale would change by less than 0.001.
std::optional<QTransform> wheelZoom(const QTransform& view, QPointF pointer, double dy);

// The box of a node whose position on the canvas is `p`. The node is scaled by 1 / zoom about kNodeAnchor of the
// box, so it keeps its size on screen.
QRectF nodeBox(QPointF p);

// What a device node shows: transferring while the device has a running transfer, else its own status; its
// progress (percent / 100) only while that transfer moves.
lan::DeviceStatus effectiveStatus(const lan::DeviceInfo& device, const RingTransfers& transfers);
std::optional<double> nodeProgress(const lan::DeviceInfo& device, const RingTransfers& transfers);
// The cable badge: with the USB features on, whether a matched USB device proves the cable; otherwise the device's
// own report that it is tethered.
bool cableAttached(const lan::DeviceInfo& device, bool usbFeaturesEnabled, const QList<usb::UsbDeviceInfo>& usbDevices);

// Which detail panel shows, in the order of choice.
enum class RingPanel { none, peer, cable, local };

// The page's own share of the selection: whether this computer's panel is wanted and which cable phone is selected.
// The device selection lives in the ring's holder.
struct RingSelection {
    bool localPanelOpen = true;
    std::optional<QString> selectedCableId;

    friend bool operator==(const RingSelection&, const RingSelection&) = default;
};
// A device node: closes this computer's panel and the phone's; the holder then selects the device.
RingSelection tapDevice(const RingSelection& selection);
// A cable node: selects the phone; the holder then clears its device selection.
RingSelection tapCable(const RingSelection& selection, const QString& cableId);
// The centre node: flips this computer's panel and drops the phone; the holder then clears its device selection.
RingSelection tapCentre(const RingSelection& selection);

// The phone named by the selection among the cable-only phones; none when it is not (or no longer) there.
std::optional<usb::CableDevice> selectedCable(const QList<usb::CableDevice>& cables, const RingSelection& selection);
RingPanel choosePanel(bool hasSelectedDevice, bool hasSelectedCable, const RingSelection& selection);

// Whether a paste sends to the selected device: only to a paired or sharing one.
bool acceptsPaste(const std::optional<lan::DeviceInfo>& selected);
// Whether the flow dots run.
inline bool flowRuns(bool motionAllowed, bool anyMoving)
{
    return motionAllowed && anyMoving;
}

// The state line under a cable phone's node ("By cable", "Needs approval", ...).
QString cableStateLabel(usb::CableDeviceState state, const l10n::AppLocalizations& texts);

// The wire names the views use for a device's type, system and status.
QString typeName(lan::DeviceType type);
QString osName(lan::DeviceOS os);
QString statusName(lan::DeviceStatus status);

} // namespace tavelo::ring
