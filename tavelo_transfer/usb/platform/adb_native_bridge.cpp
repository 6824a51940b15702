/*
 * Forwards ADB calls to the native api_adb functions and turns their answers into the App's own
 * record types. The key folder is passed in with each call and the class has no fields, so one
 * shared instance serves all phones.
 */
#include "adb_native_bridge.h"

#include "bridge/api_adb.h"

namespace tavelo::usb {

AdbAvailability availabilityOf(bridge::AdbState state)
{
    switch (state) {
    case bridge::AdbState::ready:
        return AdbAvailability::ready;
    case bridge::AdbState::unauthorized:
        return AdbAvailability::deviceUnauthorized;
    case bridge::AdbState::noPermission:
        return AdbAvailability::noPermissions;
    case bridge::AdbState::busy:
        return AdbAvailability::heldByAnotherProgram;
    case bridge::AdbState::lockedByOs:
        return AdbAvailability::lockedByOs;
    case bridge::AdbState::offline:
        return AdbAvailability::unreachable;
    }
    // The switch has no default, so a state outside the named ones lands here and counts as
    // unreachable rather than ready.
    return AdbAvailability::unreachable;
}

std::shared_ptr<AdbNative> BridgeAdbNative::instance()
{
    // Built on the first call; C++ makes the initialisation of a local static run once even when
    // threads race here.
    static const auto native = std::make_shared<BridgeAdbNative>();
    return native;
}

QCoro::Task<QList<AdbDeviceRecord>> BridgeAdbNative::listDevices(QString keyDir)
{
    const QList<bridge::AdbDeviceEntry> entries = co_await bridge::api_adb::adbListDevices(keyDir);
    QList<AdbDeviceRecord> records;
    records.reserve(entries.size());
    for (const auto& entry : entries)
        records.append(AdbDeviceRecord{entry.serial, availabilityOf(entry.state)});
    co_return records;
}

QCoro::Task<AdbResult> BridgeAdbNative::shell(QString keyDir, QString serial, QString command)
{
    const bridge::AdbShellResult r = co_await bridge::api_adb::adbShell(keyDir, serial, command);
    // The exit code is passed on unjudged, so the caller has to check it.
    co_return AdbResult{r.exitCode, r.stdout_, r.stderr_};
}

QCoro::Task<QByteArray> BridgeAdbNative::readHead(QString keyDir, QString serial, QString path, quint64 maxBytes)
{
    co_return co_await bridge::api_adb::adbReadHead(keyDir, serial, path, maxBytes);
}

QCoro::Task<bool> BridgeAdbNative::push(QString keyDir, QString serial, QString localPath, QString phonePath)
{
    co_await bridge::api_adb::adbPushFile(keyDir, serial, localPath, phonePath);
    // There is no false result here: a failed push can show itself only as an exception from the
    // awaited call, which passes on to the caller.
    co_return true;
}

} // namespace tavelo::usb
