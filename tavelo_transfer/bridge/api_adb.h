#pragma once

#include "native_byte_stream.h"
#include "native_records.h"

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>

// The ADB operations of the native core. Each throws the not-initialised state error at once when the native core
// is not loaded; errors of the operation itself come as NativeCallError with the native error text.
namespace tavelo::bridge::api_adb {

QCoro::Task<void> adbDisconnectAll();
QCoro::Task<QList<AdbDeviceEntry>> adbListDevices(const QString& keyDir);
std::unique_ptr<NativeByteStream> adbPullStream(const QString& keyDir, const QString& serial, const QString& path);
QCoro::Task<void> adbPushFile(
    const QString& keyDir, const QString& serial, const QString& localPath, const QString& remotePath);
QCoro::Task<QByteArray> adbReadHead(
    const QString& keyDir, const QString& serial, const QString& path, quint64 maxBytes);
QCoro::Task<AdbShellResult> adbShell(const QString& keyDir, const QString& serial, const QString& command);

} // namespace tavelo::bridge::api_adb
