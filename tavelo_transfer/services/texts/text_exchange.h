#pragma once

#include "platform/clock.h"
#include "platform/system_clipboard.h"
#include "services/connections/peer_connector.h"
#include "services/records/models.h"

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace tavelo::lan {

class NonceCache;

// Text messages and clipboard sync between paired devices: sending a text, the receiving handlers of
// "text_message" and "clipboard_update", and the clipboard poll that pushes new local texts to the paired devices
// in reach. Each text travels as one JSON line on a short-lived connection of its own.
class TextExchange : public QObject {
    Q_OBJECT
public:
    // Texts larger than this (in UTF-8) are neither sent nor taken as text messages.
    static constexpr qsizetype kMaxTextBytes = 65'536;
    static constexpr std::chrono::milliseconds kPollInterval{1'000};
    static constexpr std::chrono::milliseconds kSendConnectLimit{5'000};
    static constexpr std::chrono::milliseconds kPushConnectLimit{2'000};

    // What the exchange uses of the rest of the engine.
    struct Ports {
        PeerConnector connector;
        // This device's record; throws StateError before the engine has started.
        std::function<DeviceInfo()> localDevice;
        std::function<bool(const QString& deviceId)> isPaired;
        // The name a paired device was stored under.
        std::function<std::optional<QString>(const QString& deviceId)> pairedName;
        // The devices table of discovery.
        std::function<std::optional<DeviceInfo>(const QString& deviceId)> discoveredDevice;
        std::function<QList<DeviceInfo>()> discoveredDevices;
        // Whether clipboard sync is on in the configuration, and switching it.
        std::function<bool()> clipboardSyncEnabled;
        std::function<void(bool on)> setClipboardSync;
        // The nonces of accepted messages (none before the engine has started), and the call after one was added.
        std::function<NonceCache*()> nonceCache;
        std::function<void()> nonceAccepted;
    };

    TextExchange(Ports ports, const Clock& clock, std::shared_ptr<SystemClipboard> clipboard);

    QCoro::Task<void> sendText(QString deviceId, QString text);
    // The envelope of a text for `peer`: "text_message" when the peer takes text messages, else "clipboard_update".
    static Json textEnvelope(const DeviceInfo& local, const QString& text, const DeviceInfo& peer, qint64 nowMs);
    // The envelope of a clipboard push.
    static Json clipboardEnvelope(const DeviceInfo& local, const QString& text, qint64 nowMs);

    void handleTextMessage(const Json& message);
    void handleClipboardUpdate(const Json& message);

    void enableClipboardSync();
    void disableClipboardSync();
    bool isPolling() const { return _pollTimer != nullptr; }
    void setPollInterval(std::chrono::milliseconds interval) { _pollInterval = interval; }

    void pollClipboard();
    QCoro::Task<void> sendClipboardToPairedDevices(QString text);
    const QString& lastClipboardText() const { return _lastClipboardText; }

Q_SIGNALS:
    void textMessageReceived(const tavelo::lan::TextMessage& message);
    void clipboardUpdated(const tavelo::lan::ClipboardUpdate& update);

private:
    // The time-stamp and nonce test with its bookkeeping; false drops the message.
    bool _freshMessage(const Json& message);

    Ports _ports;
    const Clock& _clock;
    std::shared_ptr<SystemClipboard> _clipboard;
    std::unique_ptr<QTimer> _pollTimer;
    std::chrono::milliseconds _pollInterval = kPollInterval;
    QString _lastClipboardText;
};

} // namespace tavelo::lan
