/*
 * Keeps one state of the live transfers current from service signals, a timer and progress
 * streams. Each change is built with copyWith and passes through _publish, which swaps the state,
 * announces it and recomputes the summary. Offers wait in _queued behind the pending one, and
 * _progress holds one subscription per transfer id. Coroutines that touch members after an await
 * first check a QPointer, since the notifier may be gone by then.
 */
#include "features/transfer/transfer_notifier.h"

#include "services/transfer_service.h"
#include "services/transfers/transfer_progress_stream.h"
#include "tavelo_transfer_state_log.h"

#include <QFileInfo>
#include <QPointer>

namespace tavelo::transfer {

void TransferSummaryModel::setValue(const ActiveTransferSummary& value)
{
    if (value == _value)
        return;
    _value = value;
    // Raised before the signal, so handlers already read the new number.
    ++_revision;
    Q_EMIT changed();
}

QString TransferSummaryModel::direction() const
{
    if (!_value.direction)
        return QString();
    const auto name = lan::enumName(*_value.direction);
    return QString::fromLatin1(name.data(), qsizetype(name.size()));
}

TransferNotifier::TransferNotifier(lan::TransferService& service, Options options, QObject* parent)
    : QObject(parent)
    , _service(service)
    , _options(options)
    , _summary(new TransferSummaryModel(this))
{
    _timer.setInterval(_options.refreshInterval);
    connect(&_timer, &QTimer::timeout, this, [this] { (void)_refreshActive(); });
    // Subscribing waits for the event loop, as a separate step after the holder is made.
    QMetaObject::invokeMethod(this, &TransferNotifier::_init, Qt::QueuedConnection);
}

TransferNotifier::~TransferNotifier()
{
    _timer.stop();
    // QObject's own destructor would cut these connections only after the members are destroyed;
    // cutting them here keeps a late event from reaching _onProgress in between.
    for (const Subscription& s : std::as_const(_progress))
        disconnect(s.connection);
}

void TransferNotifier::_init()
{
    connect(&_service, &lan::TransferService::incomingTransfer, this, &TransferNotifier::_onIncoming);
    connect(&_service, &lan::TransferService::offerWithdrawn, this, &TransferNotifier::offerWithdrawn);
    connect(&_service, &lan::TransferService::receiveRefused, this, &TransferNotifier::receiveRefused);
    connect(&_service, &lan::TransferService::activeTransfersChanged, this, [this] { (void)_refreshActive(); });
    // Nothing is read here: the first read comes with the first tick, a change event or an
    // accepted or cancelled transfer, whichever is sooner.
    _timer.start();
}

void TransferNotifier::_onIncoming(const lan::IncomingTransfer& offer)
{
    const auto sameId
        = [&](const std::shared_ptr<const lan::IncomingTransfer>& o) { return o->transferId == offer.transferId; };
    // An offer announced twice under one id is dropped, whether the first is pending or queued, so
    // the user is not asked again.
    if ((_state.pendingIncoming && sameId(_state.pendingIncoming))
        || std::any_of(_queued.begin(), _queued.end(), sameId))
        return;
    auto shared = std::make_shared<const lan::IncomingTransfer>(offer);
    if (_state.pendingIncoming) {
        // Waits behind the offer the user sees; it is shown once that one is answered or withdrawn.
        _queued.append(std::move(shared));
        return;
    }
    _publish(_state.copyWith({.pendingIncoming = std::move(shared)}));
}

void TransferNotifier::offerWithdrawn(const QString& transferId)
{
    _removeOffer(transferId, true);
}

void TransferNotifier::_removeOffer(const QString& transferId, bool withdrawn)
{
    if (_state.pendingIncoming && _state.pendingIncoming->transferId == transferId) {
        // Clearing and recording the withdrawal share one replacement, so readers never see the
        // offer missing from both fields.
        TransferDashboardState::Changes cleared{.clearPending = true};
        if (withdrawn)
            cleared.withdrawnIncoming = _state.pendingIncoming;
        _publish(_state.copyWith(cleared));
        if (!_queued.isEmpty())
            _publish(_state.copyWith({.pendingIncoming = _queued.takeFirst()}));
        return;
    }
    // A queued offer was never shown, so the pending one stays. The queue is not part of the
    // state, so without a withdrawal there is nothing to publish.
    for (qsizetype i = 0; i < _queued.size(); ++i) {
        if (_queued[i]->transferId != transferId)
            continue;
        auto offer = _queued.takeAt(i);
        if (withdrawn)
            _publish(_state.copyWith({.withdrawnIncoming = std::move(offer)}));
        return;
    }
}

QCoro::Task<void> TransferNotifier::acceptIncoming()
{
    // Holds its own reference: the pending offer may change during the await, and the id must
    // outlive the offer's removal from the state.
    const auto offer = _state.pendingIncoming;
    if (!offer)
        co_return;
    QPointer<TransferNotifier> self(this);
    co_await _service.acceptTransfer(offer->transferId);
    if (!self)
        co_return;
    // A refresh during the await may have subscribed already; inserting again would overwrite the
    // entry and lose the connection needed to disconnect the first.
    if (!_progress.contains(offer->transferId))
        _subscribeProgress(offer->transferId);
    // Removal goes by id, so an offer withdrawn during the await is simply not found and its
    // successor stays pending.
    _removeOffer(offer->transferId, false);
    co_await _refreshActive();
}

QCoro::Task<void> TransferNotifier::declineIncoming()
{
    const auto offer = _state.pendingIncoming;
    if (!offer)
        co_return;
    QPointer<TransferNotifier> self(this);
    co_await _service.declineTransfer(offer->transferId);
    if (!self)
        co_return;
    _removeOffer(offer->transferId, false);
}

QCoro::Task<void> TransferNotifier::cancelTransfer(QString transferId)
{
    QPointer<TransferNotifier> self(this);
    co_await _service.cancelTransfer(transferId);
    if (!self)
        co_return;
    _unsubscribe(transferId);
    co_await _refreshActive();
}

// The record is taken by value because it lives in the coroutine's frame, where a reference could
// dangle after the await. With one of two paths gone, the other is sent, missing holds the first
// and sent is true; with both gone, nothing is sent.
QCoro::Task<TransferNotifier::SendAgainResult> TransferNotifier::sendAgain(lan::TransferRecord record)
{
    SendAgainResult result;
    QStringList present;
    for (const QString& path : record.sourcePaths.value_or(QStringList())) {
        // A link whose target is gone is still there: only a path with nothing at it is missing.
        const QFileInfo info(path);
        if (info.exists() || info.isSymLink())
            present << path;
        else
            result.missing << path;
    }
    if (!present.isEmpty()) {
        co_await _service.sendFiles(record.deviceId, present);
        result.sent = true;
    }
    co_return result;
}

QCoro::Task<void> TransferNotifier::_refreshActive()
{
    QPointer<TransferNotifier> self(this);
    try {
        // Subscribing comes before the comparison, so a transfer whose stream could not be had is
        // tried again at each read, even when the list is unchanged.
        QList<lan::TransferStatus> active = co_await _service.getActiveTransfers();
        if (!self)
            co_return;
        // The check for a subscription and its storing happen together, after the read.
        for (const lan::TransferStatus& t : std::as_const(active))
            if (!_progress.contains(t.transferId))
                _subscribeProgress(t.transferId);
        // The periodic read of an unchanged list changes nothing on screen: no new state, no frame.
        if (active == _state.activeTransfers)
            co_return;
        _publish(_state.copyWith({.activeTransfers = std::move(active)}));
    } catch (const std::exception& e) {
        if (self)
            qCDebug(lcTaveloTransferState).noquote() << "[Transfer] refresh failed:" << e.what();
    }
}

void TransferNotifier::_subscribeProgress(const QString& transferId)
{
    std::shared_ptr<lan::TransferProgressStream> stream;
    try {
        stream = _service.getTransferProgress(transferId);
    } catch (const std::exception& e) {
        qCDebug(lcTaveloTransferState).noquote()
            << "[Transfer] progress of" << transferId << "not followed:" << e.what();
        return;
    }
    if (!stream)
        return;
    // The entry shares ownership of the stream, which keeps it alive while followed, and stores
    // the connection for the later disconnect.
    Subscription s;
    s.stream = stream;
    s.connection = connect(stream.get(), &lan::TransferProgressStream::progressed, this,
        [this, transferId](const lan::TransferProgress& p) { _onProgress(transferId, p); });
    _progress.insert(transferId, std::move(s));
}

void TransferNotifier::_unsubscribe(const QString& transferId)
{
    const auto it = _progress.find(transferId);
    // An id that is not followed is fine here, as when cancelling a transfer that never got a
    // stream.
    if (it == _progress.end())
        return;
    disconnect(it->connection);
    _progress.erase(it);
}

void TransferNotifier::_onProgress(const QString& transferId, const lan::TransferProgress& progress)
{
    auto map = _state.progressMap;
    map.insert(transferId, progress);
    // The final event is published before its entry is removed, so stateChanged handlers get to
    // see the closing figures.
    _publish(_state.copyWith({.progressMap = std::move(map)}));
    if (!progress.isFinal())
        return;
    _unsubscribe(transferId);
    // Read afresh because the map was moved away above, and handlers may have replaced the state
    // meanwhile.
    map = _state.progressMap;
    map.remove(transferId);
    // The table read before the end still lists the transfer with its older figures; counted again until the
    // next read, it would take the summary back to where the transfer once stood.
    auto active = _state.activeTransfers;
    active.removeIf([&](const lan::TransferStatus& t) { return t.transferId == transferId; });
    _publish(_state.copyWith({.activeTransfers = std::move(active), .progressMap = std::move(map)}));
    (void)_refreshActive();
}

void TransferNotifier::_publish(TransferDashboardState next)
{
    // The swap precedes the signal, so handlers find the new state in state() and the old one in
    // the argument. The summary is updated only after that, so a stateChanged handler should not
    // expect it to match the new state yet.
    TransferDashboardState previous = std::exchange(_state, std::move(next));
    Q_EMIT stateChanged(previous);
    const auto before = _summary->value();
    _summary->setValue(ActiveTransferSummary::from(_state.activeTransfers, _state.progressMap));
    if (!(_summary->value() == before))
        Q_EMIT activeTransferSummaryChanged();
}

} // namespace tavelo::transfer
