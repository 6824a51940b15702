#pragma once

#include "services/link_share/link_share_server.h"
#include "services/transfer_service.h"

#include "services/transfers/transfer_progress_stream.h"

#include <QHash>
#include <QSet>
#include <QStringList>

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>

namespace tavelo::test {

// One call of a transfer operation as FakeTransferService recorded it. A held call waits until the test settles
// it (resolve or fail, in any order among calls); the caller's coroutine then goes on inside that settle call.
class FakeCall {
public:
    FakeCall(QString operation, QStringList args)
        : operation(std::move(operation))
        , args(std::move(args))
    {
    }
    const QString operation;
    const QStringList args;

    bool settled() const { return _settled; }
    void resolve() { settle(std::nullopt); }
    // The caller gets std::runtime_error with this message.
    void fail(const QString& message) { settle(message); }
    // "acceptTransfer t1"
    QString line() const { return (QStringList{operation} + args).join(u' '); }

    // What the fake's operations await: a copyable handle on the call (compilers may copy an awaiter).
    struct Waiter {
        FakeCall* call;
        bool await_ready() const noexcept { return call->_settled; }
        void await_suspend(std::coroutine_handle<> waiter) const noexcept { call->_waiter = waiter; }
        void await_resume() const
        {
            if (call->_error)
                throw std::runtime_error(call->_error->toStdString());
        }
    };
    Waiter wait() { return Waiter{this}; }

private:
    void settle(std::optional<QString> error)
    {
        if (_settled)
            throw std::logic_error("FakeCall settled twice: " + line().toStdString());
        _settled = true;
        _error = std::move(error);
        if (_waiter)
            std::exchange(_waiter, {}).resume();
    }
    bool _settled = false;
    std::optional<QString> _error;
    std::coroutine_handle<> _waiter;
};

// A TransferService that does nothing but record the calls that change its settings, as one line each:
// "setDownloadDir /x", "setAutoAcceptPaired true", "setPairedOnly false", "enableClipboardSync",
// "disableClipboardSync", "updateDeviceName n". Every other operation answers empty at once.
// localDevice() fails until a local device is set; getPairedDevices() answers `pairedDevices` (or throws
// `pairedDevicesError` when set) and counts its calls; removePairedDevice(id) records "removePairedDevice id" and
// drops the device (or throws `removeError` when set). publishDevices() emits the discovered-devices event.
//
// Transfers (and the shared-folder calls, sendText and startLinkShare): getActiveTransfers, acceptTransfer,
// declineTransfer, cancelTransfer and sendFiles, and the history operations (over `history`: getTransferHistory,
// searchTransferHistory, getTransferStats, deleteHistoryRecord, clearTransferHistory; a held one reads `history` when
// settled) are recorded in
// `transferCalls`. Each completes at once (getActiveTransfers with `activeTransfers`, sendFiles with
// `sentTransferId`; with a std::runtime_error when `failures` names the operation), unless `held` names it: then
// it waits until the test settles it.
//   fake.held = {"acceptTransfer"};  ... fake.pendingCall("acceptTransfer")->fail("Transfer not found");
// listRemoteDirectory, downloadRemoteFile and uploadToRemoteDirectory are recorded the same way.
// getTransferProgress hands out a new stream per call; progress(id) emits on the latest one for that id. The
// service's signals are emitted by the test itself: Q_EMIT fake.incomingTransfer(offer).
class FakeTransferService final : public lan::TransferService {
public:
    QList<std::shared_ptr<FakeCall>> transferCalls;
    std::set<QString> held;
    QHash<QString, QString> failures; // operation -> message
    QList<lan::TransferStatus> activeTransfers;
    QList<lan::SharedDirectory> sharedDirectories;
    QString sentTransferId = QStringLiteral("sent-1");
    QHash<QString, std::shared_ptr<lan::TransferProgressStream>> progressStreams; // the latest per id
    // The history the history operations read and change, newest first.
    QList<lan::TransferRecord> history;
    QStringList progressRequests; // ids, in call order
    // Shared folders: listRemoteDirectory answers the entries of its path; downloadRemoteFile and
    // uploadToRemoteDirectory keep their progress callbacks and cancel handles by call (empty when none was given).
    QHash<QString, QList<lan::RemoteDirEntry>> remoteListings;
    QHash<const FakeCall*, lan::ByteProgress> byteProgress;
    QHash<const FakeCall*, std::shared_ptr<lan::CancelHandle>> cancelHandles; // null when none was given

