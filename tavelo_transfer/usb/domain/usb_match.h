#pragma once

// Which USB device on this computer's bus is a given network peer: by the peer's name, else by its operating
// system. A match is made only when exactly one device fits; with several, none is chosen, so that another device's
// details are never shown for this peer.
//
//   const UsbMatch match = matchUsbDevice(peer, probedDevices);
//   if (isPeerCableAttached(match, peer)) ...

#include "usb/domain/usb_device_info.h"

#include "services/records/models.h"

#include <QList>
#include <QString>

#include <optional>

namespace tavelo::usb {

enum class UsbMatchStrength { none, osHint, name };

struct UsbMatch {
    std::optional<UsbDeviceInfo> device;
    int candidates = 0; // how many USB devices fit
    UsbMatchStrength strength = UsbMatchStrength::none;

    static UsbMatch noMatch() { return UsbMatch{}; }
    bool operator==(const UsbMatch&) const = default;
};

// Only phones and tablets are matched; everything else gets the no-match.
UsbMatch matchUsbDevice(const lan::DeviceInfo& peer, const QList<UsbDeviceInfo>& devices);

// Whether a peer counts as cabled: it says it is tethered over USB, or the match found its device.
bool isPeerCableAttached(const UsbMatch& match, const lan::DeviceInfo& peer);

namespace usb_match {

// The lower-case pieces of a name split at everything but a-z and 0-9, those longer than two characters.
QStringList tokens(const QString& name);

// Whether a device's vendor name, else its product name, shares a token with the peer's tokens once the generic
// words ("pro", "ultra", "phone", ...) are left out of both.
bool _namesAgree(const QStringList& peerTokens, const UsbDeviceInfo& device);

} // namespace usb_match

} // namespace tavelo::usb
