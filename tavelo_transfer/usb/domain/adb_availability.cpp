/*
 * Sorts one poll of phones into an answer per serial, and gives that poll a text form and a hash.
 * availabilityOf searches the six lists in turn, while toString and qHash go through the same six
 * in field order. Nothing here changes a poll; the one shared object is the constant that empty()
 * returns.
 */
#include "adb_availability.h"

#include <QHashFunctions>

namespace tavelo::usb {

QString enumName(AdbAvailability availability)
{
    switch (availability) {
    case AdbAvailability::ready:
        return QStringLiteral("ready");
    case AdbAvailability::deviceUnauthorized:
        return QStringLiteral("deviceUnauthorized");
    case AdbAvailability::noPermissions:
        return QStringLiteral("noPermissions");
    case AdbAvailability::heldByAnotherProgram:
        return QStringLiteral("heldByAnotherProgram");
    case AdbAvailability::lockedByOs:
        return QStringLiteral("lockedByOs");
    case AdbAvailability::unreachable:
        return QStringLiteral("unreachable");
    case AdbAvailability::deviceNotFound:
        return QStringLiteral("deviceNotFound");
    }
    // Reached only by a value outside the enum, such as a cast integer. With no default label
    // above, a compiler can warn when a new enumerator has no case.
    return QStringLiteral("deviceNotFound");
}

const AdbDeviceList& AdbDeviceList::empty()
{
    // Built on the first call, then shared by every caller, so the reference outlives the call.
    static const AdbDeviceList none;
    return none;
}

AdbAvailability AdbDeviceList::availabilityOf(const QString& serial) const
{
    // The order of the tests settles duplicates: a serial in both ready and held gives ready.
    if (ready.contains(serial))
        return AdbAvailability::ready;
    if (unauthorized.contains(serial))
        return AdbAvailability::deviceUnauthorized;
    if (noPermissions.contains(serial))
        return AdbAvailability::noPermissions;
    if (held.contains(serial))
        return AdbAvailability::heldByAnotherProgram;
    if (lockedByOs.contains(serial))
        return AdbAvailability::lockedByOs;
    if (unreachable.contains(serial))
        return AdbAvailability::unreachable;
    return AdbAvailability::deviceNotFound;
}

QString AdbDeviceList::toString() const
{
    const auto named = [](const char* name, const QStringList& serials) {
        // Both places are filled in one pass, so a "%1" inside a serial stays as it is.
        return QStringLiteral("%1: [%2]").arg(QLatin1String(name), serials.join(QStringLiteral(", ")));
    };
    return QStringLiteral("AdbDeviceList(%1)")
        .arg(QStringList{named("ready", ready), named("unauthorized", unauthorized),
            named("noPermissions", noPermissions), named("held", held), named("lockedByOs", lockedByOs),
            named("unreachable", unreachable)}
                 .join(QStringLiteral(", ")));
}

std::size_t qHash(const AdbDeviceList& list, std::size_t seed) noexcept
{
    // Covers the fields operator== compares, so equal polls hash alike.
    return qHashMulti(
        seed, list.ready, list.unauthorized, list.noPermissions, list.held, list.lockedByOs, list.unreachable);
}

} // namespace tavelo::usb
