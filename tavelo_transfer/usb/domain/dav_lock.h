#pragma once

#include <QDateTime>
#include <QString>

#include <chrono>

namespace tavelo::usb {

// One exclusive write lock granted by the drive server; an immutable value.
struct DavLock {
    QString token; // "opaquelocktoken:" and 16 lower-case hexadecimal digits
    QString path; // the phone path of the locked resource (not the request URL)
    bool deep = false; // also covers everything below `path`
    QString owner; // the LOCK body's owner text, possibly empty
    QDateTime expiresAt;

    // Whether the lock applies to `phonePath`: its own path, and for a deep lock every path below it, letter case
    // ignored as the phone's storage ignores it (AndroidPath::sameEntry). Coverage runs one way: a lock on a file
    // inside a folder does not cover the folder.
    bool covers(const QString& phonePath) const;
    // Expired at the instant of `expiresAt` itself.
    bool isExpiredAt(const QDateTime& now) const;
    // Whole seconds left, truncated, never negative.
    qint64 secondsRemainingAt(const QDateTime& now) const;
    // The same lock, expiring `duration` after `now`.
    DavLock refreshed(std::chrono::seconds duration, const QDateTime& now) const;

    bool operator==(const DavLock&) const = default;
};

} // namespace tavelo::usb
