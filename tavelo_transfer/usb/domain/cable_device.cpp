/*
 * Joins what ADB and the USB probe each know about the phones on the cable. mergeCableDevices
 * first enters every serial of the poll, with its USB record where the serial numbers match, then
 * adds USB devices that look like phones and are not entered yet. Both steps key by
 * CableDevice::id(), which is what makes two records one phone. The id also decides equality, hash
 * and list order.
 */
#include "cable_device.h"

#include <QHash>
#include <QHashFunctions>
#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <map>

namespace tavelo::usb {

namespace {

// Vendor ids of phone makers (0 among them: some phones report none).
constexpr std::array<qint64, 20> kPhoneVendorIds{
    0x0000,
    0x0489,
    0x04E8,
    0x0502,
    0x0B05,
    0x0BB4,
    0x0E79,
    0x0FCE,
    0x1004,
    0x109B,
    0x12D1,
    0x17EF,
    0x18D1,
    0x19D2,
    0x22B8,
    0x22D9,
    0x2717,
    0x2A70,
    0x2D95,
    0x2D97,
};

// Words in a phone's names (matched as substrings of the lower-case names).
constexpr std::array<QLatin1StringView, 13> kPhoneWords{
    QLatin1StringView("phone"),
    QLatin1StringView("mobile"),
    QLatin1StringView("galaxy"),
    QLatin1StringView("pixel"),
    QLatin1StringView("nexus"),
    QLatin1StringView("xperia"),
    QLatin1StringView("redmi"),
    QLatin1StringView("poco"),
    QLatin1StringView("oneplus"),
    QLatin1StringView("moto"),
    QLatin1StringView("nord"),
    QLatin1StringView("find"),
    QLatin1StringView("reno"),
};

QString tidy(const QString& name)
{
    static const QRegularExpression whiteSpace(QStringLiteral("\\s+"));
    QString text = name;
    // Underscores go first, so a run such as "_ _" collapses to one blank in the next step.
    text.replace(QLatin1Char('_'), QLatin1Char(' '));
    text.replace(whiteSpace, QStringLiteral(" "));
    return text.trimmed();
}

} // namespace

QString enumName(CableDeviceState state)
{
    switch (state) {
    case CableDeviceState::ready:
        return QStringLiteral("ready");
    case CableDeviceState::unauthorized:
        return QStringLiteral("unauthorized");
    case CableDeviceState::checking:
        return QStringLiteral("checking");
    case CableDeviceState::debuggingOff:
        return QStringLiteral("debuggingOff");
    case CableDeviceState::noPermissions:
        return QStringLiteral("noPermissions");
    case CableDeviceState::heldByAnotherProgram:
        return QStringLiteral("heldByAnotherProgram");
    case CableDeviceState::lockedByOs:
        return QStringLiteral("lockedByOs");
    case CableDeviceState::unreachable:
        return QStringLiteral("unreachable");
    }
    // Reached only by a value outside the enum.
    return QStringLiteral("unreachable");
}

QString CableDevice::id() const
{
    std::optional<QString> chosen = serial;
    if (!chosen && usb)
        chosen = usb->serialNumber;
    // Also covers an ADB serial that is present but empty: the USB serial number is not tried
    // then, and usbId is used directly.
    if ((!chosen || chosen->isEmpty()) && usb)
        chosen = usb->usbId();
    return QStringLiteral("cable:") + chosen.value_or(QString());
}

QString CableDevice::displayName() const
{
    if (usb) {
        // A name made only of blanks or underscores tidies to nothing and falls through to the
        // next choice.
        if (const QString product = tidy(usb->productName); !product.isEmpty())
            return product;
        if (const QString vendor = tidy(usb->vendorName); !vendor.isEmpty())
            return vendor;
    }
    if (serial)
        return *serial;
    return usb ? usb->usbId() : QString();
}

std::size_t qHash(const CableDevice& device, std::size_t seed) noexcept
{
    // Uses the same id and state as operator==; hashing names or the USB record as well would let
    // equal devices hash differently.
    return qHashMulti(seed, device.id(), int(device.state));
}

bool isLikelyAndroidPhone(const UsbDeviceInfo& device)
{
    // The blank keeps a word from forming across the end of one name and the start of the other.
    const QString text = (device.vendorName + QLatin1Char(' ') + device.productName).toLower();
    if (text.contains(QLatin1StringView("android")))
        return true;
    // The vendor id alone is not enough: 0x18D1 with "Pixel 7" passes, while the same id without a
    // phone word in the names does not.
    if (std::find(kPhoneVendorIds.begin(), kPhoneVendorIds.end(), device.vendorId) == kPhoneVendorIds.end())
        return false;
    return std::any_of(kPhoneWords.begin(), kPhoneWords.end(), [&](QLatin1StringView w) { return text.contains(w); });
}

QList<CableDevice> mergeCableDevices(bool hasAdbResult, const AdbDeviceList& poll, const QList<UsbDeviceInfo>& usb)
{
    // Devices without a serial number are left out, so an empty ADB serial cannot match them. Of
    // two with the same number, the later one stays.
    QHash<QString, UsbDeviceInfo> bySerial;
    for (const UsbDeviceInfo& device : usb)
        if (device.serialNumber && !device.serialNumber->isEmpty())
            bySerial.insert(*device.serialNumber, device);

    std::map<QString, CableDevice> byId;
    // Runs from the weakest state to ready, the reverse of AdbDeviceList::availabilityOf. Later
    // lists replace earlier entries, so both agree on a serial in two lists: one in lockedByOs and
    // held ends as heldByAnotherProgram. Reordering the rows changes which state wins.
    const std::array<std::pair<const QStringList*, CableDeviceState>, 6> lists{{
        {&poll.unreachable, CableDeviceState::unreachable},
        {&poll.lockedByOs, CableDeviceState::lockedByOs},
        {&poll.held, CableDeviceState::heldByAnotherProgram},
        {&poll.noPermissions, CableDeviceState::noPermissions},
        {&poll.unauthorized, CableDeviceState::unauthorized},
        {&poll.ready, CableDeviceState::ready},
    }};
    for (const auto& [serials, state] : lists) {
        for (const QString& serial : *serials) {
            CableDevice device{serial, std::nullopt, state};
            if (const auto it = bySerial.constFind(serial); it != bySerial.constEnd())
                device.usb = *it;
            const QString id = device.id();
            const auto existing = byId.find(id);
            if (existing == byId.end())
                byId.emplace(id, device);
            else if (existing->second.state != CableDeviceState::ready)
                existing->second = device;
        }
    }

    // Before the first poll answer, a missing serial says nothing about debugging, hence checking.
    const CableDeviceState unlisted = hasAdbResult ? CableDeviceState::debuggingOff : CableDeviceState::checking;
    for (const UsbDeviceInfo& device : usb) {
        // The test applies to USB devices only; a serial that ADB lists was entered above whatever
        // its names are.
        if (!isLikelyAndroidPhone(device))
            continue;
        CableDevice phone{std::nullopt, device, unlisted};
        // Leaves an existing entry alone, so a phone ADB listed under the same serial keeps its
        // ADB state.
        byId.try_emplace(phone.id(), phone);
    }

    QList<CableDevice> result;
    result.reserve(qsizetype(byId.size()));
    // The map iterates in key order, which sorts the result by id.
    for (const auto& entry : byId)
        result << entry.second;
    return result;
}

} // namespace tavelo::usb
