#pragma once

#include "native_byte_stream.h"
#include "native_records.h"
#include "tavelo_core.h"

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace tavelo::bridge {

class FileHasher;

// One method per native operation: encodes the arguments in wire order, calls the entry point of the operation's
// mode and decodes the result. An error envelope throws NativeCallError with its text, a panic envelope
// NativePanic, a reply that does not decode NativeCallError.
class TaveloCoreApiImpl {
public:
    explicit TaveloCoreApiImpl(const TaveloCoreWire& wire);

    const TaveloCoreWire& wire() const { return _wire; }

    // FileHasher (the holder keeps the reference that the open handed over).
    std::unique_ptr<FileHasher> fileHasherOpen(const QString& path);
    QCoro::Task<quint32> fileHasherRead(std::uint64_t handle, quint32 maxBytes);
    QString fileHasherFinish(std::uint64_t handle);

    QCoro::Task<void> adbDisconnectAll();
    QCoro::Task<QList<AdbDeviceEntry>> adbListDevices(QString keyDir);
    // Starts the pull and returns its stream at once.
    std::unique_ptr<NativeByteStream> adbPullStream(const QString& keyDir, const QString& serial, const QString& path);
    QCoro::Task<void> adbPushFile(QString keyDir, QString serial, QString localPath, QString remotePath);
    QCoro::Task<QByteArray> adbReadHead(QString keyDir, QString serial, QString path, quint64 maxBytes);
    QCoro::Task<AdbShellResult> adbShell(QString keyDir, QString serial, QString command);

    QList<LanInterface> lanInterfaces();

    // The success payload of one call; the raw calls the methods above are made of.
    // With a FileHasher `handle`, the call takes one more reference to it, which the native side gives back when the
    // call is over; a call that fails before it reaches the native side takes none.
    std::vector<std::uint8_t> callSync(
        core::FunctionId id, const std::vector<std::uint8_t>& args, std::optional<std::uint64_t> handle = std::nullopt);
    QCoro::Task<std::vector<std::uint8_t>> callAsync(
        core::FunctionId id, std::vector<std::uint8_t> args, std::optional<std::uint64_t> handle = std::nullopt);

private:
    void _dispatchAsync(core::FunctionId id, std::int64_t port, const std::vector<std::uint8_t>& args,
        std::optional<std::uint64_t> handle = std::nullopt);

    TaveloCoreWire _wire;
};

} // namespace tavelo::bridge
