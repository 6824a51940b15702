#pragma once

#include "adb_client.h"

#include "bridge/native_records.h"

namespace tavelo::usb {

// The native availability of a phone in the App's terms (offline reads unreachable, busy held by another program).
AdbAvailability availabilityOf(bridge::AdbState state);

// AdbNative over the native call interface.
class BridgeAdbNative : public AdbNative {
public:
    static std::shared_ptr<AdbNative> instance();

    QCoro::Task<QList<AdbDeviceRecord>> listDevices(QString keyDir) override;
    QCoro::Task<AdbResult> shell(QString keyDir, QString serial, QString command) override;
    QCoro::Task<QByteArray> readHead(QString keyDir, QString serial, QString path, quint64 maxBytes) override;
    QCoro::Task<bool> push(QString keyDir, QString serial, QString localPath, QString phonePath) override;
};

} // namespace tavelo::usb
