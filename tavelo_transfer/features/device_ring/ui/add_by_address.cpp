/*
 * Looks for a device at a typed address and turns the outcome into either a ring selection or an
 * error text. The text is parsed first; a valid one starts a coroutine that waits for the service
 * and then reports back to the model, if it still exists. Views follow the progress through the
 * busy flag and the error, which share one change signal.
 */
#include "add_by_address.h"

#include "app_localizations.h"
#include "features/device_ring/device_ring_notifier.h"
#include "notifications/app_notification.h"
#include "services/discovery/discovery_targets.h"
#include "services/transfer_service.h"
#include "shell/format_utils.h"
#include "shell/providers.h"

namespace tavelo::ring {

QString addByAddressError(const QString& typed, const lan::AddressProbe& probe, const l10n::AppLocalizations& texts)
{
    // Checked first, because the texts further down need the resolved address.
    if (!probe.address)
        return texts.addByAddressUnresolved(typed);
    if (probe.device)
        return {};
    QString text = texts.addByAddressNoAnswer(*probe.address);
    if (!probe.sameSubnet)
        text += u'\n' + texts.addByAddressOtherSubnet(*probe.address, probe.localAddress);
    return text;
}

AddByAddressModel::AddByAddressModel(QObject* parent)
    : QObject(parent)
{
    if (auto* providers = shell::Providers::installed()) {
        _service = providers->service();
        _ring = providers->ring();
    }
}

AddByAddressModel::AddByAddressModel(lan::TransferService* service, DeviceRingNotifier* ring, QObject* parent)
    : QObject(parent)
    , _service(service)
    , _ring(ring)
{
}

void AddByAddressModel::find(const QString& text)
{
    if (_busy)
        return;
    const auto parsed = lan::discovery_targets::parsePeerAddress(text);
    if (!parsed) {
        _error = format::installedTexts().addByAddressInvalid();
        Q_EMIT changed();
        return;
    }
    if (!_service)
        return;
    // Set before the coroutine starts, so a second call during the look returns at the top.
    _busy = true;
    _error.clear();
    Q_EMIT changed();
    (void)[](QPointer<AddByAddressModel> self, QPointer<lan::TransferService> service, QString typed)->QCoro::Task<void>
    {
        // The coroutine gets its data as parameters, which are copied into its frame; captures
        // would vanish with the temporary lambda at the first suspension.
        lan::AddressProbe probe;
        try {
            auto look = service->findDeviceAt(typed);
            probe = co_await std::move(look);
        } catch (const std::exception&) {
            // Reported like an address that did not resolve.
        }
        // The model may have been destroyed during the wait, so nothing of it is touched before
        // this check.
        if (!self)
            co_return;
        const auto& texts = format::installedTexts();
        if (probe.device && probe.address) {
            if (self->_ring)
                self->_ring->selectDevice(*probe.device);
            kit::AppNotification::success(texts.addByAddressFound(probe.device->name, *probe.address));
            Q_EMIT self->found(probe.device->name, *probe.address);
            co_return;
        }
        // Only the failed look clears the flag; after a success it stays set and further calls do
        // nothing. A look that threw arrives here with an empty probe and gets the unresolved
        // text.
        self->_busy = false;
        self->_error = addByAddressError(typed, probe, texts);
        Q_EMIT self->changed();
    }
    (this, _service, *parsed);
}

} // namespace tavelo::ring
