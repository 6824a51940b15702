// Pairing from the test peer:
//   pair <device id>          pairs as the initiator, confirming as soon as the other side accepted; prints the code
//                             ("pair-code <id> <code>" as soon as the request is out, then the answer)
//   accept-pairs              from now on accepts every pair request ("pair-request <id> <code>" is printed first)
//   paired                    the ids of the paired devices
#include "commands.h"

#include "services/pairing/pairing_code.h"

#include <QPointer>
#include <QTimer>

namespace tavelo::testpeer {
namespace {

QCoro::Task<void> confirmLater(lan::NativeTransferService* service, QString deviceId)
{
    auto confirming = service->confirmInitiatorPairing(deviceId);
    co_await std::move(confirming);
}

[[maybe_unused]] const bool pairingCommandsRegistered = [] {
    registerCommand(
        QStringLiteral("pair"), [](lan::NativeTransferService& s, QStringList args) -> QCoro::Task<QString> {
            const QString id = args.value(0);
            auto confirm = QObject::connect(
                &s, &lan::TransferService::initiatorRemoteAccepted, &s, [&s, id](const QString& deviceId) {
                    if (deviceId == id)
                        confirmLater(&s, deviceId);
                });
            // The code as soon as the request is out, for a test that compares it with the other side's screen.
            auto* poll = new QTimer(&s);
            QObject::connect(poll, &QTimer::timeout, poll, [&s, id, poll] {
                if (const auto code = s.pendingPairFingerprint(id)) {
                    printLine(QStringLiteral("pair-code %1 %2").arg(id, *code));
                    poll->stop();
                    poll->deleteLater();
                }
            });
            poll->start(20);
            QPointer<QTimer> polling(poll);
            QString code;
            try {
                auto pairing = s.pairDevice(id);
                code = co_await std::move(pairing);
            } catch (...) {
                QObject::disconnect(confirm);
                if (polling)
                    polling->deleteLater();
                throw;
            }
            QObject::disconnect(confirm);
            if (polling)
                polling->deleteLater();
            co_return code;
        });
    registerCommand(
        QStringLiteral("accept-pairs"), [](lan::NativeTransferService& s, QStringList) -> QCoro::Task<QString> {
            QObject::connect(
                &s, &lan::TransferService::incomingPairRequest, &s, [&s](const lan::IncomingPairRequest& request) {
                    printLine(QStringLiteral("pair-request %1 %2").arg(request.deviceId, request.code));
                    s.acceptPairing(request.deviceId, request.requestId);
                });
            co_return QString();
        });
    registerCommand(QStringLiteral("paired"), [](lan::NativeTransferService& s, QStringList) -> QCoro::Task<QString> {
        auto listing = s.getPairedDevices();
        const QList<lan::PairedDevice> devices = co_await std::move(listing);
        QStringList ids;
        for (const lan::PairedDevice& d : devices)
            ids.append(d.id);
        co_return ids.join(u' ');
    });
    return true;
}();

} // namespace
} // namespace tavelo::testpeer
