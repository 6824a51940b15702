#pragma once

// What the three detail panels show, each read from the installed Providers and rebuilt whenever one of its sources
// changes (one `changed` signal). The views (DeviceDetailPanel.qml, LocalDevicePanel.qml, CableDetailPanel.qml)
// only lay out these values and forward taps.
//
//   DevicePanelModel { id: model; deviceId: "b1" }     // the ring's device "b1"
//   Button { visible: model.showRemove; onClicked: model.remove() }
//
// The device panel follows the ring state (status, address), the ring's transfers, the USB device list and the
// setting autoAcceptPaired; it reads the service's manual address and per-device auto-accept at every rebuild, and
// rebuilds after its own actions on them. Names, addresses and fingerprints come from peers: views show them as
// plain text.

#include "features/device_ring/ring_transfer.h"
#include "services/records/models.h"
#include "usb/domain/cable_device.h"
#include "usb/domain/usb_match.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

namespace tavelo::usb {
class UsbSectionModel;
class UsbProviders;
} // namespace tavelo::usb

namespace tavelo::ring {
class DeviceRingNotifier;
class RingTransfersHolder;
} // namespace tavelo::ring

namespace tavelo::ring::panels {

// The panel of one network device of the ring.
class DevicePanelModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString deviceId READ deviceId WRITE setDeviceId NOTIFY changed)
    Q_PROPERTY(bool present READ present NOTIFY changed)
    Q_PROPERTY(QVariantMap device READ device NOTIFY changed) // {id, name} for the send-text dialog
    Q_PROPERTY(QString name READ name NOTIFY changed)
    Q_PROPERTY(QString deviceType READ deviceType NOTIFY changed) // wire names: "phone", "android", "paired"
    Q_PROPERTY(QString os READ os NOTIFY changed)
    Q_PROPERTY(QString status READ status NOTIFY changed) // the device's own status
    Q_PROPERTY(QString shownStatus READ shownStatus NOTIFY changed)
    Q_PROPERTY(QString dotLook READ dotLook NOTIFY changed) // "busy", "online" or "plain"
    Q_PROPERTY(QString address READ address NOTIFY changed)
    Q_PROPERTY(QString port READ port NOTIFY changed)
    Q_PROPERTY(QString fingerprint READ fingerprint NOTIFY changed) // grouped; empty when the device has none
    Q_PROPERTY(QString manualAddress READ manualAddress NOTIFY changed) // empty when not added by address
    Q_PROPERTY(bool showPair READ showPair NOTIFY changed)
    Q_PROPERTY(bool showSendFiles READ showSendFiles NOTIFY changed)
    Q_PROPERTY(bool showSendText READ showSendText NOTIFY changed)
    Q_PROPERTY(bool showBrowse READ showBrowse NOTIFY changed)
    Q_PROPERTY(bool showAcceptSwitch READ showAcceptSwitch NOTIFY changed)
    Q_PROPERTY(bool showRemove READ showRemove NOTIFY changed)
    Q_PROPERTY(bool acceptsWithoutAsking READ acceptsWithoutAsking NOTIFY changed)
    Q_PROPERTY(bool autoAcceptAll READ autoAcceptAll NOTIFY changed) // the switch shows on and is locked
    Q_PROPERTY(bool cableAttached READ cableAttached NOTIFY changed)
    Q_PROPERTY(bool showUsb READ showUsb NOTIFY changed)
    Q_PROPERTY(QObject* usbSection READ usbSection CONSTANT)

public:
    explicit DevicePanelModel(QObject* parent = nullptr);
    ~DevicePanelModel() override;

    QString deviceId() const { return _deviceId; }
    void setDeviceId(const QString& id);
    bool present() const { return _device.has_value(); }
    QVariantMap device() const;
    QString name() const { return _device ? _device->name : QString(); }
    QString deviceType() const;
    QString os() const;
    QString status() const;
    QString shownStatus() const;
    QString dotLook() const;
    QString address() const { return _device ? _device->ipAddress : QString(); }
    QString port() const { return _device ? QString::number(_device->port) : QString(); }
    QString fingerprint() const;
    QString manualAddress() const { return _manualAddress.value_or(QString()); }
    bool showPair() const;
    bool showSendFiles() const;
    bool showSendText() const;
    bool showBrowse() const;
    bool showAcceptSwitch() const;
    bool showRemove() const;
    bool acceptsWithoutAsking() const { return _acceptsWithoutAsking; }
    bool autoAcceptAll() const { return _autoAcceptAll; }
    bool cableAttached() const { return _cableAttached; }
    bool showUsb() const { return _cableAttached && _usbMatch.has_value(); }
    QObject* usbSection() const;

    // The ring's selection is cleared.
    Q_INVOKABLE void close();
    Q_INVOKABLE void forgetAddress();
    // Ignored while autoAcceptAll holds.
    Q_INVOKABLE void setAcceptWithoutAsking(bool value);
    // Reads everything again.
    Q_INVOKABLE void rebuild();

