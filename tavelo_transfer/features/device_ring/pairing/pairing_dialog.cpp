/*
 * Runs one pairing attempt from the waiting dialog to its closing notice, and turns failures into
 * notices and their texts. run() registers the acceptance callback, starts the poll and opens the
 * dialog before it asks the ring to pair; poll and callback both write to the controller that the
 * dialog shares. The user's button answer goes to the ring on its own path, through answerQuietly,
 * while run() waits for pairDevice to finish. The attempt, the ring or the page can disappear
 * during a wait, so they are checked again afterwards.
 */
#include "pairing_dialog.h"

#include "app_localizations.h"
#include "features/device_ring/device_ring_notifier.h"
#include "services/connections/secure_connector.h"
#include "services/records/errors.h"
#include "services/transfer_service.h"
#include "tavelo_pairing_log.h"

namespace tavelo::pairing {

namespace {

using Kind = PairingNotice::Kind;

// The user's answer to the service; a failure there only means that nothing was pending any more.
QCoro::Task<void> answerQuietly(QPointer<ring::DeviceRingNotifier> ring, QString deviceId, PairingDialogResult result)
{
    // The parameters are taken by value so that they live in the coroutine's frame; the answer can
    // outlast the attempt that started it.
    if (!ring)
        co_return;
    try {
        if (result == PairingDialogResult::confirmed) {
            auto confirming = ring->confirmInitiatorPairing(deviceId);
            co_await std::move(confirming);
        } else {
            auto cancelling = ring->cancelInitiatorPairing(deviceId);
            co_await std::move(cancelling);
        }
    } catch (const std::exception& e) {
        qCDebug(lcTaveloPairing).noquote() << "[Pairing] answer to" << deviceId << "not delivered:" << e.what();
    }
}

} // namespace

void PairingDialogController::setFingerprint(const std::optional<QString>& code)
{
    // Poll and callback may both deliver the same code, which then notifies once. A missing code
    // never erases a known one.
    if (_closed || !code || code == _fingerprint)
        return;
    _fingerprint = code;
    Q_EMIT changed();
}

void PairingDialogController::markRemoteAccepted()
{
    if (_closed || _remoteAccepted)
        return;
    _remoteAccepted = true;
    Q_EMIT changed();
}

QString pairingErrorText(const std::exception_ptr& error)
{
    // The error must not be null, since rethrowing a null exception_ptr is undefined; run() calls
    // this only after a failure. Handlers are tried from top to bottom, so the specific types
    // stand before std::exception.
    try {
        std::rethrow_exception(error);
    } catch (const lan::LanError& e) {
        return e.displayText();
    } catch (const lan::SocketError& e) {
        return e.message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

bool isSocketFailure(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const lan::SocketError&) {
        return true;
    } catch (...) {
        return false;
    }
}

PairingNotice classifyPairingFailure(const QString& errorText, bool socketFailure, const QString& name)
{
    // Tested first, so a text that holds both "cancelled" and "timed out" still ends silently.
    if (errorText.contains(QLatin1String("cancelled")))
        return {};
    if (errorText.contains(QLatin1String("declined")))
        return {.kind = Kind::warning, .key = QStringLiteral("pairingDeclinedError")};
    QString key;
    // The text rules come before the socket test: a socket failure whose text says "timed out"
    // gets pairingTimedOutError, not pairingUnreachableError.
    if (errorText.contains(QLatin1String("timed out")))
        key = QStringLiteral("pairingTimedOutError");
    else if (errorText.contains(QLatin1String("closed the connection")))
        key = QStringLiteral("pairingNotReadyError");
    else if (errorText.contains(QLatin1String("confirmation not delivered")))
        key = QStringLiteral("pairingConfirmNotDeliveredError");
    else if (socketFailure || errorText.contains(QLatin1String("SocketException")))
        key = QStringLiteral("pairingUnreachableError");
    else
        key = QStringLiteral("pairingFailedGenericError");
    // The two-argument arg() fills both places in one pass, so a device name that contains "%2" is
    // left as it is.
    return {.kind = Kind::error,
        .key = key,
        .logLine = QStringLiteral("[Pairing] failed with %1: %2").arg(name, errorText)};
}

PairingNotice pairingSuccessNotice()
{
    return {.kind = Kind::success, .key = QStringLiteral("pairingSuccessSnackbar")};
}

QString pairingNoticeText(const l10n::AppLocalizations& texts, const PairingNotice& notice, const QString& name)
{
    // The keys must match those written by classifyPairingFailure and pairingSuccessNotice letter
    // for letter; an unknown or empty key gives an empty text.
    const QString& k = notice.key;
    if (k == QLatin1String("pairingSuccessSnackbar"))
        return texts.pairingSuccessSnackbar(name);
    if (k == QLatin1String("pairingDeclinedError"))
        return texts.pairingDeclinedError(name);
    if (k == QLatin1String("pairingTimedOutError"))
        return texts.pairingTimedOutError(name);
    if (k == QLatin1String("pairingNotReadyError"))
        return texts.pairingNotReadyError(name);
    if (k == QLatin1String("pairingConfirmNotDeliveredError"))
        return texts.pairingConfirmNotDeliveredError(name);
    if (k == QLatin1String("pairingUnreachableError"))
        return texts.pairingUnreachableError(name);
    if (k == QLatin1String("pairingFailedGenericError"))
        return texts.pairingFailedGenericError(name);
    return {};
}

// The service is held by reference and must outlive the attempt, while the ring is watched through
// a QPointer. The timer is only configured here; run() starts it.
PairingAttempt::PairingAttempt(ring::DeviceRingNotifier& ring, lan::TransferService& service, lan::DeviceInfo device,
    std::unique_ptr<PairingDialogSurface> surface, Options options, QObject* parent)
    : QObject(parent)
    , _ring(&ring)
    , _service(service)
    , _device(std::move(device))
    , _surface(std::move(surface))
{
    _poll.setInterval(options.poll);
    connect(&_poll, &QTimer::timeout, this, &PairingAttempt::_pollCode);
}

PairingAttempt::~PairingAttempt()
{
    // Usually repeats what run() has already done, which is harmless. It matters when the attempt
    // is destroyed during a wait, as the callback would otherwise stay registered.
    _end();
}

void PairingAttempt::_pollCode()
{
    if (!_ring)
        return;
    if (const auto code = _ring->pendingPairFingerprint(_device.id)) {
        _controller->setFingerprint(code);
        _poll.stop();
    }
}

void PairingAttempt::_closeDialog()
{
    if (!_dialogOpen)
        return;
    // Cleared before close(), so a nested call finds the dialog already closed.
    _dialogOpen = false;
    _surface->close();
}

void PairingAttempt::_end()
{
    _poll.stop();
    // The member is emptied before the function runs, so a second or nested _end() cannot
    // unregister twice.
    if (_unregister)
        std::exchange(_unregister, {})();
    _controller->dispose();
}

QCoro::Task<void> PairingAttempt::run()
{
    QPointer<PairingAttempt> self(this);
    const QString id = _device.id;
    const QString name = _device.name;
    QPointer<ring::DeviceRingNotifier> ringRef = _ring;
    // Weak, so that the registered callback does not keep the controller alive.
    std::weak_ptr<PairingDialogController> weakController = _controller;
    _unregister = _ring->registerRemoteAcceptedCallback(id, [ringRef, weakController, id] {
        const auto controller = weakController.lock();
        if (!controller || !ringRef)
            return;
        // The poll may not have seen the code yet.
        controller->setFingerprint(ringRef->pendingPairFingerprint(id));
        // Marked after the code is set, so that the code, if the ring has one, is in place when
        // Confirm is enabled.
        controller->markRemoteAccepted();
    });
    _poll.start();
    // Set before open(): if the surface reported a button at once, setting it afterwards would
    // undo the false written by the callback.
    _dialogOpen = true;
    // The answer is sent even when the attempt is gone, because the ring may still have the
    // pairing pending.
    _surface->open(_controller, [self, ringRef, id](PairingDialogResult result) {
        if (self) {
            self->_dialogOpen = false;
            if (result == PairingDialogResult::cancelled)
                self->_cancelledByUser = true;
        }
        (void)answerQuietly(ringRef, id, result);
    });

    // Whether the device was paired before this attempt: a failure then is not turned into a success.
    std::optional<bool> pairedBefore;
    try {
        auto reading = _service.getPairedDevices();
        const QList<lan::PairedDevice> paired = co_await std::move(reading);
        pairedBefore = std::any_of(paired.cbegin(), paired.cend(), [&](const auto& d) { return d.id == id; });
    } catch (const std::exception&) {
        // Unknown: a later failure is reported as it is.
    }
    if (!self)
        co_return;
    // A cancel after this point does not stop run() directly; it reaches the ring through
    // answerQuietly, and run() goes on when pairDevice ends.
    if (_cancelledByUser || !_ring) {
        // Cancelled before the request left: nothing to ask for.
        _end();
        co_return;
    }

    std::exception_ptr failure;
    try {
        auto pairing = _ring->pairDevice(id);
        co_await std::move(pairing);
    } catch (...) {
        // The exception is kept for later because a catch handler may not contain co_await, and
        // the failure path has to read the paired devices again.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // Done before the next wait, so that neither poll nor callback touches the controller while
    // the result is worked out.
    _poll.stop();
    if (_unregister)
        std::exchange(_unregister, {})();

    if (!failure) {
        if (_surface->mounted()) {
            _closeDialog();
            _surface->notify(pairingSuccessNotice());
        }
        _end();
        co_return;
    }
    if (!_surface->mounted()) {
        _end();
        co_return;
    }
    // Closed before the list is read, so the dialog does not linger during that wait. Does nothing
    // if the user closed it already.
    _closeDialog();
    bool pairedNow = false;
    try {
        auto reading = _service.getPairedDevices();
        const QList<lan::PairedDevice> paired = co_await std::move(reading);
        pairedNow = std::any_of(paired.cbegin(), paired.cend(), [&](const auto& d) { return d.id == id; });
    } catch (const std::exception&) {
        // Reported by its error below.
    }
    if (!self)
        co_return;
    // Asked again because the page may have gone away while the list was being read.
    if (!_surface->mounted()) {
        _end();
        co_return;
    }
    // An unknown pairedBefore is not equal to false, so only a device known to be unpaired at the
    // start can turn a failure into a success. If the confirmation was not delivered but the
    // device is now listed, success is shown; if it was listed before, the error is.
    if (pairedBefore == false && pairedNow) {
        _surface->notify(pairingSuccessNotice());
    } else {
        const PairingNotice notice = classifyPairingFailure(pairingErrorText(failure), isSocketFailure(failure), name);
        if (notice.logLine)
            qCDebug(lcTaveloPairing).noquote() << *notice.logLine;
        if (notice.kind != PairingNotice::Kind::none)
            _surface->notify(notice);
    }
    _end();
}

} // namespace tavelo::pairing
