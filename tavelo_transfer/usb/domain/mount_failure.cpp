/*
 * Maps each kind of mount failure to a fixed text spelled like its enumerator, independent of the
 * display language.
 */
#include "mount_failure.h"

namespace tavelo::usb {

QString enumName(MountFailureKind kind)
{
    // Without a default branch, a compiler that warns about unhandled enumerators can point out a
    // kind added without its text.
    switch (kind) {
    case MountFailureKind::unsupported:
        return QStringLiteral("unsupported");
    case MountFailureKind::finderRefused:
        return QStringLiteral("finderRefused");
    case MountFailureKind::noDriveLetter:
        return QStringLiteral("noDriveLetter");
    case MountFailureKind::webClientMissing:
        return QStringLiteral("webClientMissing");
    case MountFailureKind::webClientStopped:
        return QStringLiteral("webClientStopped");
    case MountFailureKind::netUseFailed:
        return QStringLiteral("netUseFailed");
    case MountFailureKind::gioMissing:
        return QStringLiteral("gioMissing");
    case MountFailureKind::gioFailed:
        return QStringLiteral("gioFailed");
    case MountFailureKind::unexpected:
        return QStringLiteral("unexpected");
    }
    // Covers a value outside the enumerators, such as one cast from an integer; its text equals
    // that of unexpected.
    return QStringLiteral("unexpected");
}

} // namespace tavelo::usb
