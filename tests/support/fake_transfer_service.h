#pragma once

#include "services/link_share_server.h"
#include "services/transfer_service.h"

#include <QStringList>

#include <optional>
#include <stdexcept>

namespace tavelo::test {

// A TransferService that does nothing but record the calls that change its settings, as one line each:
// "setDownloadDir /x", "setAutoAcceptPaired true", "setPairedOnly false", "enableClipboardSync",
// "disableClipboardSync", "updateDeviceName n". Every other operation answers empty at once.
// localDevice() fails until a local device is set; getPairedDevices() answers `pairedDevices` (or throws
// `pairedDevicesError` when set) and counts its calls; removePairedDevice(id) records "removePairedDevice id" and
// drops the device (or throws `removeError` when set). publishDevices() emits the discovered-devices event.
class FakeTransferService final : public lan::TransferService {
public:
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
        co_return;
    }
    QCoro::Task<void> disableClipboardSync() override
    {
        calls << QStringLiteral("disableClipboardSync");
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

    QCoro::Task<QList<lan::TransferStatus>> getActiveTransfers() override { co_return {}; }
    std::shared_ptr<lan::TransferProgressStream> getTransferProgress(const QString&) override { return {}; }
    QCoro::Task<void> cancelTransfer(const QString&) override { co_return; }
    QCoro::Task<QList<lan::TransferRecord>> getTransferHistory(int, int) override { co_return {}; }
    QCoro::Task<QList<lan::TransferRecord>> searchTransferHistory(const QString&) override { co_return {}; }
    QCoro::Task<lan::TransferStats> getTransferStats() override { co_return {}; }
    QCoro::Task<void> deleteHistoryRecord(const QString&) override { co_return; }
    QCoro::Task<void> clearTransferHistory() override { co_return; }
    bool isDiscovering() const override { return false; }
    QCoro::Task<void> startDiscovery() override { co_return; }
    void startScan(std::chrono::milliseconds) override { }
    void stopScan() override { }
    QCoro::Task<lan::AddressProbe> findDeviceAt(QString) override { co_return {}; }
    std::optional<QString> manualAddressOf(const QString&) const override { return std::nullopt; }
    QCoro::Task<void> forgetManualAddress(QString) override { co_return; }
    QCoro::Task<void> removePairedDevice(QString deviceId) override
    {
        calls << QStringLiteral("removePairedDevice ") + deviceId;
        if (removeError)
            throw std::runtime_error(removeError->toStdString());
        pairedDevices.removeIf([&](const lan::PairedDevice& d) { return d.id == deviceId; });
        co_return;
    }
    QCoro::Task<QString> pairDevice(QString) override { co_return QString(); }
    std::optional<QString> pendingPairFingerprint(const QString&) const override { return std::nullopt; }
    QCoro::Task<void> confirmInitiatorPairing(QString) override { co_return; }
    QCoro::Task<void> cancelInitiatorPairing(QString) override { co_return; }
    QCoro::Task<void> acceptPairing(QString, std::optional<quint64>) override { co_return; }
    QCoro::Task<void> declinePairing(QString, std::optional<quint64>) override { co_return; }
    QCoro::Task<QList<lan::SharedDirectory>> getSharedDirectories() override { co_return {}; }
    QCoro::Task<void> shareDirectory(QString, QString, bool) override { co_return; }
    QCoro::Task<void> updateSharedDirectory(QString, QString, bool) override { co_return; }
    QCoro::Task<void> unshareDirectory(QString) override { co_return; }
    QCoro::Task<QList<lan::RemoteDirEntry>> listRemoteDirectory(QString, QString) override { co_return {}; }
    QCoro::Task<void> downloadRemoteFile(QString, QString, QString, lan::ByteProgress) override { co_return; }
    QCoro::Task<void> uploadToRemoteDirectory(QString, QString, QString, lan::ByteProgress) override { co_return; }
    QCoro::Task<void> sendText(QString, QString) override { co_return; }
    QCoro::Task<std::unique_ptr<lan::LinkShareServer>> startLinkShare(QStringList) override
    {
        co_return std::unique_ptr<lan::LinkShareServer>();
    }
    QCoro::Task<QString> sendFiles(QString, QStringList) override { co_return QString(); }
    QCoro::Task<void> acceptTransfer(QString) override { co_return; }
    QCoro::Task<void> declineTransfer(QString) override { co_return; }
    QCoro::Task<void> setAcceptWithoutAsking(QString, bool) override { co_return; }
    bool acceptsWithoutAsking(const QString&) const override { return false; }

private:
    static QString flag(bool v) { return v ? QStringLiteral("true") : QStringLiteral("false"); }
    lan::TransferConfig _config;
};

} // namespace tavelo::test
