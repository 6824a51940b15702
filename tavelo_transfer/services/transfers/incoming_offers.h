#pragma once

#include "services/connections/peer_connection.h"
#include "services/records/models.h"
#include "services/transfers/file_receiver.h"

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>

#include <functional>
#include <optional>

namespace tavelo::lan {

// An offer's content once it has passed every check.
struct OfferContent {
    QString transferId;
    QString senderId;
    QString senderName;
    DeviceType deviceType = DeviceType::unknown;
    QList<FileEntry> files;
    qint64 totalSize = 0;
    std::optional<QString> resumeKey;
};

// The receiving side of an offer up to the moment its bytes flow: judges a "transfer_offer", answers it at once
// when auto-accept applies, otherwise announces it and keeps its connection waiting (without a time limit) for the
// user's answer, and turns that answer into "transfer_accept" or "transfer_decline".
class IncomingOffers final : public QObject {
    Q_OBJECT
public:
    // The largest offer accepted: 10 GiB.
    static constexpr qint64 kMaxTransferBytes = 10LL * 1024 * 1024 * 1024;
    // The reason sent to the sender when the download folder cannot take the files (the folder itself is not named
    // to the peer).
    static inline const QString kFolderNotWritable = QStringLiteral("The receiver cannot write to its download folder");
    // Room kept free on the download folder's disk beyond the bytes still to come.
    static constexpr qint64 kFreeSpaceMargin = 1024 * 1024;

    // What the offer reader uses of the rest of the engine.
    struct Ports {
        // The configuration as it is now (download folder, auto-accept of paired devices).
        std::function<TransferConfig()> config;
        std::function<bool(const QString& deviceId)> isPaired;
        // Whether that device's files are accepted without asking.
        std::function<bool(const QString& deviceId)> acceptsWithoutAsking;
        // SHA-256 of the certificate pinned for that device, if any; may throw (an unreadable pin).
        std::function<std::optional<QString>(const QString& deviceId)> pinnedFingerprint;
        // The device's type as discovery or the paired devices know it.
        std::function<std::optional<DeviceInfo>(const QString& deviceId)> discoveredDevice;
        std::function<std::optional<DeviceType>(const QString& deviceId)> pairedDeviceType;
        // Whether a transfer with that id is under way.
        std::function<bool(const QString& transferId)> isActive;
        // Closes a connection at once.
        std::function<void(PeerConnection*)> dropConnection;
        // Hands an accepted offer's connection to the receiver (FileReceiver::redirectToReceive).
        std::function<QCoro::Task<std::optional<qint64>>(QPointer<PeerConnection>, AcceptedOffer)> startReceive;
    };

    explicit IncomingOffers(Ports ports, QObject* parent = nullptr);
    ~IncomingOffers() override;

    // The dispatcher's entry point for "transfer_offer" (magic and sender already checked).
    void handleTransferOffer(PeerConnection* connection, const Json& message);
    // Nothing for an id that is not pending; completes once the accept is written.
    QCoro::Task<void> acceptTransfer(QString transferId);
    QCoro::Task<void> declineTransfer(QString transferId);
    // A connection ended: its pending offers are withdrawn.
    void withdrawOffersOn(PeerConnection* connection);

    bool isPending(const QString& transferId) const { return _pendingOffers.contains(transferId); }
    QStringList offersOnSocket(PeerConnection* connection) const;

    // The offer's content, or the reason it is refused. Every size is >= 0 and the sizes add up to totalSize,
    // every digest is 64 lower-case hex, and no two paths name the same file once sanitised; a path with a
    // control character or one that names the receiver's own partial or resume files is refused.
    // An offer, or why it is refused: a malformed offer is closed without an answer; one that only this system's
    // own checks refuse (names it cannot write, names that land on one file) is declined with the reason.
    struct Judged {
        std::optional<OfferContent> content;
        QString refusal;
        bool decline = false;
    };
    static Judged readOffer(const Json& message);
    // Auto-accept holds only for a paired device whose certificate on this connection is the pinned one.
    static bool shouldAutoAccept(bool autoAcceptPaired, bool perDevice, bool isPaired,
        const std::optional<QString>& pinnedFingerprint, const std::optional<QString>& connectionFingerprint);

Q_SIGNALS:
    void incomingTransfer(const tavelo::lan::IncomingTransfer& offer);
    void offerWithdrawn(const QString& transferId);
    // An offer was declined because its files cannot be written here; `reason` names the download folder.
    void receiveRefused(const QString& senderName, const QString& reason);

private:
    struct PendingOffer {
        OfferContent content;
        qint64 resumeOffset = 0;
        QString downloadDir;
    };
    QCoro::Task<void> _judge(QPointer<PeerConnection> connection, OfferContent offer);
    QCoro::Task<void> _accept(QPointer<PeerConnection> connection, PendingOffer offer, bool automatic);
    bool _idInUse(const QString& transferId) const;
    DeviceType _shownDeviceType(const OfferContent& offer) const;
    void _close(PeerConnection* connection);
    // Answers transfer_decline with the reason, then closes in order.
    void _decline(PeerConnection* connection, const QString& reason);
    // Declines the offer when its download folder cannot take files (told to the user here and to the sender);
    // true when it did.
    bool _declineForFolder(PeerConnection* connection, const OfferContent& offer, const QString& downloadDir);
    // Declines the offer when a name or path of it is too long for the download folder; true when it did.
    bool _declineForNames(PeerConnection* connection, const OfferContent& offer, const QString& downloadDir);
    // Declines the offer when the download folder's disk has less free space than the bytes still to come (from
    // `offset`) and a margin; true when it did.
    bool _declineForSpace(
        PeerConnection* connection, const OfferContent& offer, const QString& downloadDir, qint64 offset);
    // Declines with one of the reasons of decline_reasons.h: logged with `why`, told to the user and the sender.
    void _declineForSystem(
        PeerConnection* connection, const OfferContent& offer, const QString& reason, const QString& why);

    Ports _ports;
    QHash<QString, QPointer<PeerConnection>> _pendingOfferSockets;
    QHash<QString, PendingOffer> _pendingOffers;
    // Ids between the arrival of their offer and the start of their receive (or their refusal).
    QSet<QString> _settling;
};

} // namespace tavelo::lan
