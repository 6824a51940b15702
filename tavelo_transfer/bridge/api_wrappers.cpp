// The public wrappers: each checks that the call interface is initialised (throwing at once when it is not)
// and hands the call to the API implementation.
#include "api_adb.h"
#include "api_net.h"
#include "tavelo_core.h"
#include "tavelo_core_api.h"

namespace tavelo::bridge {

namespace api_net {

QList<LanInterface> lanInterfaces()
{
    return TaveloCore::instance().api().lanInterfaces();
}

} // namespace api_net

namespace api_adb {

QCoro::Task<void> adbDisconnectAll()
{
    return TaveloCore::instance().api().adbDisconnectAll();
}

QCoro::Task<QList<AdbDeviceEntry>> adbListDevices(const QString& keyDir)
{
    return TaveloCore::instance().api().adbListDevices(keyDir);
}

std::unique_ptr<NativeByteStream> adbPullStream(const QString& keyDir, const QString& serial, const QString& path)
{
    return TaveloCore::instance().api().adbPullStream(keyDir, serial, path);
}

QCoro::Task<void> adbPushFile(
    const QString& keyDir, const QString& serial, const QString& localPath, const QString& remotePath)
{
    return TaveloCore::instance().api().adbPushFile(keyDir, serial, localPath, remotePath);
}

QCoro::Task<QByteArray> adbReadHead(const QString& keyDir, const QString& serial, const QString& path, quint64 maxBytes)
{
    return TaveloCore::instance().api().adbReadHead(keyDir, serial, path, maxBytes);
}

QCoro::Task<AdbShellResult> adbShell(const QString& keyDir, const QString& serial, const QString& command)
{
    return TaveloCore::instance().api().adbShell(keyDir, serial, command);
}

} // namespace api_adb

} // namespace tavelo::bridge
