/*
 * Takes a transfer offer from parsed JSON to the point where its bytes may flow.
 * handleTransferOffer validates the message through readOffer, reserves the transfer id and starts
 * the _judge coroutine, which checks folder, names, resume position and disk space. An offer that
 * passes either goes straight to _accept or is parked until acceptTransfer, declineTransfer or
 * withdrawOffersOn removes it. An id moves between _settling and the pending tables, and _idInUse
 * consults both plus the active transfers. Coroutines can outlive the connection and this object,
 * so both are tested again after a suspension.
 */
#include "incoming_offers.h"

#include "services/connections/socket_stream.h"

#include "services/records/decline_reasons.h"
#include "services/records/json_fields.h"
#include "services/security/protocol_security.h"
#include "services/transfers/resume_store.h"
#include "services/transfers/transfer_paths.h"
#include "tavelo_lan_transfers_log.h"

#include <QSslSocket>

namespace tavelo::lan {

namespace {

// Only ASCII 0-9 and a-f count, so a digest written in upper-case hex is malformed here, as is one
// of 63 or 65 characters.
bool isDigest(const QString& text)
{
    if (text.size() != 64)
        return false;
    for (QChar c : text)
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f')))
            return false;
    return true;
}

void writeLine(PeerConnection* connection, const Json& message)
{
    writeMessageLine(connection ? connection->socket() : nullptr, message);
}

} // namespace

IncomingOffers::IncomingOffers(Ports ports, QObject* parent)
    : QObject(parent)
    , _ports(std::move(ports))
{
}

IncomingOffers::~IncomingOffers() = default;

// Works on the message alone, without configuration or disk, and stops at the first problem found.
// The size limit, the id's uniqueness and the resume key's match with the files are left to
// handleTransferOffer and _judge.
IncomingOffers::Judged IncomingOffers::readOffer(const Json& message)
{
    const auto refuse = [](const QString& why) { return Judged{std::nullopt, why}; };
    const auto decline = [](const QString& why) { return Judged{std::nullopt, why, true}; };
    OfferContent offer;
    const Json* id = json::field(message, "transferId");
    if (!id || !id->is_string() || id->get_ref<const std::string&>().empty())
        return refuse(QStringLiteral("no transfer id"));
    offer.transferId = json::text(*id);
    // Zero is a valid total; a missing or negative one is refused.
    const std::optional<qint64> total = json::asInteger(json::field(message, "totalSize"));
    if (!total || *total < 0)
        return refuse(QStringLiteral("no total size"));
    offer.totalSize = *total;
    const Json* files = json::field(message, "files");
    if (!files || !files->is_array())
        return refuse(QStringLiteral("no file list"));

    // The sender object is optional here, and without it id and name stay empty. When it is
    // present its id must be valid, because pairing, pin and device type are all looked up by that
    // id.
    if (const Json* sender = json::field(message, "sender"); sender && sender->is_object()) {
        if (const Json* v = json::field(*sender, "id"); v && v->is_string())
            offer.senderId = json::text(*v);
        if (!isValidDeviceId(offer.senderId))
            return refuse(QStringLiteral("the sender's id is not a device id"));
        if (const Json* v = json::field(*sender, "name"); v && v->is_string())
            offer.senderName = json::text(*v);
        offer.deviceType = json::enumOr(*sender, "deviceType", DeviceType::unknown);
    }

    // Running total of the sizes, checked for overflow at each step. Files of 3 and 5 bytes need a
    // totalSize of 8; any other total is refused after the loop.
    qint64 sum = 0;
    QSet<QString> targets;
    for (const Json& element : *files) {
        // An element that is not an object is skipped and adds nothing to the sum, so the offer
        // still passes if the remaining sizes match the total.
        if (!element.is_object())
            continue;
        FileEntry entry;
        try {
            entry = FileEntry::fromJson(element);
        } catch (const std::exception& e) {
            // One unreadable entry refuses the whole offer; dropping just that entry would shift
            // the byte ranges of the files after it in the stream.
            return refuse(QString::fromUtf8(e.what()));
        }
        // The receiver cuts the stream by these sizes and checks every file: they must be sound.
        if (entry.size < 0 || __builtin_add_overflow(sum, entry.size, &sum))
            return refuse(QStringLiteral("a file size is negative or too large"));
        // A file may come without a digest (it then passes unchecked); one that is given must be well formed.
        if (!entry.sha256.isEmpty() && !isDigest(entry.sha256))
            return refuse(QStringLiteral("a file's SHA-256 is malformed"));
        if (hasControlCharacters(entry.relativePath))
            return decline(QStringLiteral("A file name holds a control character"));
        if (isReservedRelativePath(entry.relativePath))
            return decline(QStringLiteral("A file name is reserved for partial files"));
        // Two entries that land on one file would share its partial file.
        if (const QString target = sanitizeRelativePath(entry.relativePath); !targets.contains(target))
            targets.insert(target);
        else
            return decline(QStringLiteral("Two files have the same name"));
        offer.files.append(entry);
    }
    if (sum != offer.totalSize)
        return refuse(QStringLiteral("the file sizes do not add up to the total size"));
    // A key of another JSON type is treated as absent instead of refusing the offer. Whether it
    // belongs to these files is settled in _judge.
    if (const Json* key = json::field(message, "resumeKey"); key && key->is_string())
        offer.resumeKey = json::text(*key);
    return Judged{std::move(offer), QString()};
}

// Either the general setting or the one for this device is enough to switch auto-accept on, but
// neither replaces pairing. A missing fingerprint on either side means the user is asked.
bool IncomingOffers::shouldAutoAccept(bool autoAcceptPaired, bool perDevice, bool isPaired,
    const std::optional<QString>& pinnedFingerprint, const std::optional<QString>& connectionFingerprint)
{
    if (!(autoAcceptPaired || perDevice) || !isPaired || !pinnedFingerprint || !connectionFingerprint)
        return false;
    return ProtocolSecurity::constantTimeEquals(pinnedFingerprint->toUtf8(), connectionFingerprint->toUtf8());
}

// Covers an id's whole life: being judged or started (_settling), waiting for the user
// (_pendingOffers), and receiving (isActive).
bool IncomingOffers::_idInUse(const QString& transferId) const
{
    return _pendingOffers.contains(transferId) || _settling.contains(transferId) || _ports.isActive(transferId);
}

// Does nothing for a connection that is null or already dropped, so it is not dropped a second
// time.
void IncomingOffers::_close(PeerConnection* connection)
{
    if (connection && !connection->dropped)
        _ports.dropConnection(connection);
}

void IncomingOffers::_decline(PeerConnection* connection, const QString& reason)
{
    writeLine(connection,
        Json{{"type", "transfer_decline"}, {"magic", std::string(kProtocolMagic)}, {"reason", reason.toStdString()}});
    // disconnectFromHost lets Qt send what is still buffered before the socket closes, so the
    // decline line can go out. _close drops the connection at once and suits cases without an
    // answer.
    if (QSslSocket* socket = connection->socket())
        socket->disconnectFromHost();
}

bool IncomingOffers::_declineForFolder(
    PeerConnection* connection, const OfferContent& offer, const QString& downloadDir)
{
    const std::optional<QString> problem = downloadFolderProblem(downloadDir);
    if (!problem)
        return false;
    qCWarning(lcTaveloLanTransfers).noquote()
        << QStringLiteral("[Transfer] offer %1 from %2 declined: %3").arg(offer.transferId, offer.senderName, *problem);
    _decline(connection, kFolderNotWritable);
    // The user gets the specific problem, while the peer was sent only the fixed sentence.
    Q_EMIT receiveRefused(offer.senderName, *problem);
    return true;
}

bool IncomingOffers::_declineForNames(PeerConnection* connection, const OfferContent& offer, const QString& downloadDir)
{
    QStringList paths;
    paths.reserve(offer.files.size());
    for (const FileEntry& f : offer.files)
        paths << f.relativePath;
    const std::optional<QString> tooLong = nameLengthProblem(downloadDir, paths);
    if (!tooLong)
        return false;
    _declineForSystem(connection, offer, kDeclineNameTooLong, *tooLong);
    return true;
}

// With 10 MiB offered and 4 MiB already held, 6 MiB are to come and 7 MiB must be free; exactly 7
// MiB is enough. When the free space cannot be determined the offer is let through.
bool IncomingOffers::_declineForSpace(
    PeerConnection* connection, const OfferContent& offer, const QString& downloadDir, qint64 offset)
{
    const qint64 toCome = std::max<qint64>(0, offer.totalSize - offset);
    const std::optional<qint64> free = freeBytesAt(downloadDir);
    if (!free || *free >= toCome + kFreeSpaceMargin)
        return false;
    _declineForSystem(connection, offer, kDeclineNoFreeSpace,
        QStringLiteral("%1 byte(s) to come, %2 free in %3").arg(toCome).arg(*free).arg(downloadDir));
    return true;
}

// The detail in `why` can contain the local folder path, so it goes to the log only; peer and user
// both receive `reason`.
void IncomingOffers::_declineForSystem(
    PeerConnection* connection, const OfferContent& offer, const QString& reason, const QString& why)
{
    qCWarning(lcTaveloLanTransfers).noquote()
        << QStringLiteral("[Transfer] offer %1 from %2 declined: %3").arg(offer.transferId, offer.senderName, why);
    _decline(connection, reason);
    Q_EMIT receiveRefused(offer.senderName, reason);
}

void IncomingOffers::handleTransferOffer(PeerConnection* connection, const Json& message)
{
    Judged judged = readOffer(message);
    if (!judged.content) {
        qCDebug(lcTaveloLanTransfers).noquote()
            << "[Transfer] offer from" << connection->address() << "refused:" << judged.refusal;
        if (judged.decline)
            _decline(connection, judged.refusal);
        else
            _close(connection);
        return;
    }
    OfferContent& offer = *judged.content;
    // Exactly 10 GiB still passes. Because the sizes add up to the total, this also bounds each
    // single file.
    if (offer.totalSize > kMaxTransferBytes) {
        _decline(connection, QStringLiteral("Transfer too large"));
        return;
    }
    // A transfer id names one transfer: a second offer under it never replaces the first.
    if (_idInUse(offer.transferId)) {
        qCInfo(lcTaveloLanTransfers).noquote()
            << "[Transfer] offer" << offer.transferId << "from" << connection->address()
            << "refused: that transfer id is already in use";
        _close(connection);
        return;
    }
    // Reserved before the coroutine starts: _judge can suspend while resolving the resume offset,
    // and a second offer with this id may arrive meanwhile. Each path through _judge that outlasts
    // this must release the id, directly or through _accept.
    _settling.insert(offer.transferId);
    _judge(connection, std::move(offer));
}

// The parameters are held by value because the caller does not wait for this coroutine, and
// references into its frame would dangle after the first suspension.
QCoro::Task<void> IncomingOffers::_judge(QPointer<PeerConnection> connection, OfferContent offer)
{
    QPointer<IncomingOffers> self(this);
    const QString downloadDir = _ports.config().downloadDir;
    // Files that cannot be written are not offered to the user.
    if (_declineForFolder(connection, offer, downloadDir)) {
        _settling.remove(offer.transferId);
        co_return;
    }
    if (_declineForNames(connection, offer, downloadDir)) {
        _settling.remove(offer.transferId);
        co_return;
    }
    // A key that is not the key of these files counts as absent from here on.
    if (offer.resumeKey && *offer.resumeKey != ResumeStore::keyForFiles(ResumeStore::filesFor(offer.files)))
        offer.resumeKey.reset();
    // Without a valid key the offset stays 0, and the space check then counts the full size. That
    // check has to follow the lookup, since bytes already on disk need no new room.
    qint64 offset = 0;
    if (offer.resumeKey) {
        QCoro::Task<qint64> resolving = ResumeStore(downloadDir).resolveOffset(offer.resumeKey, offer.files);
        offset = co_await std::move(resolving);
    }
    // This object is tested first, because releasing the id touches its members. Only then is the
    // connection examined.
    if (!self)
        co_return;
    if (!connection || connection->dropped) {
        _settling.remove(offer.transferId);
        co_return;
    }
    // The user is not asked for files that do not fit.
    if (_declineForSpace(connection, offer, downloadDir, offset)) {
        _settling.remove(offer.transferId);
        co_return;
    }

    std::optional<QString> pinned;
    try {
        pinned = _ports.pinnedFingerprint(offer.senderId);
    } catch (const std::exception&) {
        pinned.reset(); // an unreadable pin matches nothing
    }
    // The pin is looked up under the id the offer claims, then compared with the certificate of
    // this very connection, so naming a paired device's id is not enough to be accepted
    // automatically.
    const bool automatic
        = shouldAutoAccept(_ports.config().autoAcceptPaired, _ports.acceptsWithoutAsking(offer.senderId),
            _ports.isPaired(offer.senderId), pinned, connection->certFingerprint);
    // The folder is kept with the offer: the offset was worked out for it, and a configuration
    // change while the user decides must not separate the two.
    PendingOffer pending{offer, offset, downloadDir};
    if (automatic) {
        QCoro::Task<void> accepting = _accept(connection, std::move(pending), true);
        co_await std::move(accepting);
        co_return;
    }
    _settling.remove(offer.transferId);
    Q_EMIT incomingTransfer(IncomingTransfer{.transferId = offer.transferId,
        .senderName = offer.senderName,
        .files = offer.files,
        .totalSize = offer.totalSize,
        .deviceType = _shownDeviceType(offer)});
    // Both tables use the transfer id as key and must be filled and emptied together. The
    // connection is held by QPointer, which does not keep it alive, so it may be null by the time
    // the user answers.
    _pendingOfferSockets.insert(offer.transferId, connection);
    _pendingOffers.insert(offer.transferId, std::move(pending));
}

// Falls back in order: the type in the offer, then discovery, then the paired device's record. A
// discovered device of unknown type does not end the search.
DeviceType IncomingOffers::_shownDeviceType(const OfferContent& offer) const
{
    if (offer.deviceType != DeviceType::unknown)
        return offer.deviceType;
    if (const auto device = _ports.discoveredDevice(offer.senderId);
        device && device->deviceType != DeviceType::unknown)
        return device->deviceType;
    return _ports.pairedDeviceType(offer.senderId).value_or(DeviceType::unknown);
}

// Shared by both ways of accepting. For an automatic accept the folder and space checks are
// skipped, as _judge has already made them.
QCoro::Task<void> IncomingOffers::_accept(QPointer<PeerConnection> connection, PendingOffer offer, bool automatic)
{
    QPointer<IncomingOffers> self(this);
    const QString id = offer.content.transferId;
    // The folder may have changed while the offer waited for the user.
    if (!automatic && connection
        && (_declineForFolder(connection, offer.content, offer.downloadDir)
            || _declineForSpace(connection, offer.content, offer.downloadDir, offer.resumeOffset)))
        co_return;
    // Needed after a user's answer, since acceptTransfer has taken the id out of the pending
    // tables; for an automatic accept it is already in the set.
    _settling.insert(id);
    AcceptedOffer accepted{.transferId = id,
        .senderName = offer.content.senderName,
        .senderId = offer.content.senderId,
        .entries = offer.content.files,
        .totalSize = offer.content.totalSize,
        .downloadDir = offer.downloadDir,
        .resumeKey = offer.content.resumeKey,
        .offset = offer.resumeOffset};
    // The receiver is set up before the accept is written, because the sender starts streaming as
    // soon as it reads the accept.
    QCoro::Task<std::optional<qint64>> redirecting = _ports.startReceive(connection, std::move(accepted));
    const std::optional<qint64> position = co_await std::move(redirecting);
    if (!self)
        co_return;
    _settling.remove(id);
    // No position means the receive did not start, so no accept is sent.
    if (!position || !connection || connection->dropped)
        co_return;
    Json accept = automatic ? Json{{"magic", std::string(kProtocolMagic)}, {"type", "transfer_accept"}}
                            : Json{{"type", "transfer_accept"}, {"magic", std::string(kProtocolMagic)}};
    accept["transferId"] = id.toStdString();
    // The position reported by the receiver counts here, not the offset found earlier. 4096 is
    // sent as resumeOffset 4096; 0 is left out, meaning from the start.
    if (*position > 0)
        accept["resumeOffset"] = std::int64_t(*position);
    writeLine(connection, accept);
    // The files' bytes that follow are decrypted on a thread of the connection's own; the event loop only cuts
    // them and hands them to the disk.
    connection->moveToOwnThread();
}

QCoro::Task<void> IncomingOffers::acceptTransfer(QString transferId)
{
    // Both entries are removed before anything else, so a repeated call for the same id finds
    // nothing and a lost connection leaves no stale offer.
    const QPointer<PeerConnection> connection = _pendingOfferSockets.take(transferId);
    std::optional<PendingOffer> offer;
    if (auto it = _pendingOffers.find(transferId); it != _pendingOffers.end()) {
        offer = std::move(*it);
        _pendingOffers.erase(it);
    }
    if (!connection || !offer || connection->dropped)
        co_return;
    QCoro::Task<void> accepting = _accept(connection, std::move(*offer), false);
    co_await std::move(accepting);
}

// The user's refusal names the transfer id and gives no reason, unlike _decline, which sends a
// reason and no id.
QCoro::Task<void> IncomingOffers::declineTransfer(QString transferId)
{
    _pendingOffers.remove(transferId);
    const QPointer<PeerConnection> connection = _pendingOfferSockets.take(transferId);
    if (!connection || connection->dropped)
        co_return;
    writeLine(connection,
        Json{{"type", "transfer_decline"}, {"magic", std::string(kProtocolMagic)},
            {"transferId", transferId.toStdString()}});
    if (QSslSocket* socket = connection->socket())
        socket->disconnectFromHost();
}

QStringList IncomingOffers::offersOnSocket(PeerConnection* connection) const
{
    QStringList ids;
    for (auto it = _pendingOfferSockets.cbegin(); it != _pendingOfferSockets.cend(); ++it)
        if (it.value() == connection)
            ids.append(it.key());
    return ids;
}

void IncomingOffers::withdrawOffersOn(PeerConnection* connection)
{
    // The loop runs over a separate list of ids, so removing table entries is harmless to it. Each
    // signal follows its removal, so isPending is already false for the receiver of the signal.
    // Offers still being judged are not listed; _judge notices the dropped connection itself.
    for (const QString& id : offersOnSocket(connection)) {
        _pendingOfferSockets.remove(id);
        _pendingOffers.remove(id);
        Q_EMIT offerWithdrawn(id);
    }
}

} // namespace tavelo::lan
