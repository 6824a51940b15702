#pragma once

#include "services/records/models.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <QTimer>

#include <chrono>
#include <memory>

namespace tavelo::lan {

class PeerConnection;

// A pair request as the screens show it. `requestId` tells two requests of one device apart, so that an
// answer given to a dialog applies to the request whose code that dialog showed.
struct IncomingPairRequest {
    QString deviceId;
    QString name;
    DeviceType deviceType = DeviceType::unknown;
    DeviceOS os = DeviceOS::unknown;
    QString code;
    quint64 requestId = 0;
};

namespace pairing {

inline constexpr int kProtocolVersion = 3;
inline constexpr std::chrono::milliseconds kAnswerTimeout{60'000};
inline constexpr std::chrono::milliseconds kConnectTimeLimit{5'000};

// The raw pairing code of two certificate fingerprints: the first 16 hex characters of the SHA-256 of
// "<smaller>|<larger>-pair". Both sides get the same code whichever one asks.
QString symmetricPairFingerprint(const QString& fingerprintA, const QString& fingerprintB);
// XXXX-XXXX-XXXX-XXXX: hex digits only, upper case, at most four groups of four.
QString formatFingerprint(const QString& raw);

// A pairing message with the keys every one of them starts with: type, magic, sender.
Json message(const QString& type, const DeviceInfo& sender);

// Writes one message line and waits until the TLS layer has handed it to the network; false when the
// connection failed or the flush took longer than `limit`.
QCoro::Task<bool> writeLine(
    PeerConnection* connection, Json message, std::chrono::milliseconds limit = std::chrono::milliseconds(5'000));

// Stops a pairing timer and deletes it once control is back in the event loop (it may be the one firing).
void stopTimer(std::unique_ptr<QTimer>& timer);

// "[Pairing] <text>" at info level.
void log(const QString& text);
void warn(const QString& text);

} // namespace pairing

} // namespace tavelo::lan

Q_DECLARE_METATYPE(tavelo::lan::IncomingPairRequest)
