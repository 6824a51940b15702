/*
 * Quits in a fixed order: receives are interrupted and given time to end, whatever is still in the
 * active table is cancelled one by one, then the nonces are saved and the history is read. Each
 * step relies on the one before, as the closing read must come after the last record was asked
 * for.
 */
#include "services/service_shutdown.h"

#include "services/native_transfer_service.h"
#include "services/security/nonce_cache.h"
#include "services/transfers/active_transfers.h"
#include "services/transfers/file_receiver.h"
#include "tavelo_lan_log.h"

#include <qcoro/qcorosignal.h>

#include <QPointer>

namespace tavelo::lan {

QCoro::Task<void> disposeTransferService(NativeTransferService& service, std::chrono::milliseconds receiveLimit)
{
    if (!service.isInitialized())
        co_return;
    // The service can be destroyed during a wait, so this is tested before it is used again.
    QPointer<NativeTransferService> guard(&service);
    qCInfo(lcTaveloLan) << "[Service] ending the transfers under way";
    FileReceiver& receiver = service.fileReceiver();
    receiver.interruptAll(QStringLiteral("the application quit"));
    // Waiting for a signal that has already been emitted would use up the whole limit.
    if (!receiver.idle())
        co_await qCoro(&receiver, &FileReceiver::becameIdle, receiveLimit);
    if (!guard)
        co_return;
    // A copy, because endTransfer() removes entries from the table during the loop.
    const QList<TransferStatus> left = service.activeTransfers().activeTransfers();
    for (const TransferStatus& transfer : left) {
        co_await service.activeTransfers().endTransfer(transfer.transferId, TransferState::cancelled);
        if (!guard)
            co_return;
    }
    service.nonceCache().persist();
    // The history writes run one after another: a read asked for now ends after every record above.
    try {
        co_await service.getTransferHistory(1);
    } catch (const std::exception& e) {
        qCWarning(lcTaveloLan).noquote() << "[Service] the history could not be read back at quit:" << e.what();
    }
}

} // namespace tavelo::lan
