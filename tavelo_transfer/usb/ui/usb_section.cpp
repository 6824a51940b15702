/*
 * Decides what the USB block of a device panel shows and offers the result to QML. A panel builds
 * a UsbSection from a network peer or a cable phone and passes it to the model. The model runs
 * layoutUsbSection() again on each new section or language, then refreshes its row list and emits
 * changed().
 */
#include "usb_section.h"

#include "app_localizations.h"

#include <QFontDatabase>
#include <QVariantMap>

namespace tavelo::usb {

// The fewest candidates that make a match ambiguous.
constexpr int kAmbiguousCandidates = 2;

UsbSection UsbSection::forPeer(const UsbMatch& match, const lan::DeviceInfo& peer)
{
    return UsbSection{match, peer.ipAddress, peer.name, peer.os == lan::DeviceOS::android, std::nullopt};
}

UsbSection UsbSection::forCableDevice(const CableDevice& device)
{
    // A cable phone with a USB record is its own single candidate, so the layout takes the path
    // with rows. Without a record it gets the "no match" note.
    const UsbMatch match = device.usb ? UsbMatch{device.usb, 1, UsbMatchStrength::name} : UsbMatch::noMatch();
    return UsbSection{match, std::nullopt, device.displayName(), true, device.state};
}

UsbSectionLayout layoutUsbSection(const UsbSection& section, const l10n::AppLocalizations& texts)
{
    UsbSectionLayout layout;
    layout.heading = texts.usbConnectedByUsb();
    const auto& device = section.match.device;
    if (!device) {
        layout.leadNote = section.match.candidates < kAmbiguousCandidates ? texts.usbNoMatch() : texts.usbAmbiguous();
    } else {
        if (!device->vendorName.isEmpty())
            layout.rows.append({QStringLiteral("usbManufacturer"), texts.usbManufacturer(), device->vendorName});
        if (!device->productName.isEmpty())
            layout.rows.append({QStringLiteral("usbProduct"), texts.usbProduct(), device->productName});
        // A missing and an empty serial number are treated alike: the row stays, but says "not
        // reported" in the normal font.
        const bool hasSerial = device->serialNumber && !device->serialNumber->isEmpty();
        layout.rows.append({QStringLiteral("usbSerialNumber"), texts.usbSerialNumber(),
            hasSerial ? *device->serialNumber : texts.usbNotReported(), hasSerial});
        layout.rows.append({QStringLiteral("usbId"), texts.usbId(), device->usbId(), true});
        if (const auto link = device->linkDescription())
            layout.rows.append({QStringLiteral("usbLink"), texts.usbLink(), *link});
        // The serial number is what the mount controls find the phone by, so without one the slot
        // stays hidden even when the section asks for it.
        if (section.showMount && hasSerial) {
            layout.showMount = true;
            layout.mountSerial = *device->serialNumber;
        }
    }
    layout.closingNote
        = section.peerAddress ? texts.usbTransfersUseNetwork(*section.peerAddress) : texts.usbCableOnly();
    return layout;
}

UsbSectionModel::UsbSectionModel(QObject* parent)
    : QObject(parent)
    , _texts(l10n::lookupAppLocalizations(QStringLiteral("en")))
{
    // Fills the layout at once, so the heading and notes have text before the first setSection().
    _relayout();
}

UsbSectionModel::~UsbSectionModel() = default;

void UsbSectionModel::setSection(const UsbSection& section)
{
    _section = section;
    _relayout();
}

QString UsbSectionModel::language() const
{
    return _texts->localeName();
}

void UsbSectionModel::setLanguage(const QString& setting)
{
    const QString language = l10n::resolveLanguageSetting(setting);
    // The comparison uses the resolved language, so two settings that resolve to the same locale
    // cause no new layout and no signal.
    if (language == _texts->localeName())
        return;
    _texts = l10n::lookupAppLocalizations(language);
    _relayout();
}

QVariantList UsbSectionModel::rows() const
{
    QVariantList out;
    for (const UsbSectionRow& row : _layout.rows)
        out << QVariantMap{{QStringLiteral("key"), row.key}, {QStringLiteral("label"), row.label},
            {QStringLiteral("value"), row.value}, {QStringLiteral("monospace"), row.monospace}};
    return out;
}

QString UsbSectionModel::fixedFontFamily() const
{
    return QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
}

// The order matters: rows() reads _layout, so the layout comes first, and the row list is filled
// before changed() makes QML read the other properties.
void UsbSectionModel::_relayout()
{
    _layout = layoutUsbSection(_section, *_texts);
    QList<QVariantMap> rows;
    for (const QVariant& row : this->rows())
        rows << row.toMap();
    _rows.setRows(rows);
    Q_EMIT changed();
}

} // namespace tavelo::usb
