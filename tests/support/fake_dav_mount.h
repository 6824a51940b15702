#pragma once

// A DavMount that mounts nothing: each call is recorded, answered from a script, and held back until released
// when `holdMounts` (or `holdUnmounts`) is set (so a test can look at the mounting state). Without a script, a mount
// succeeds with "dav://<host:port/prefix>" as the point and an unmount succeeds.

#include "usb/platform/dav_mount.h"

#include <qcoro/qcorosignal.h>

#include <QObject>
#include <QStringList>

#include <deque>

namespace tavelo::test {

class FakeDavMount : public QObject, public usb::DavMount {
    Q_OBJECT
public:
    std::deque<usb::MountResult> mountResults; // taken in order
    std::deque<bool> unmountResults; // taken in order
    bool holdMounts = false;
    bool holdUnmounts = false;
    QString unmountReason; // given with a refused unmount

    QStringList calls; // "mount <url> <user>", "unmount <point>", "reveal <point>"
    QStringList passwords; // what each mount was handed
    int heldMounts = 0;

    // Lets every held mount and unmount go on.
    void releaseMounts() { Q_EMIT released(); }

    QCoro::Task<usb::MountResult> mount(QString url, usb::DavCredentials credentials) override
    {
        calls << QStringLiteral("mount %1 %2").arg(url, credentials.user);
        passwords << credentials.password;
        if (holdMounts) {
            ++heldMounts;
            co_await qCoro(this, &FakeDavMount::released);
            --heldMounts;
        }
        if (!mountResults.empty()) {
            usb::MountResult result = mountResults.front();
            mountResults.pop_front();
            co_return result;
        }
        co_return usb::MountResult::mounted(QStringLiteral("dav://") + url.section(QLatin1Char('/'), 2));
    }

    QCoro::Task<bool> unmount(QString point) override
    {
        calls << QStringLiteral("unmount ") + point;
        if (holdUnmounts)
            co_await qCoro(this, &FakeDavMount::released);
        if (!unmountResults.empty()) {
            const bool result = unmountResults.front();
            unmountResults.pop_front();
            co_return result;
        }
        co_return true;
    }

    QCoro::Task<usb::UnmountOutcome> unmountWithReason(QString point) override
    {
        const bool unmounted = co_await unmount(std::move(point));
        co_return usb::UnmountOutcome{unmounted, unmounted ? QString() : unmountReason};
    }

    QCoro::Task<void> reveal(QString point) override
    {
        calls << QStringLiteral("reveal ") + point;
        co_return;
    }

Q_SIGNALS:
    void released();
};

} // namespace tavelo::test
