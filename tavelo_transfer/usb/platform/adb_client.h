#pragma once

#include "bridge/native_byte_stream.h"
#include "usb/domain/adb_availability.h"

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>

namespace tavelo::usb {

// The result of a shell command or a push.
struct AdbResult {
    int exitCode = -1; // -1: the operation failed before or instead of running
    QString stdout_;
    QString stderr_; // the error text on failure

    static AdbResult failure(const QString& error) { return AdbResult{-1, QString(), error}; }
    bool operator==(const AdbResult&) const = default;
};

struct AdbDeviceRecord {
    QString serial;
    AdbAvailability state = AdbAvailability::unreachable;
    bool operator==(const AdbDeviceRecord&) const = default;
};

// The native ADB operations the client uses, each naming the key folder first. Failures are thrown.
class AdbNative {
public:
    virtual ~AdbNative() = default;
    virtual QCoro::Task<QList<AdbDeviceRecord>> listDevices(QString keyDir) = 0;
    virtual QCoro::Task<AdbResult> shell(QString keyDir, QString serial, QString command) = 0;
    virtual QCoro::Task<QByteArray> readHead(QString keyDir, QString serial, QString path, quint64 maxBytes) = 0;
    // True once the push has completed.
    virtual QCoro::Task<bool> push(QString keyDir, QString serial, QString localPath, QString phonePath) = 0;
};

// The App's client of the Android Debug Bridge: every operation is a call into the native core, which keeps one
// connection per phone for the whole process. No operation fails to its caller (except readFile without the
// native core): a failure becomes the empty poll, exit code -1 with the error text, or an empty byte list.
// Outstanding calls do not need the client to stay alive.
class AdbClient {
public:
    explicit AdbClient(QString keyDirectory = defaultKeyDirectory(), std::shared_ptr<AdbNative> native = nullptr);

    const QString& keyDirectory() const { return _keyDirectory; }

    // One poll grouped by availability; the empty poll on any failure.
    QCoro::Task<AdbDeviceList> devices() const;
    // A fresh poll's answer for one serial.
    QCoro::Task<AdbAvailability> availability(QString serial) const;
    QCoro::Task<AdbResult> shell(QString serial, QString command) const;
    QCoro::Task<QByteArray> readHead(QString serial, QString path, quint64 byteLimit) const;
    // The file's chunks in file order, returned at once; a pull that ends early emits failed() before closed().
    // Throws the not-initialised state error when the native core is not loaded.
    std::unique_ptr<bridge::NativeByteStream> readFile(const QString& serial, const QString& path) const;
    // Exit code 0 once the push has completed; -1 with the native error text on failure.
    QCoro::Task<AdbResult> pushFile(QString serial, QString localPath, QString phonePath) const;
    // Closes every ADB connection of the process; failures are ignored.
    QCoro::Task<void> shutdown() const;

    QString describe() const;

    // Groups one poll: per availability, the serials in native order.
    static AdbDeviceList group(const QList<AdbDeviceRecord>& records);
    // adb_paths::adbKeyDirectory of the process environment, else a folder of the user's own (adb_paths).
    static QString defaultKeyDirectory();

private:
    QString _keyDirectory;
    std::shared_ptr<AdbNative> _native;
};

} // namespace tavelo::usb