    // The recorded transfer calls as lines ("acceptTransfer t1"), optionally of one operation only.
    QStringList transferCallLines(const QString& operation = {}) const
    {
        QStringList out;
        for (const auto& c : transferCalls)
            if (operation.isEmpty() || c->operation == operation)
                out << c->line();
        return out;
    }
    // The oldest unsettled call of an operation, or null.
    std::shared_ptr<FakeCall> pendingCall(const QString& operation) const
    {
        for (const auto& c : transferCalls)
            if (c->operation == operation && !c->settled())
                return c;
        return nullptr;
    }
    // Emits one event on the latest progress stream handed out for `transferId`; false when none was.
    bool progress(const QString& transferId, const lan::TransferProgress& event)
    {
        const auto stream = progressStreams.value(transferId);
        if (!stream)
            return false;
        Q_EMIT stream->progressed(event);
        if (event.isFinal())
            Q_EMIT stream->ended();
        return true;
    }

    QStringList calls;
    std::optional<lan::DeviceInfo> local;
    QList<lan::PairedDevice> pairedDevices;
    std::optional<QString> pairedDevicesError;
    int pairedDevicesCalls = 0;
    std::optional<QString> removeError;

    void publishDevices() { Q_EMIT discoveredDevicesChanged({}); }

    QCoro::Task<void> initialize(lan::TransferConfig config) override
    {
        _config = std::move(config);
        co_return;
    }
    const lan::DeviceInfo& localDevice() const override
    {
        if (!local)
            throw std::logic_error("Bad state: NativeTransferService.initialize() not called");
        return *local;
    }
    const lan::TransferConfig& config() const override { return _config; }
    lan::IdentityService& identity() const override
    {
        throw std::logic_error("Bad state: NativeTransferService.initialize() not called");
    }
    void updateDeviceName(const QString& name) override { calls << QStringLiteral("updateDeviceName ") + name; }
    void setPairedOnly(bool v) override { calls << QStringLiteral("setPairedOnly ") + flag(v); }
    void setAutoAcceptPaired(bool v) override { calls << QStringLiteral("setAutoAcceptPaired ") + flag(v); }
    void setDownloadDir(const QString& path) override { calls << QStringLiteral("setDownloadDir ") + path; }
    QCoro::Task<void> enableClipboardSync() override
    {
        calls << QStringLiteral("enableClipboardSync");
        if (failures.contains(QStringLiteral("enableClipboardSync")))
            throw std::runtime_error(failures.value(QStringLiteral("enableClipboardSync")).toStdString());
        co_return;
    }
    QCoro::Task<void> disableClipboardSync() override
    {
        calls << QStringLiteral("disableClipboardSync");
        if (failures.contains(QStringLiteral("disableClipboardSync")))
            throw std::runtime_error(failures.value(QStringLiteral("disableClipboardSync")).toStdString());
        co_return;
    }
    QCoro::Task<QList<lan::PairedDevice>> getPairedDevices() override
    {
        ++pairedDevicesCalls;
        if (pairedDevicesError)
            throw std::runtime_error(pairedDevicesError->toStdString());
        QList<lan::PairedDevice> copy = pairedDevices; // co_return moves from what it is given
        co_return copy;
    }

