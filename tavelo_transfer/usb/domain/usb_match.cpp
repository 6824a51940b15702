/*
 * Decides which attached USB device, if any, belongs to a network peer. Names are compared first,
 * by shared distinctive words; only when no device agrees by name are words typical of the peer's
 * operating system looked for. Either stage names a device only if exactly one candidate remains,
 * and otherwise reports just the number of candidates. Peers other than phones and tablets are not
 * matched at all.
 */
#include "usb_match.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <array>

namespace tavelo::usb {

namespace {

// Words in device names that say nothing about which device it is.
constexpr std::array<QLatin1StringView, 15> kGenericWords{
    QLatin1StringView("pro"),
    QLatin1StringView("max"),
    QLatin1StringView("plus"),
    QLatin1StringView("mini"),
    QLatin1StringView("air"),
    QLatin1StringView("ultra"),
    QLatin1StringView("lite"),
    QLatin1StringView("edge"),
    QLatin1StringView("note"),
    QLatin1StringView("usb"),
    QLatin1StringView("device"),
    QLatin1StringView("phone"),
    QLatin1StringView("mobile"),
    QLatin1StringView("camera"),
    QLatin1StringView("virtual"),
};

// Compares with lower-case words, so the input must come from tokens(). The result may be empty,
// as for a peer called "Phone".
QSet<QString> specificTokens(const QStringList& tokens)
{
    QSet<QString> out;
    for (const QString& t : tokens)
        if (std::find(kGenericWords.begin(), kGenericWords.end(), t) == kGenericWords.end())
            out.insert(t);
    return out;
}

// The words that name a peer's operating system in a USB device's names.
QStringList hintWords(lan::DeviceOS os)
{
    // An empty list for the other systems means that no hint exists, which ends the search in
    // matchUsbDevice.
    switch (os) {
    case lan::DeviceOS::macos:
        return {QStringLiteral("apple"), QStringLiteral("mac")};
    case lan::DeviceOS::ios:
        return {QStringLiteral("iphone"), QStringLiteral("apple")};
    case lan::DeviceOS::ipados:
        return {QStringLiteral("ipad"), QStringLiteral("apple")};
    case lan::DeviceOS::android:
        return {QStringLiteral("android")};
    case lan::DeviceOS::huawei:
        return {QStringLiteral("android"), QStringLiteral("huawei")};
    default:
        return {};
    }
}

// Two candidates give no device and a count of 2, rather than a guess at the first; an empty list
// gives a count of 0.
UsbMatch fromCandidates(const QList<UsbDeviceInfo>& candidates, UsbMatchStrength strength)
{
    if (candidates.size() == 1)
        return UsbMatch{candidates.front(), 1, strength};
    return UsbMatch{std::nullopt, int(candidates.size()), UsbMatchStrength::none};
}

} // namespace

namespace usb_match {

QStringList tokens(const QString& name)
{
    // Applied after lower-casing. Characters outside a-z and 0-9 separate words, accented and
    // non-Latin letters included, so a name wholly in another script gives no tokens.
    static const QRegularExpression separators(QStringLiteral("[^a-z0-9]+"));
    QStringList out;
    // Pieces of one or two characters are dropped: "Pixel 8 Pro" gives "pixel" and "pro".
    for (const QString& piece : name.toLower().split(separators, Qt::SkipEmptyParts))
        if (piece.size() > 2)
            out << piece;
    return out;
}

// One shared specific word in either the vendor or the product name is enough. The peer "Pixel 8
// Pro" comes down to "pixel", so a product "Pixel 7" agrees with it too.
bool _namesAgree(const QStringList& peerTokens, const UsbDeviceInfo& device)
{
    const QSet<QString> peer = specificTokens(peerTokens);
    if (peer.isEmpty())
        return false;
    return specificTokens(tokens(device.vendorName)).intersects(peer)
        || specificTokens(tokens(device.productName)).intersects(peer);
}

} // namespace usb_match

UsbMatch matchUsbDevice(const lan::DeviceInfo& peer, const QList<UsbDeviceInfo>& devices)
{
    if (devices.isEmpty())
        return UsbMatch::noMatch();
    if (peer.deviceType != lan::DeviceType::phone && peer.deviceType != lan::DeviceType::tablet)
        return UsbMatch::noMatch();

    const QStringList peerTokens = usb_match::tokens(peer.name);
    QList<UsbDeviceInfo> byName;
    for (const UsbDeviceInfo& device : devices)
        if (usb_match::_namesAgree(peerTokens, device))
            byName << device;
    // A name match ends the search even when it is ambiguous: hints are broader than names and
    // could not settle a tie.
    if (!byName.isEmpty())
        return fromCandidates(byName, UsbMatchStrength::name);

    const QStringList hints = hintWords(peer.os);
    if (hints.isEmpty())
        return UsbMatch::noMatch();
    QList<UsbDeviceInfo> byHint;
    for (const UsbDeviceInfo& device : devices) {
        // Hints are sought as substrings of the joined names, not as whole tokens, so the text is
        // lower-cased to fit the lower-case hint words.
        const QString text = (device.vendorName + QLatin1Char(' ') + device.productName).toLower();
        if (std::any_of(hints.begin(), hints.end(), [&](const QString& w) { return text.contains(w); }))
            byHint << device;
    }
    // An iPhone peer with two devices naming "Apple" ends up here with a count of 2 and no device.
    return fromCandidates(byHint, UsbMatchStrength::osHint);
}

// Tethering counts by itself, so the answer can be true while `match` holds no device.
bool isPeerCableAttached(const UsbMatch& match, const lan::DeviceInfo& peer)
{
    return peer.usbTethered || match.device.has_value();
}

} // namespace tavelo::usb
