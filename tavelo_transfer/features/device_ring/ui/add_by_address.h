#pragma once

// The add-by-address dialog's state (`AddByAddressModel` of Tavelo.DeviceRing): `busy` while the service looks for
// a device at the typed address, `error` (the text under the field) after a failed look. A found device becomes the
// ring's selection, a success notice names it and `found` tells the dialog to close.
//
//   AddByAddressModel { id: model; onFound: dialog.close() }
//   model.find(field.text)
//
// A text that is neither a dotted IPv4 address nor a host name is refused without a search. The result of a look
// that ends after the model is gone (the dialog closed) is dropped.

#include "services/discovery/address_probe.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace tavelo::lan {
class TransferService;
} // namespace tavelo::lan

namespace tavelo::l10n {
class AppLocalizations;
} // namespace tavelo::l10n

namespace tavelo::ring {

class DeviceRingNotifier;

// The error text of a look that found nothing: the unresolved text, or the no-answer text with, outside this
// computer's subnet, a second line about the other network. "" when the probe found a device.
QString addByAddressError(const QString& typed, const lan::AddressProbe& probe, const l10n::AppLocalizations& texts);

class AddByAddressModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
public:
    // The service and the ring of the installed Providers.
    explicit AddByAddressModel(QObject* parent = nullptr);
    AddByAddressModel(lan::TransferService* service, DeviceRingNotifier* ring, QObject* parent = nullptr);

    bool busy() const { return _busy; }
    QString error() const { return _error; }

    // Checks the text, then looks for a device there (nothing while a look runs).
    Q_INVOKABLE void find(const QString& text);

Q_SIGNALS:
    void changed();
    // A device answered and is now selected; the dialog closes.
    void found(const QString& name, const QString& address);

private:
    QPointer<lan::TransferService> _service;
    QPointer<DeviceRingNotifier> _ring;
    bool _busy = false;
    QString _error;
};

} // namespace tavelo::ring