    QCoro::Task<QList<lan::TransferStatus>> getActiveTransfers() override
    {
        const auto call = record(QString::fromLatin1("getActiveTransfers"), {});
        co_await call->wait();
        QList<lan::TransferStatus> copy = activeTransfers;
        co_return copy;
    }
    std::shared_ptr<lan::TransferProgressStream> getTransferProgress(const QString& transferId) override
    {
        progressRequests << transferId;
        auto stream = std::make_shared<lan::TransferProgressStream>();
        progressStreams.insert(transferId, stream);
        return stream;
    }
    QCoro::Task<void> cancelTransfer(const QString& transferId) override
    {
        const auto call = record(QString::fromLatin1("cancelTransfer"), {transferId});
        co_await call->wait();
    }
    QCoro::Task<QList<lan::TransferRecord>> getTransferHistory(int limit, int offset) override
    {
        const auto call
            = record(QString::fromLatin1("getTransferHistory"), {QString::number(limit), QString::number(offset)});
        co_await call->wait();
        QList<lan::TransferRecord> page = history.mid(offset, limit);
        co_return page;
    }
    // Matches the lower-cased query against device names and relative paths, as the engine does.
    QCoro::Task<QList<lan::TransferRecord>> searchTransferHistory(const QString& query) override
    {
        const QString q = query.toLower(); // the caller's text may be gone once a held call resumes
        const auto call = record(QString::fromLatin1("searchTransferHistory"), {query});
        co_await call->wait();
        QList<lan::TransferRecord> found;
        for (const lan::TransferRecord& r : std::as_const(history)) {
            bool hit = r.deviceName.toLower().contains(q);
            for (const lan::FileEntry& f : r.files)
                hit = hit || f.relativePath.toLower().contains(q);
            if (hit)
                found << r;
        }
        co_return found;
    }
    QCoro::Task<lan::TransferStats> getTransferStats() override
    {
        const auto call = record(QString::fromLatin1("getTransferStats"), {});
        co_await call->wait();
        lan::TransferStats stats = lan::TransferStats::aggregate(history);
        co_return stats;
    }
    QCoro::Task<void> deleteHistoryRecord(const QString& id) override
    {
        const auto call = record(QString::fromLatin1("deleteHistoryRecord"), {id});
        const QString gone = id;
        co_await call->wait();
        history.removeIf([&](const lan::TransferRecord& r) { return r.id == gone; });
    }
    QCoro::Task<void> clearTransferHistory() override
    {
        const auto call = record(QString::fromLatin1("clearTransferHistory"), {});
        co_await call->wait();
        history.clear();
    }
    // Discovery: startDiscovery is a recorded transfer call; afterwards `discovering` is true unless
    // `discoveryBinds` is false (no socket bound, as the engine reports it: no failure to the caller).
    // startScan ("startScan 15000") and stopScan are recorded in `calls`; startScan throws when `failures` names it.
    bool discovering = false;
    bool discoveryBinds = true;
    bool isDiscovering() const override { return discovering; }
    QCoro::Task<void> startDiscovery() override
    {
        const auto call = record(QString::fromLatin1("startDiscovery"), {});
        co_await call->wait();
        discovering = discovering || discoveryBinds;
    }
    void startScan(std::chrono::milliseconds duration) override
    {
        calls << QStringLiteral("startScan %1").arg(duration.count());
        if (failures.contains(QStringLiteral("startScan")))
            throw std::runtime_error(failures.value(QStringLiteral("startScan")).toStdString());
    }
    void stopScan() override { calls << QStringLiteral("stopScan"); }
    // findDeviceAt is a recorded transfer call ("findDeviceAt <text>") answering `addressProbes` of the text (an
    // empty probe, as for a name that did not resolve, when it has none).
    QHash<QString, lan::AddressProbe> addressProbes;
    QCoro::Task<lan::AddressProbe> findDeviceAt(QString address) override
    {
        const auto call = record(QString::fromLatin1("findDeviceAt"), {address});
        co_await call->wait();
        lan::AddressProbe probe = addressProbes.value(address);
        co_return probe;
    }
    // Devices added by address (id -> address); forgetManualAddress records "forgetManualAddress <address>" in
    // `calls` and drops every device of that address.
    QHash<QString, QString> manualAddresses;
    std::optional<QString> manualAddressOf(const QString& deviceId) const override
    {
        if (!manualAddresses.contains(deviceId))
            return std::nullopt;
        return manualAddresses.value(deviceId);
    }
    QCoro::Task<void> forgetManualAddress(QString address) override
    {
        calls << QStringLiteral("forgetManualAddress ") + address;
        manualAddresses.removeIf([&](const auto& entry) { return entry.value() == address; });
        co_return;
    }
    QCoro::Task<void> removePairedDevice(QString deviceId) override
    {
        calls << QStringLiteral("removePairedDevice ") + deviceId;
        const auto call = record(QString::fromLatin1("removePairedDevice"), {deviceId});
        co_await call->wait();
        if (removeError)
            throw std::runtime_error(removeError->toStdString());
        pairedDevices.removeIf([&](const lan::PairedDevice& d) { return d.id == deviceId; });
    }
    // Pairing: recorded like the transfer calls ("pairDevice d1", "acceptPairing d1 7" with the request id or
    // "-"). A settled pairDevice answers `pairCode`, or throws `pairError` when set (any exception type).
    QCoro::Task<QString> pairDevice(QString deviceId) override
    {
        const auto call = record(QString::fromLatin1("pairDevice"), {deviceId});
        co_await call->wait();
        if (pairError)
            std::rethrow_exception(pairError);
        QString code = pairCode;
        co_return code;
    }
    std::optional<QString> pendingPairFingerprint(const QString& deviceId) const override
    {
        return pendingFingerprints.contains(deviceId) ? std::optional<QString>(pendingFingerprints.value(deviceId))
                                                      : std::nullopt;
    }
    QCoro::Task<void> confirmInitiatorPairing(QString deviceId) override
    {
        const auto call = record(QString::fromLatin1("confirmInitiatorPairing"), {deviceId});
        co_await call->wait();
    }
    QCoro::Task<void> cancelInitiatorPairing(QString deviceId) override
    {
        const auto call = record(QString::fromLatin1("cancelInitiatorPairing"), {deviceId});
        co_await call->wait();
    }
    QCoro::Task<void> acceptPairing(QString deviceId, std::optional<quint64> requestId) override
    {
        const auto call = record(QString::fromLatin1("acceptPairing"), {deviceId, idText(requestId)});
        co_await call->wait();
    }
    QCoro::Task<void> declinePairing(QString deviceId, std::optional<quint64> requestId) override
    {
        const auto call = record(QString::fromLatin1("declinePairing"), {deviceId, idText(requestId)});
        co_await call->wait();
    }
    QString pairCode = QStringLiteral("ABCD-EF01-2345-6789");
    std::exception_ptr pairError;
    QHash<QString, QString> pendingFingerprints;
    // Shared folders: recorded like the transfer calls, over `sharedDirectories` (a share replaces any of its alias).
    QCoro::Task<QList<lan::SharedDirectory>> getSharedDirectories() override
    {
        const auto call = record(QString::fromLatin1("getSharedDirectories"), {});
        co_await call->wait();
        QList<lan::SharedDirectory> copy = sharedDirectories;
        co_return copy;
    }
    QCoro::Task<void> shareDirectory(QString path, QString alias, bool readOnly) override
    {
        const auto call = record(QString::fromLatin1("shareDirectory"), {path, alias, flag(readOnly)});
        co_await call->wait();
        sharedDirectories.removeIf([&](const lan::SharedDirectory& d) { return d.alias == alias; });
        sharedDirectories.append(lan::SharedDirectory{.path = path, .alias = alias, .readOnly = readOnly});
    }
    QCoro::Task<void> updateSharedDirectory(QString alias, QString newAlias, bool readOnly) override
    {
        const auto call = record(QString::fromLatin1("updateSharedDirectory"), {alias, newAlias, flag(readOnly)});
        co_await call->wait();
        for (auto& d : sharedDirectories)
            if (d.alias == alias) {
                d.alias = newAlias;
                d.readOnly = readOnly;
            }
    }
    QCoro::Task<void> unshareDirectory(QString alias) override
    {
        const auto call = record(QString::fromLatin1("unshareDirectory"), {alias});
        co_await call->wait();
        sharedDirectories.removeIf([&](const lan::SharedDirectory& d) { return d.alias == alias; });
    }
    QCoro::Task<QList<lan::RemoteDirEntry>> listRemoteDirectory(QString deviceId, QString path) override
    {
        const auto call = record(QString::fromLatin1("listRemoteDirectory"), {deviceId, path});
        co_await call->wait();
        QList<lan::RemoteDirEntry> copy = remoteListings.value(path);
        co_return copy;
    }
    QCoro::Task<void> downloadRemoteFile(QString deviceId, QString remotePath, QString localPath,
        lan::ByteProgress onProgress, std::shared_ptr<lan::CancelHandle> cancel) override
    {
        const auto call = record(QString::fromLatin1("downloadRemoteFile"), {deviceId, remotePath, localPath});
        byteProgress.insert(call.get(), std::move(onProgress));
        cancelHandles.insert(call.get(), std::move(cancel));
        co_await call->wait();
    }
    QCoro::Task<void> uploadToRemoteDirectory(QString deviceId, QString remoteFolder, QString localPath,
        lan::ByteProgress onProgress, std::shared_ptr<lan::CancelHandle> cancel) override
    {
        const auto call = record(QString::fromLatin1("uploadToRemoteDirectory"), {deviceId, remoteFolder, localPath});
        byteProgress.insert(call.get(), std::move(onProgress));
        cancelHandles.insert(call.get(), std::move(cancel));
        co_await call->wait();
    }
    QCoro::Task<void> sendText(QString deviceId, QString text) override
    {
        const auto call = record(QString::fromLatin1("sendText"), {deviceId, text});
        co_await call->wait();
    }
    QCoro::Task<std::unique_ptr<lan::LinkShareServer>> startLinkShare(QStringList paths) override
    {
        const auto call = record(QString::fromLatin1("startLinkShare"), paths);
        co_await call->wait();
        co_return std::unique_ptr<lan::LinkShareServer>();
    }
    QCoro::Task<QString> sendFiles(QString deviceId, QStringList paths) override
    {
        const auto call = record(QString::fromLatin1("sendFiles"), QStringList{deviceId} + paths);
        co_await call->wait();
        QString id = sentTransferId;
        co_return id;
    }
    QCoro::Task<void> acceptTransfer(QString transferId) override
    {
        const auto call = record(QString::fromLatin1("acceptTransfer"), {transferId});
        co_await call->wait();
    }
    QCoro::Task<void> declineTransfer(QString transferId) override
    {
        const auto call = record(QString::fromLatin1("declineTransfer"), {transferId});
        co_await call->wait();
    }
    // The per-device auto-accept; setAcceptWithoutAsking records "setAcceptWithoutAsking <id> <value>" in `calls`.
    QSet<QString> acceptingWithoutAsking;
    QCoro::Task<void> setAcceptWithoutAsking(QString deviceId, bool value) override
    {
        calls << QStringLiteral("setAcceptWithoutAsking %1 %2").arg(deviceId, flag(value));
        if (value)
            acceptingWithoutAsking.insert(deviceId);
        else
            acceptingWithoutAsking.remove(deviceId);
        co_return;
    }
    bool acceptsWithoutAsking(const QString& deviceId) const override
    {
        return acceptingWithoutAsking.contains(deviceId);
    }

private:
    // Records a call; settled at once unless its operation is held. The coroutine keeps the call alive.
    std::shared_ptr<FakeCall> record(const QString& operation, QStringList args)
    {
        auto call = std::make_shared<FakeCall>(operation, std::move(args));
        transferCalls << call;
        if (!held.contains(operation)) {
            if (failures.contains(operation))
                call->fail(failures.value(operation));
            else
                call->resolve();
        }
        return call;
    }
    static QString flag(bool v) { return v ? QStringLiteral("true") : QStringLiteral("false"); }
    static QString idText(std::optional<quint64> id) { return id ? QString::number(*id) : QStringLiteral("-"); }
    lan::TransferConfig _config;
};

} // namespace tavelo::test
