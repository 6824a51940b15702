#pragma once

// The rules of the ring's detail panels, apart from their views: which actions a device offers, how its status is
// shown, the width of the label column, the short Device ID, the QR payload of this computer, the cable phone's
// banner and the notice after a removal.
//
//   const DeviceActions actions = actionsFor(device.status);      // by the device's own status
//   const int width = labelWidthFor({"Type", "IP Address"}, labelFont);   // 90 unless a word is wider
//   const QByteArray json = qrPayload(localDevice);                // compact, keys in a fixed order

#include "services/records/models.h"
#include "usb/domain/cable_device.h"

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>

#include <optional>

namespace tavelo::l10n {
class AppLocalizations;
}

namespace tavelo::ring::panels {

// The smallest label column, and the room kept beside the widest word.
constexpr int kMinLabelWidth = 90;
constexpr int kLabelWordGap = 12;
// The status dot of a paired or sharing device, and the colour of "Remove device".
inline constexpr QColor kOnlineGreen{0x10, 0xB9, 0x81};
inline constexpr QColor kRemoveRed{0xEF, 0x44, 0x44};
// How much of a Device ID this computer's panel shows before "...".
constexpr int kShortIdLength = 8;

// The actions of a network device's panel.
struct DeviceActions {
    bool pair = false;
    bool sendFiles = false;
    bool sendText = false;
    bool browse = false;
    bool acceptSwitch = false; // "Accept files without asking"
    bool remove = false;

    bool operator==(const DeviceActions&) const = default;
};

// By the device's own status, never by the shown one: discovered pairs; paired and sharing send, text and browse;
// paired, sharing and offline have the switch and remove; transferring has nothing.
DeviceActions actionsFor(lan::DeviceStatus own);

// Transferring while the ring has a transfer for the device, else its own status.
lan::DeviceStatus shownStatus(lan::DeviceStatus own, bool hasTransfer);

// How the status dot looks for a shown status.
enum class StatusDotLook { busy, online, plain };
StatusDotLook statusDotLookFor(lan::DeviceStatus shown);

// The label column's width: the widest single word of any label (labels split at blanks), laid out in `font`
// scaled by `textScale`, plus kLabelWordGap, rounded up, and never below kMinLabelWidth.
int labelWidthFor(const QStringList& labels, const QFont& font, double textScale = 1.0);

// The first kShortIdLength characters of the id (all of a shorter one), then "...".
QString shortDeviceId(const QString& id);

// {"device_id","fingerprint","device_name","device_type","os"} in that order, compact, with JSON's standard escaping;
// the fingerprint as the record holds it.
QByteArray qrPayload(const lan::DeviceInfo& device);

// The alert above a cable-only phone's USB section.
enum class BannerTone { info, success, warning };
struct CableBanner {
    BannerTone tone = BannerTone::info;
    QString title;
    QString message;

    bool operator==(const CableBanner&) const = default;
};
CableBanner cableBannerFor(usb::CableDeviceState state, const l10n::AppLocalizations& texts);

// The notice after a removal: "Device removed" when it worked, else the holder's error text.
struct RemoveNotice {
    bool success = true;
    QString text;

    bool operator==(const RemoveNotice&) const = default;
};
RemoveNotice removeNoticeFor(const std::optional<QString>& failure, const l10n::AppLocalizations& texts);

} // namespace tavelo::ring::panels
