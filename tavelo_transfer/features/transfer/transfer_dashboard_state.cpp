/*
 * Builds replacement states and turns an offer into the map that QML reads. copyWith starts from a
 * full copy and lays the given changes over it, leaving the source state untouched.
 */
#include "features/transfer/transfer_dashboard_state.h"

#include "platform/record_changes.h"
#include <QVariantList>

namespace tavelo::transfer {

TransferDashboardState TransferDashboardState::copyWith(const Changes& c) const
{
    TransferDashboardState next = *this;
    applyChange(next.activeTransfers, c.activeTransfers);
    applyChange(next.progressMap, c.progressMap);
    applyChange(next.pendingIncoming, c.pendingIncoming);
    applyChange(next.withdrawnIncoming, c.withdrawnIncoming);
    // Has to follow the changes above, or an offer given in the same call would undo the clearing.
    if (c.clearPending)
        next.pendingIncoming.reset();
    return next;
}

QVariantMap TransferDashboardState::pendingOffer() const
{
    return pendingIncoming ? offerToVariant(*pendingIncoming) : QVariantMap();
}

QVariantMap offerToVariant(const lan::IncomingTransfer& offer)
{
    QVariantList files;
    for (const lan::FileEntry& f : offer.files) {
        // Sizes go out as double, the number type of JavaScript, which is exact up to 2^53 bytes.
        files.append(QVariantMap{{QStringLiteral("relativePath"), f.relativePath},
            {QStringLiteral("fileName"), f.fileName()}, {QStringLiteral("size"), double(f.size)}});
    }
    // The length travels with the pointer, so the name needs no terminating zero.
    const auto type = lan::enumName(offer.deviceType);
    return QVariantMap{{QStringLiteral("transferId"), offer.transferId},
        {QStringLiteral("senderName"), offer.senderName},
        {QStringLiteral("deviceType"), QString::fromLatin1(type.data(), qsizetype(type.size()))},
        {QStringLiteral("totalSize"), double(offer.totalSize)}, {QStringLiteral("files"), files}};
}

} // namespace tavelo::transfer
