/*
 * Turns texts and clipboard contents into JSON envelopes, sends each over a fresh connection, and
 * checks and announces those that arrive. Incoming messages are tested for form, pairing and, last
 * of all, freshness, because that test uses up the nonce. The poll and the clipboard handler share
 * the last known clipboard text, which keeps a received text from being pushed out again. Sending
 * is asynchronous, so the object may be gone after a wait and is checked before its members are
 * used.
 */
#include "text_exchange.h"

#include "services/records/json_fields.h"

#include "services/pairing/pairing_code.h"
#include "services/records/errors.h"
#include "services/security/nonce_cache.h"
#include "services/security/paired_device.h"
#include "services/security/protocol_security.h"
#include "tavelo_lan_texts_log.h"

#include <QPointer>

namespace tavelo::lan {

namespace {

const QString kTextMessage = QStringLiteral("text_message");
const QString kClipboardUpdate = QStringLiteral("clipboard_update");

// The limit counts UTF-8 bytes, not QString units: "é" is one unit but two bytes.
qsizetype utf8Size(const QString& text)
{
    return text.toUtf8().size();
}

// Writes one envelope on a fresh connection and closes it; throws when the line could not be handed to the network.
QCoro::Task<void> writeAndClose(std::unique_ptr<PeerConnection> connection, Json envelope)
{
    // The coroutine owns the connection through its parameter, so it stays alive until the write
    // has ended.
    auto writing = pairing::writeLine(connection.get(), std::move(envelope));
    const bool written = co_await std::move(writing);
    QSslSocket* socket = connection->socket();
    if (!written) {
        const QString why = socket ? socket->errorString() : QString();
        throw TransferException(why.isEmpty() ? QStringLiteral("Connection closed") : why);
    }
    if (socket)
        socket->disconnectFromHost();
}

} // namespace

// The clock is kept by reference and must outlive this object.
TextExchange::TextExchange(Ports ports, const Clock& clock, std::shared_ptr<SystemClipboard> clipboard)
    : _ports(std::move(ports))
    , _clock(clock)
    , _clipboard(std::move(clipboard))
{
}

namespace {

// The envelope of a text; "type" first or after "magic" (receivers do not depend on the order, the two senders keep
// their own).
Json envelope(const QString& type, bool typeFirst, const DeviceInfo& local, const QString& text, qint64 nowMs)
{
    Json m = Json::object();
    // With the key already present, the second assignment below only writes the same value again
    // and does not move it in an insertion-ordered object.
    if (typeFirst)
        m["type"] = type.toStdString();
    m["magic"] = std::string(kProtocolMagic);
    m["type"] = type.toStdString();
    m["sender"] = local.toJson();
    m["content"] = text.toStdString();
    m["fromDevice"] = local.name.toStdString();
    m["timestamp"] = nowMs;
    // Receivers remember accepted nonces, so an envelope is built anew for each send and not
    // reused.
    m["nonce"] = ProtocolSecurity::newNonce().toStdString();
    return m;
}

} // namespace

// The choice decides what the receiver does: handleClipboardUpdate() overwrites the clipboard and
// drops the text while sync is off, whereas handleTextMessage() only announces it.
Json TextExchange::textEnvelope(const DeviceInfo& local, const QString& text, const DeviceInfo& peer, qint64 nowMs)
{
    return envelope(peer.textMessages ? kTextMessage : kClipboardUpdate, false, local, text, nowMs);
}

Json TextExchange::clipboardEnvelope(const DeviceInfo& local, const QString& text, qint64 nowMs)
{
    return envelope(kClipboardUpdate, true, local, text, nowMs);
}

// Both arguments are taken by value because they must outlive the caller's strings across the
// waits. Everything that can be refused locally is refused before a connection is opened, and
// failures reach the caller as exceptions.
QCoro::Task<void> TextExchange::sendText(QString deviceId, QString text)
{
    if (text.isEmpty())
        throw ArgumentError(QStringLiteral("Nothing to send"));
    // The limit itself is allowed: 32,768 times "é" makes 65,536 bytes and passes, one more makes
    // 65,538 and throws.
    if (utf8Size(text) > kMaxTextBytes)
        throw ArgumentError(QStringLiteral("Text larger than %1 bytes").arg(kMaxTextBytes));
    _ports.localDevice(); // throws before the engine has started
    requirePaired(_ports.isPaired, deviceId);
    const std::optional<DeviceInfo> peer = _ports.discoveredDevice(deviceId);
    if (!peer)
        throw TransferException(QStringLiteral("Device not found"));

    QPointer<TextExchange> self(this);
    auto connecting = _ports.connector.connectToDevice(deviceId, kSendConnectLimit, false, true);
    std::unique_ptr<PeerConnection> connection = co_await std::move(connecting);
    if (!self)
        throw StateError(QStringLiteral("The transfer service has ended"));
    // The connection may have been made to the device's new address; the envelope was fixed by its record above.
    Json envelope = textEnvelope(_ports.localDevice(), text, *peer, _clock.nowMs());
    co_await writeAndClose(std::move(connection), std::move(envelope));
}

// Call this as the last reason to drop a message: it records the nonce, so a message rejected
// afterwards could not be delivered again unchanged. Without a nonce cache nothing counts as
// fresh.
bool TextExchange::_freshMessage(const Json& message)
{
    NonceCache* nonces = _ports.nonceCache();
    if (!nonces)
        return false;
    const qint64 now = _clock.nowMs();
    // Test first, record second; a nonce recorded before the test would make its own message look
    // repeated.
    if (!ProtocolSecurity::validateNonceTimestamp(message, *nonces, now).ok)
        return false;
    ProtocolSecurity::recordNonce(message, *nonces, now);
    _ports.nonceAccepted();
    return true;
}

// Drops unusable messages silently, with no answer to the sender. A text of exactly kMaxTextBytes
// is still taken.
void TextExchange::handleTextMessage(const Json& message)
{
    const std::optional<QString> content = json::textAt(message, "content");
    const auto sender = message.find("sender");
    if (!content || content->isEmpty() || sender == message.end() || !sender->is_object())
        return;
    const std::optional<QString> senderId = json::textAt(*sender, "id");
    if (!senderId || !_ports.isPaired(*senderId))
        return;
    if (utf8Size(*content) > kMaxTextBytes)
        return;
    if (!_freshMessage(message))
        return;
    // A name in the message wins over the stored one, which is used only when the key is missing.
    // If neither exists the name stays empty.
    QString name;
    const auto nameIt = sender->find("name");
    if (nameIt != sender->end()) {
        if (!nameIt->is_string())
            return;
        name = QString::fromStdString(nameIt->get<std::string>());
    } else if (const std::optional<QString> paired = _ports.pairedName(*senderId)) {
        name = *paired;
    }
    Q_EMIT textMessageReceived(TextMessage{*content, name, _clock.now().toLocalTime(), true});
}

void TextExchange::handleClipboardUpdate(const Json& message)
{
    const std::optional<QString> content = json::textAt(message, "content");
    if (!content || content->isEmpty())
        return;
    const auto fromIt = message.find("fromDevice");
    if (fromIt != message.end() && !fromIt->is_string())
        return;
    const auto sender = message.find("sender");
    if (sender == message.end() || !sender->is_object())
        return;
    const std::optional<QString> senderId = json::textAt(*sender, "id");
    if (!senderId || senderId->isEmpty() || !_ports.isPaired(*senderId))
        return;
    // Tested before freshness, so an update ignored here does not use up its nonce.
    if (!_ports.clipboardSyncEnabled()) {
        qCDebug(lcTaveloLanTexts).noquote()
            << QStringLiteral("[Clipboard] update from %1 ignored: clipboard sync is off on this device")
                   .arg(*senderId);
        return;
    }
    if (!_freshMessage(message))
        return;
    _clipboard->setText(*content);
    // Marks the text as known, so the next poll does not take it for a new local text and push it
    // back to the peers.
    _lastClipboardText = *content;
    const QString from
        = fromIt != message.end() ? QString::fromStdString(fromIt->get<std::string>()) : QStringLiteral("Unknown");
    Q_EMIT clipboardUpdated(ClipboardUpdate{*content, from, _clock.now().toLocalTime()});
}

// Calling this again replaces the timer, so there is one poll at a time. The interval is read
// here; a later setPollInterval() takes effect at the next call.
void TextExchange::enableClipboardSync()
{
    _ports.setClipboardSync(true);
    _pollTimer = std::make_unique<QTimer>();
    connect(_pollTimer.get(), &QTimer::timeout, this, &TextExchange::pollClipboard);
    _pollTimer->start(_pollInterval);
}

// Destroying the timer is also what makes isPolling() false. The last known text stays, so an
// unchanged clipboard is not pushed when sync is turned on again.
void TextExchange::disableClipboardSync()
{
    _ports.setClipboardSync(false);
    _pollTimer.reset();
}

void TextExchange::pollClipboard()
{
    // localDevice() throws before the engine has started, and an exception must not leave a slot
    // called by the timer.
    try {
        const QString text = _clipboard->text();
        if (text.isEmpty() || text == _lastClipboardText)
            return;
        // Set before the push, so later ticks do not send the same text again while it is under
        // way or after it failed.
        _lastClipboardText = text;
        Q_EMIT clipboardUpdated(ClipboardUpdate{text, _ports.localDevice().name, _clock.now().toLocalTime()});
        sendClipboardToPairedDevices(text); // runs on while later ticks continue
    } catch (const std::exception& e) {
        qCDebug(lcTaveloLanTexts).noquote() << "[Clipboard] poll failed:" << e.what();
    }
}

// Serves the devices one after another; a failure is logged and the next device still gets its
// turn.
QCoro::Task<void> TextExchange::sendClipboardToPairedDevices(QString text)
{
    QPointer<TextExchange> self(this);
    // A list of its own, since discovery can change its table during the waits.
    const QList<DeviceInfo> devices = _ports.discoveredDevices();
    for (const DeviceInfo& device : devices) {
        if (!self)
            co_return;
        // The port range is tested before the cast to quint16, which would turn 65536 into 0.
        if (!_ports.isPaired(device.id) || device.ipAddress.isEmpty() || device.port <= 0 || device.port > 65535)
            continue;
        try {
            auto connecting = _ports.connector.connectTo(device.ipAddress, quint16(device.port), kPushConnectLimit,
                {.anonymous = false, .expectedDeviceId = device.id});
            std::unique_ptr<PeerConnection> connection = co_await std::move(connecting);
            if (!self)
                co_return;
            // Built after connecting, so the time stamp does not age by the up to two seconds a
            // connection may take.
            Json envelope = clipboardEnvelope(_ports.localDevice(), text, _clock.nowMs());
            co_await writeAndClose(std::move(connection), std::move(envelope));
        } catch (const std::exception& e) {
            qCDebug(lcTaveloLanTexts).noquote() << "[Clipboard] push to" << device.id << "failed:" << e.what();
        }
    }
}

} // namespace tavelo::lan
