/*
 * Grants, looks up, renews and drops the drive's write locks, all held in one vector. The lookups
 * and refresh first sweep out expired locks, so they judge live ones alone; acquire gets its sweep
 * through conflicting, before it mints a token and appends. The release calls erase without
 * sweeping.
 */
#include "dav_lock_manager.h"

#include "platform/openssl_util.h"
#include "usb/domain/android_path.h"

#include <algorithm>

namespace tavelo::usb {

namespace {

constexpr int kTokenBytes = 8;

} // namespace

SecureRandomBytes systemSecureRandom()
{
    return [](int count) { return secureRandomBytes(count); };
}

// The clock is kept by reference, so it must outlive the table.
DavLockManager::DavLockManager(const Clock& clock, SecureRandomBytes random)
    : _clock(clock)
    , _random(std::move(random))
{
}

std::optional<DavLock> DavLockManager::acquire(
    bool deep, const QString& owner, const QString& path, std::optional<std::chrono::seconds> timeout)
{
    if (conflicting(path))
        return std::nullopt;
    // A deep lock would cover the locks below it, whose owners could then no longer change what they locked.
    if (deep && !protecting(path, true, false).empty())
        return std::nullopt;
    // The expiry is fixed here: 7200 seconds asked for at 12:00 is clamped to 3600 and ends at
    // 13:00.
    DavLock lock{_mintToken(), path, deep, owner, now().addSecs(_clamp(timeout).count())};
    _locks.push_back(lock);
    return lock;
}

std::optional<DavLock> DavLockManager::conflicting(const QString& path, const std::optional<QString>& exceptToken)
{
    _sweep();
    for (const DavLock& lock : _locks) {
        // With no exceptToken the comparison is true for every lock, so any covering lock
        // conflicts.
        if (lock.token != exceptToken && lock.covers(path))
            return lock;
    }
    return std::nullopt;
}

std::vector<DavLock> DavLockManager::protecting(const QString& path, bool subtree, bool membership)
{
    _sweep();
    // Paths compare as the phone's storage compares them: letter case ignored.
    const QString folder = AndroidPath::parentOf(path);
    std::vector<DavLock> found;
    for (const DavLock& lock : _locks) {
        // The three tests share one condition, so a lock that meets several is still listed once.
        if (lock.covers(path) || (subtree && AndroidPath::isWithinIgnoringCase(path, lock.path))
            || (membership && AndroidPath::sameEntry(lock.path, folder)))
            found.push_back(lock);
    }
    return found;
}

bool DavLockManager::isStateTokenOf(const QString& token, const QString& path)
{
    _sweep();
    return std::any_of(
        _locks.begin(), _locks.end(), [&](const DavLock& lock) { return lock.token == token && lock.covers(path); });
}

std::optional<DavLock> DavLockManager::refresh(
    const QString& token, std::optional<std::chrono::seconds> timeout, const QDateTime& now)
{
    _sweep();
    for (DavLock& lock : _locks) {
        if (lock.token == token) {
            // Overwritten in place, so the grant order that conflicting and protecting report
            // stays the same.
            lock = lock.refreshed(_clamp(timeout), now);
            return lock;
        }
    }
    return std::nullopt;
}

bool DavLockManager::release(const QString& token)
{
    // With no sweep before it, an expired lock still in the table counts as released and gives
    // true.
    const auto removed = std::erase_if(_locks, [&](const DavLock& lock) { return lock.token == token; });
    return removed > 0;
}

void DavLockManager::releaseAll()
{
    _locks.clear();
}

void DavLockManager::releaseWithin(const QString& path)
{
    std::erase_if(_locks, [&](const DavLock& lock) { return AndroidPath::isWithinIgnoringCase(path, lock.path); });
}

std::chrono::seconds DavLockManager::_clamp(std::optional<std::chrono::seconds> timeout)
{
    if (!timeout || *timeout <= std::chrono::seconds::zero())
        return kDefaultTimeout;
    return std::min(*timeout, kMaxTimeout);
}

QString DavLockManager::_mintToken()
{
    const QByteArray bytes = _random(kTokenBytes);
    // Eight bytes become 16 hex digits; left() cuts the surplus if the random source returns more.
    return QStringLiteral("opaquelocktoken:") + QString::fromLatin1(bytes.left(kTokenBytes).toHex());
}

void DavLockManager::_sweep()
{
    // Read once, so one sweep judges all locks against the same moment.
    const QDateTime at = now();
    std::erase_if(_locks, [&](const DavLock& lock) { return lock.isExpiredAt(at); });
}

} // namespace tavelo::usb
