/*
 * Holds the panels' decisions as free functions that keep no state of their own between calls, so
 * the models and views can ask them at any time. A status goes through shownStatus before it
 * reaches statusDotLookFor, while actionsFor takes the device's own status directly. The others
 * measure the label column, shorten an id, build the QR payload and choose the texts for banners
 * and removal notices.
 */
#include "panel_rules.h"

#include "app_localizations.h"
#include "usb/ui/usb_l10n.h"

#include <nlohmann/json.hpp>

#include <QFontMetricsF>
#include <QRegularExpression>

#include <cmath>
#include <string>

namespace tavelo::ring::panels {

using lan::DeviceStatus;

// Fields not named in an initializer stay false, so each case lists just what it allows.
// Discovered, for example, yields pair and nothing else.
DeviceActions actionsFor(DeviceStatus own)
{
    switch (own) {
    case DeviceStatus::discovered:
        return {.pair = true};
    case DeviceStatus::paired:
    case DeviceStatus::sharing:
        return {.sendFiles = true, .sendText = true, .browse = true, .acceptSwitch = true, .remove = true};
    // Sending and browsing are withheld here, but the accept switch and removal stay available.
    case DeviceStatus::offline:
        return {.acceptSwitch = true, .remove = true};
    case DeviceStatus::transferring:
        break;
    }
    return {};
}

DeviceStatus shownStatus(DeviceStatus own, bool hasTransfer)
{
    return hasTransfer ? DeviceStatus::transferring : own;
}

StatusDotLook statusDotLookFor(DeviceStatus shown)
{
    switch (shown) {
    case DeviceStatus::transferring:
        return StatusDotLook::busy;
    case DeviceStatus::paired:
    case DeviceStatus::sharing:
        return StatusDotLook::online;
    case DeviceStatus::discovered:
    case DeviceStatus::offline:
        break;
    }
    return StatusDotLook::plain;
}

int labelWidthFor(const QStringList& labels, const QFont& font, double textScale)
{
    QFont scaled(font);
    // A zero or negative scale counts as 1, which keeps the font size usable.
    const double scale = textScale > 0 ? textScale : 1.0;
    // pixelSize() is -1 for a font set in points, so the unit that the font really uses is the one
    // scaled. Pixel sizes are whole numbers: 13 px at 1.5 gives 19.5, rounded to 20, and never
    // less than 1.
    if (font.pixelSize() > 0)
        scaled.setPixelSize(qMax(1, int(std::lround(font.pixelSize() * scale))));
    else
        scaled.setPointSizeF(font.pointSizeF() * scale);
    const QFontMetricsF metrics(scaled);
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    double widest = 0;
    for (const QString& label : labels)
        for (const QString& word : label.split(blanks, Qt::SkipEmptyParts))
            widest = std::max(widest, metrics.horizontalAdvance(word));
    // A widest word of 85.5 gives 97.5 with the gap, so 98. One of 70.2 gives 82.2, rounded up to
    // 83, and the minimum of 90 wins. No labels at all also give 90.
    return std::max(kMinLabelWidth, int(std::ceil(widest + kLabelWordGap)));
}

// "a1b2c3d4e5" becomes "a1b2c3d4...". The dots are added to short ids too, so "abc" becomes
// "abc...".
QString shortDeviceId(const QString& id)
{
    return id.left(kShortIdLength) + QStringLiteral("...");
}

QByteArray qrPayload(const lan::DeviceInfo& device)
{
    const auto name = [](auto value) {
        const std::string_view n = lan::enumName(value);
        return std::string(n);
    };
    // ordered_json writes keys in the order they are inserted, where the plain json type would
    // sort them, so the order of these assignments is the order in the payload.
    nlohmann::ordered_json payload;
    payload["device_id"] = device.id.toStdString();
    payload["fingerprint"] = device.fingerprint.toStdString();
    payload["device_name"] = device.name.toStdString();
    payload["device_type"] = name(device.deviceType);
    payload["os"] = name(device.os);
    // Compact; quotation marks, backslashes and control characters escaped; other characters kept as UTF-8. A
    // name cut inside a character must not end the panel, so broken sequences become U+FFFD.
    const std::string text = payload.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    return QByteArray::fromStdString(text);
}

// Every listed state returns its own banner; the value after the switch is an info banner with
// empty texts.
CableBanner cableBannerFor(usb::CableDeviceState state, const l10n::AppLocalizations& t)
{
    using usb::CableDeviceState;
    switch (state) {
    case CableDeviceState::ready:
        return {BannerTone::success, t.usbReadyTitle(), t.usbReadyDetail()};
    case CableDeviceState::unauthorized:
        return {BannerTone::warning, t.usbUnauthorizedTitle(), t.usbUnauthorizedDetail()};
    case CableDeviceState::checking:
        return {BannerTone::info, t.usbCheckingTitle(), t.usbCheckingDetail()};
    case CableDeviceState::debuggingOff:
        return {BannerTone::info, t.usbDebuggingOffTitle(), t.usbDebuggingOffDetail()};
    case CableDeviceState::noPermissions:
        return {BannerTone::warning, t.usbNoPermissionTitle(), t.usbNoPermissionDetail(usb::kUdevRuleCommand)};
    case CableDeviceState::heldByAnotherProgram:
        return {BannerTone::warning, t.usbHeldByProgramTitle(), t.usbHeldByProgramDetail()};
    case CableDeviceState::lockedByOs:
        return {BannerTone::warning, t.usbChangeUsbModeTitle(), t.usbChangeUsbModeDetail()};
    case CableDeviceState::unreachable:
        return {BannerTone::warning, t.usbUnreachableTitle(), t.usbUnreachableDetail()};
    }
    return {};
}

// An empty optional means success. Any text in it, even an empty one, counts as a failure and is
// passed on unchanged.
RemoveNotice removeNoticeFor(const std::optional<QString>& failure, const l10n::AppLocalizations& texts)
{
    if (failure)
        return {false, *failure};
    return {true, texts.deviceRemovedSnackbar()};
}

} // namespace tavelo::ring::panels
