/*
 * Decides which paths a lock covers and how long it lasts; refreshed() returns a copy with the
 * same token and leaves the original unchanged.
 */
#include "dav_lock.h"

#include "android_path.h"

namespace tavelo::usb {

bool DavLock::covers(const QString& phonePath) const
{
    return deep ? AndroidPath::isWithinIgnoringCase(path, phonePath) : AndroidPath::sameEntry(path, phonePath);
}

bool DavLock::isExpiredAt(const QDateTime& now) const
{
    return now >= expiresAt;
}

qint64 DavLock::secondsRemainingAt(const QDateTime& now) const
{
    const qint64 ms = now.msecsTo(expiresAt);
    // 1999 ms gives 1; 999 ms gives 0 although isExpiredAt() is still false.
    return ms > 0 ? ms / 1000 : 0;
}

DavLock DavLock::refreshed(std::chrono::seconds duration, const QDateTime& now) const
{
    DavLock lock = *this;
    lock.expiresAt = now.addSecs(duration.count());
    return lock;
}

} // namespace tavelo::usb