Q_SIGNALS:
    void changed();

private:
    void _connectSources();

    QString _deviceId;
    std::optional<lan::DeviceInfo> _device;
    std::optional<RingTransfer> _transfer;
    std::optional<usb::UsbMatch> _usbMatch;
    std::optional<QString> _manualAddress;
    bool _acceptsWithoutAsking = false;
    bool _autoAcceptAll = false;
    bool _cableAttached = false;
    usb::UsbSectionModel* _usbSection; // a child
    RingTransfersHolder* _transfers = nullptr; // a child, when the transfer holder is there
    QPointer<DeviceRingNotifier> _ring;
};

// This computer's panel.
class LocalPanelModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool present READ present NOTIFY changed) // false until the service has built this computer
    Q_PROPERTY(QString name READ name NOTIFY changed)
    Q_PROPERTY(QString os READ os NOTIFY changed)
    Q_PROPERTY(QString address READ address NOTIFY changed)
    Q_PROPERTY(QString port READ port NOTIFY changed)
    Q_PROPERTY(QString fingerprint READ fingerprint NOTIFY changed)
    Q_PROPERTY(QString deviceId READ deviceId NOTIFY changed)
    Q_PROPERTY(QString shortDeviceId READ shortDeviceId NOTIFY changed)
    Q_PROPERTY(QString qrPayload READ qrPayload NOTIFY changed)

public:
    explicit LocalPanelModel(QObject* parent = nullptr);

    bool present() const { return _device.has_value(); }
    QString name() const { return _device ? _device->name : QString(); }
    QString os() const;
    QString address() const { return _device ? _device->ipAddress : QString(); }
    QString port() const { return _device ? QString::number(_device->port) : QString(); }
    QString fingerprint() const;
    QString deviceId() const { return _device ? _device->id : QString(); }
    QString shortDeviceId() const;
    QString qrPayload() const;

    // Saves a new name: trimmed; an empty one is refused (false). Then the setting, the service's announced name and
    // the ring's record of this computer, none of them awaited.
    Q_INVOKABLE bool rename(const QString& text);
    // "<address>:<port>" and the whole id to the clipboard, each with its notice.
    Q_INVOKABLE void copyIp();
    Q_INVOKABLE void copyId();

Q_SIGNALS:
    void changed();

private:
    void _read();

    std::optional<lan::DeviceInfo> _device;
};

// The panel of a phone that only the cable reaches.
class CablePanelModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString cableId READ cableId WRITE setCableId NOTIFY changed)
    Q_PROPERTY(bool present READ present NOTIFY changed)
    Q_PROPERTY(QString displayName READ displayName NOTIFY changed)
    Q_PROPERTY(int bannerTone READ bannerTone NOTIFY changed) // an AppAlertTone
    Q_PROPERTY(QString bannerTitle READ bannerTitle NOTIFY changed)
    Q_PROPERTY(QString bannerMessage READ bannerMessage NOTIFY changed)
    Q_PROPERTY(QObject* usbSection READ usbSection CONSTANT)

public:
    explicit CablePanelModel(QObject* parent = nullptr);

    QString cableId() const { return _cableId; }
    void setCableId(const QString& id);
    bool present() const { return _device.has_value(); }
    QString displayName() const { return _device ? _device->displayName() : QString(); }
    int bannerTone() const;
    QString bannerTitle() const;
    QString bannerMessage() const;
    QObject* usbSection() const;

    // For a phone the page already holds (tests and previews): shown as given.
    void setDevice(const usb::CableDevice& device);

Q_SIGNALS:
    void changed();

private:
    void _read();
    void _show(const std::optional<usb::CableDevice>& device);

    QString _cableId;
    std::optional<usb::CableDevice> _device;
    usb::UsbSectionModel* _usbSection; // a child
};

// The USB side of the installed App (the polls), or null.
usb::UsbProviders* installedUsb();

} // namespace tavelo::ring::panels
