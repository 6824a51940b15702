#pragma once

#include "services/records/models.h"
#include "services/records/transfer_status.h"

#include <QHash>
#include <QList>
#include <QMetaType>
#include <QVariantMap>

#include <memory>
#include <optional>

namespace tavelo::transfer {

// The live transfers as the screens see them; immutable, replaced whole on every change (TransferNotifier).
// Offers are shared objects so that readers can tell a new offer or a new withdrawal from the one they saw
// before by identity.
struct TransferDashboardState {
    Q_GADGET
    Q_PROPERTY(int activeCount READ activeCount)
    Q_PROPERTY(bool hasPendingIncoming READ hasPendingIncoming)
    Q_PROPERTY(QVariantMap pendingOffer READ pendingOffer)

public:
    // The service's active-transfer table as last read.
    QList<lan::TransferStatus> activeTransfers;
    // The latest progress event of each followed transfer, by transfer id.
    QHash<QString, lan::TransferProgress> progressMap;
    // The offer that waits for the user's answer (the oldest unanswered one), or none.
    std::shared_ptr<const lan::IncomingTransfer> pendingIncoming;
    // The last offer whose sender withdrew it while it waited; stays until a later withdrawal replaces it.
    std::shared_ptr<const lan::IncomingTransfer> withdrawnIncoming;

    struct Changes {
        std::optional<QList<lan::TransferStatus>> activeTransfers;
        std::optional<QHash<QString, lan::TransferProgress>> progressMap;
        std::optional<std::shared_ptr<const lan::IncomingTransfer>> pendingIncoming;
        std::optional<std::shared_ptr<const lan::IncomingTransfer>> withdrawnIncoming;
        bool clearPending = false; // empties pendingIncoming whatever else is given
    };
    // A copy with the given fields replaced.
    TransferDashboardState copyWith(const Changes& changes) const;

    int activeCount() const { return int(activeTransfers.size()); }
    bool hasPendingIncoming() const { return pendingIncoming != nullptr; }
    // The pending offer for QML (see offerToVariant), empty when there is none.
    QVariantMap pendingOffer() const;
};

// An offer for QML: transferId, senderName, deviceType (its wire name), totalSize and files, each with
// relativePath, fileName and size.
QVariantMap offerToVariant(const lan::IncomingTransfer& offer);

} // namespace tavelo::transfer

Q_DECLARE_METATYPE(tavelo::transfer::TransferDashboardState)
