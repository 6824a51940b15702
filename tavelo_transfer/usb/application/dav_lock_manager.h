#pragma once

// The lock table of one drive server: exclusive write locks in memory, forgotten when the server stops.
//
//   DavLockManager locks;                                    // system clock, OpenSSL's random source
//   if (auto lock = locks.acquire(false, owner, path, DavXml::parseTimeout(header))) ...
//   if (locks.conflicting(path, tokenFromIf)) ... answer 423
//
// Paths compare as the phone's storage compares them, letter case ignored (AndroidPath::sameEntry): a lock on
// /sdcard/Photos covers /sdcard/photos/a.jpg. Expired locks stay in the table until the next sweep, which runs before
// every check. All calls come from one thread and none waits, so the table needs no lock of its own.

#include "usb/domain/dav_lock.h"

#include "platform/clock.h"

#include <QByteArray>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

namespace tavelo::usb {

// `count` bytes from a cryptographically secure source.
using SecureRandomBytes = std::function<QByteArray(int count)>;
// OpenSSL's generator.
SecureRandomBytes systemSecureRandom();

class DavLockManager {
public:
    // A lock asked for without a usable time-out lasts this long.
    static constexpr std::chrono::seconds kDefaultTimeout{600};
    // No lock lasts longer.
    static constexpr std::chrono::seconds kMaxTimeout{3600};

    explicit DavLockManager(
        const Clock& clock = SystemClock::instance(), SecureRandomBytes random = systemSecureRandom());

    QDateTime now() const { return _clock.now(); }

    // The new lock, already stored; none when a live lock covers `path` or, for a deep lock, when a live lock lies
    // below `path`.
    std::optional<DavLock> acquire(
        bool deep, const QString& owner, const QString& path, std::optional<std::chrono::seconds> timeout);
    // The first live lock, in the order granted, that covers `path` and is not `exceptToken`'s.
    std::optional<DavLock> conflicting(const QString& path, const std::optional<QString>& exceptToken = {});
    // What a change of `path` must name the tokens of: the live locks that cover it; with `subtree` (the change
    // removes or replaces everything below `path`) also those below it; with `membership` (the change adds or removes
    // `path` as a member of its folder) also a lock on that folder itself. In the order granted.
    std::vector<DavLock> protecting(const QString& path, bool subtree, bool membership);
    // Whether `token` is the token of a live lock that covers `path` (a state token of that resource).
    bool isStateTokenOf(const QString& token, const QString& path);
    // Renews the live lock of `token` for the clamped time-out from `now`, keeping its place; none when the table has
    // no live lock of that token.
    std::optional<DavLock> refresh(
        const QString& token, std::optional<std::chrono::seconds> timeout, const QDateTime& now);
    // True when a lock with that token existed.
    bool release(const QString& token);
    void releaseAll();
    // Forgets the locks on `path` and below it (the resources are gone: deleted or moved away).
    void releaseWithin(const QString& path);

    // No time-out, or one of zero or less: the default; above the maximum: the maximum.
    static std::chrono::seconds _clamp(std::optional<std::chrono::seconds> timeout);

private:
    QString _mintToken();
    void _sweep();

    const Clock& _clock;
    SecureRandomBytes _random;
    std::vector<DavLock> _locks; // in the order granted
};

} // namespace tavelo::usb
