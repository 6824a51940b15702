// Sending and receiving files from the test peer:
//   watch-transfers           from now on prints "offer <id> <file count> <total bytes>" for every offer that asks,
//                             "withdrawn <id>", and "transfer <id> <send|receive> <final state>" when a transfer ends
//   send <device id> <path>...   sends files and folders; the result is the transfer id
//   wait <transfer id> [s]    waits for the end of a transfer (watched or sent here); the result is its final state
//   auto-accept on|off        accepts offers of paired devices without asking
//   accept <transfer id>      accepts / declines an offer that asks
//   decline <transfer id>
//   accept-offers             from now on accepts every offer that asks (its "offer" line is printed first)
//   cancel <transfer id>
//   timeouts <stall ms> <idle ms>   shortens the send stall and receive idle limits
//   history                   one line per history record: "<id> <direction> <state> <savedPath>"
//   add-device <id> <address> <port>   puts a device into the discovered devices (as if it had announced itself)
#include "commands.h"
#include "native_service_internals.h"

#include "services/discovery/discovery.h"
#include "services/transfers/file_receiver.h"
#include "services/transfers/file_sender.h"

#include <qcoro/qcorotimer.h>

#include <QDateTime>
#include <QHash>
#include <QSet>

namespace tavelo::testpeer {
namespace {

struct Watch {
    QHash<QString, QString> ended; // transfer id -> final state
    QSet<QString> followed;
    bool installed = false;
};

Watch& watch()
{
    static Watch w;
    return w;
}

QString stateName(lan::TransferState state)
{
    return QString::fromLatin1(lan::enumName(state).data());
}

// Follows one transfer's progress stream to its final event.
void follow(lan::NativeTransferService& s, const QString& id, lan::TransferDirection direction)
{
    Watch& w = watch();
    if (w.followed.contains(id))
        return;
    w.followed.insert(id);
    auto stream = s.getTransferProgress(id);
    if (stream->isEnded())
        return;
    const QString dir = QString::fromLatin1(lan::enumName(direction).data());
    auto* holder = stream.get();
    QObject::connect(
        holder, &lan::TransferProgressStream::progressed, holder, [stream, id, dir](const lan::TransferProgress& p) {
            if (!p.isFinal())
                return;
            watch().ended.insert(id, stateName(p.state));
            printLine(QStringLiteral("transfer %1 %2 %3").arg(id, dir, stateName(p.state)));
        });
    QObject::connect(holder, &lan::TransferProgressStream::ended, holder, [stream] {});
}

void installWatch(lan::NativeTransferService& s)
{
    Watch& w = watch();
    if (w.installed)
        return;
    w.installed = true;
    QObject::connect(&s, &lan::TransferService::activeTransfersChanged, &s, [&s] {
        for (const lan::TransferStatus& t : s.activeTransfers().activeTransfers())
            follow(s, t.transferId, t.direction);
    });
    QObject::connect(&s, &lan::TransferService::incomingTransfer, &s, [](const lan::IncomingTransfer& offer) {
        printLine(QStringLiteral("offer %1 %2 %3").arg(offer.transferId).arg(offer.files.size()).arg(offer.totalSize));
    });
    QObject::connect(&s, &lan::TransferService::offerWithdrawn, &s,
        [](const QString& id) { printLine(QStringLiteral("withdrawn %1").arg(id)); });
}

QCoro::Task<QString> waitFor(QString id, int seconds)
{
    const qint64 until = QDateTime::currentMSecsSinceEpoch() + qint64(seconds) * 1000;
    while (!watch().ended.contains(id)) {
        if (QDateTime::currentMSecsSinceEpoch() > until)
            throw std::runtime_error("transfer " + id.toStdString() + " did not end in time");
        auto pause = QCoro::sleepFor(std::chrono::milliseconds(20));
        co_await std::move(pause);
    }
    co_return watch().ended.value(id);
}

[[maybe_unused]] const bool transferCommandsRegistered = [] {
    registerCommand(
        QStringLiteral("watch-transfers"), [](lan::NativeTransferService& s, QStringList) -> QCoro::Task<QString> {
            installWatch(s);
            co_return QString();
        });
    registerCommand(
        QStringLiteral("send"), [](lan::NativeTransferService& s, QStringList args) -> QCoro::Task<QString> {
            installWatch(s);
            const QString device = args.value(0);
            auto sending = s.sendFiles(device, args.mid(1));
            const QString id = co_await std::move(sending);
            follow(s, id, lan::TransferDirection::send);
            co_return id;
        });
    registerCommand(QStringLiteral("wait"), [](lan::NativeTransferService&, QStringList args) -> QCoro::Task<QString> {
        auto waiting = waitFor(args.value(0), args.size() > 1 ? args.at(1).toInt() : 120);
        co_return co_await std::move(waiting);
    });
    registerCommand(
        QStringLiteral("auto-accept"), [](lan::NativeTransferService& s, QStringList args) -> QCoro::Task<QString> {
            s.setAutoAcceptPaired(args.value(0) == QLatin1String("on"));
            co_return QString();
        });
    registerCommand(
        QStringLiteral("accept"), [](lan::NativeTransferService& s, QStringList args) -> QCoro::Task<QString> {
            auto accepting = s.acceptTransfer(args.value(0));
            co_await std::move(accepting);
            co_return QString();
        });
    registerCommand(
        QStringLiteral("decline"), [](lan::NativeTransferService& s, QStringList args) -> QCoro::Task<QString> {
            auto declining = s.declineTransfer(args.value(0));
            co_await std::move(declining);
            co_return QString();
        });
    registerCommand(
        QStringLiteral("accept-offers"), [](lan::NativeTransferService& s, QStringList) -> QCoro::Task<QString> {
            installWatch(s);
            QObject::connect(&s, &lan::TransferService::incomingTransfer, &s,
                [&s](const lan::IncomingTransfer& offer) { s.acceptTransfer(offer.transferId); });
            co_return QString();
        });
    registerCommand(
        QStringLiteral("cancel"), [](lan::NativeTransferService& s, QStringList args) -> QCoro::Task<QString> {
            auto cancelling = s.cancelTransfer(args.value(0));
            co_await std::move(cancelling);
            co_return QString();
        });
    registerCommand(
        QStringLiteral("timeouts"), [](lan::NativeTransferService& s, QStringList args) -> QCoro::Task<QString> {
            internalsOf(s).fileSender().setStallTimeout(std::chrono::milliseconds(args.value(0).toLongLong()));
            s.fileReceiver().setIdleTimeout(std::chrono::milliseconds(args.value(1).toLongLong()));
            co_return QString();
        });
    registerCommand(QStringLiteral("history"), [](lan::NativeTransferService& s, QStringList) -> QCoro::Task<QString> {
        auto loading = s.getTransferHistory(500);
        const QList<lan::TransferRecord> records = co_await std::move(loading);
        QStringList lines;
        for (const lan::TransferRecord& r : records)
            lines.append(QStringLiteral("%1 %2 %3 %4")
                             .arg(r.id, QString::fromLatin1(lan::enumName(r.direction).data()), stateName(r.state),
                                 r.savedPath.value_or(QStringLiteral("-"))));
        co_return lines.join(QStringLiteral(" | "));
    });
    registerCommand(
        QStringLiteral("add-device"), [](lan::NativeTransferService& s, QStringList args) -> QCoro::Task<QString> {
            lan::DeviceInfo device;
            device.id = args.value(0);
            device.name = device.id;
            device.ipAddress = args.value(1);
            device.port = args.value(2).toLongLong();
            internalsOf(s).discovery().putDevice(device);
            co_return device.id;
        });
    return true;
}();

} // namespace
} // namespace tavelo::testpeer
