#pragma once

#include "usb/platform/adb_client.h"

#include "bridge/native_errors.h"

#include <QStringList>

#include <deque>

namespace tavelo::usb::test {

// AdbNative with scripted answers: records every shell command and push; `failWith` makes every call throw the
// native error with that text.
class FakeAdbNative : public AdbNative {
public:
    QList<AdbDeviceRecord> devices;
    std::optional<QString> failWith;
    std::deque<AdbResult> shellReplies; // taken in order; exit code 0 and no output once used up
    bool pushFails = false;

    QStringList commands;
    QStringList pushes; // "<local> -> <phone>"

    QCoro::Task<QList<AdbDeviceRecord>> listDevices(QString) override
    {
        _maybeFail();
        // A copy: g++ 12 moves a member named in co_return, which would empty the list after one poll.
        const QList<AdbDeviceRecord> listed = devices;
        co_return listed;
    }
    QCoro::Task<AdbResult> shell(QString, QString, QString command) override
    {
        _maybeFail();
        commands << command;
        AdbResult reply{0, QString(), QString()};
        if (!shellReplies.empty()) {
            reply = shellReplies.front();
            shellReplies.pop_front();
        }
        co_return reply;
    }
    QCoro::Task<QByteArray> readHead(QString, QString, QString, quint64 maxBytes) override
    {
        _maybeFail();
        co_return QByteArray(static_cast<qsizetype>(maxBytes), 'h');
    }
    QCoro::Task<bool> push(QString, QString, QString localPath, QString phonePath) override
    {
        _maybeFail();
        pushes << localPath + QStringLiteral(" -> ") + phonePath;
        if (pushFails)
            throw bridge::NativeCallError(QStringLiteral("push refused"));
        co_return true;
    }

private:
    void _maybeFail() const
    {
        if (failWith)
            throw bridge::NativeCallError(*failWith);
    }
};

} // namespace tavelo::usb::test
