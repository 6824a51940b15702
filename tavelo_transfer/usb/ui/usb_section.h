#pragma once

// The "Connected by USB" block of a device's detail panel: which USB device this computer sees for the device,
// its names, serial number, USB id and link, that transfers still use the network, and a slot for the mount
// controls. The rules live here; UsbSection.qml (module Tavelo.Usb) only draws a UsbSectionModel.
//
//   auto* model = new UsbSectionModel;
//   model->setSection(UsbSection::forCableDevice(phone));       // or UsbSection::forPeer(match, peer)
//   section->setProperty("model", QVariant::fromValue(model));
//
// A match without a device shows one note in place of the rows: "no match" below 2 candidates, else "ambiguous",
// so that with several candidates no device's serial number is ever shown. Device names and serial numbers come
// from the USB device itself and are shown as plain text.

#include "usb/domain/cable_device.h"
#include "usb/domain/usb_match.h"

#include "services/records/models.h"

#include "widgets/row_list_model.h"

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

namespace tavelo::l10n {
class AppLocalizations;
}

namespace tavelo::usb {

// What a panel hands to the section.
struct UsbSection {
    UsbMatch match;
    std::optional<QString> peerAddress; // the network peer's address; none for a cable-only phone
    std::optional<QString> deviceName; // the name handed to the mount controls
    bool showMount = false;
    std::optional<CableDeviceState> cableState; // given only for a cable-only phone

    // A network peer's section: its address and name; mount controls only for an Android peer.
    static UsbSection forPeer(const UsbMatch& match, const lan::DeviceInfo& peer);
    // A phone that only the cable reaches: its USB record as a sure match (none without one), its display name,
    // mount controls and its state.
    static UsbSection forCableDevice(const CableDevice& device);

    bool operator==(const UsbSection&) const = default;
};

// One line of label and value.
struct UsbSectionRow {
    QString key; // the row's text key: usbManufacturer, usbProduct, usbSerialNumber, usbId or usbLink
    QString label;
    QString value;
    bool monospace = false;
};

// Everything the section shows, top to bottom.
struct UsbSectionLayout {
    QString heading;
    QString leadNote; // in place of the rows when the match has no device; empty otherwise
    QList<UsbSectionRow> rows;
    QString closingNote;
    bool showMount = false; // the mount slot: asked for, a matched device, and a USB serial number
    QString mountSerial; // the USB serial number, which serves as the phone's ADB serial
};

UsbSectionLayout layoutUsbSection(const UsbSection& section, const l10n::AppLocalizations& texts);

// The section for QML, in the language of `language` (a language setting such as "de"; English when unsupported).
class UsbSectionModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString language READ language WRITE setLanguage NOTIFY changed)
    Q_PROPERTY(QString heading READ heading NOTIFY changed)
    Q_PROPERTY(QString leadNote READ leadNote NOTIFY changed)
    // Rows {key, label, value, monospace}, keyed by key.
    Q_PROPERTY(QObject* rows READ rowModel CONSTANT)
    Q_PROPERTY(QString closingNote READ closingNote NOTIFY changed)
    Q_PROPERTY(bool showMount READ showMount NOTIFY changed)
    Q_PROPERTY(QString mountSerial READ mountSerial NOTIFY changed)
    Q_PROPERTY(QString deviceName READ deviceName NOTIFY changed)
    Q_PROPERTY(int cableState READ cableState NOTIFY changed)
    Q_PROPERTY(QString fixedFontFamily READ fixedFontFamily CONSTANT)

public:
    explicit UsbSectionModel(QObject* parent = nullptr);
    ~UsbSectionModel() override;

    const UsbSection& section() const { return _section; }
    void setSection(const UsbSection& section);

    QString language() const;
    void setLanguage(const QString& setting);

    QString heading() const { return _layout.heading; }
    QString leadNote() const { return _layout.leadNote; }
    // Each row as {key, label, value, monospace}.
    QVariantList rows() const;
    kit::RowListModel* rowModel() { return &_rows; }
    QString closingNote() const { return _layout.closingNote; }
    bool showMount() const { return _layout.showMount; }
    QString mountSerial() const { return _layout.mountSerial; }
    QString deviceName() const { return _section.deviceName.value_or(QString()); }
    // The CableDeviceState's index, -1 when none was given.
    int cableState() const { return _section.cableState ? int(*_section.cableState) : -1; }
    // The system's fixed-pitch font, for the serial number and the USB id.
    QString fixedFontFamily() const;

Q_SIGNALS:
    void changed();

private:
    void _relayout();

    UsbSection _section;
    std::shared_ptr<const l10n::AppLocalizations> _texts;
    UsbSectionLayout _layout;
    kit::RowListModel _rows{{"key", "label", "value", "monospace"}, "key", this};
};

} // namespace tavelo::usb
