#pragma once

// Why mounting a phone's drive did not happen, and the outcome of one mount attempt.

#include <QString>

#include <optional>
#include <variant>

namespace tavelo::usb {

// The kinds of a failed mount, in this order (screens and texts index by it). This system's mounter (gio) gives
// gioMissing, gioFailed, finderRefused (gio said yes, but the drive never showed up) and unexpected.
enum class MountFailureKind {
    unsupported, // mounting is not available on this platform
    finderRefused, // the file manager did not mount the volume
    noDriveLetter,
    webClientMissing,
    webClientStopped,
    netUseFailed,
    gioMissing, // no gio program
    gioFailed, // gio mount ended with an error
    unexpected, // a program could not be started or did not finish in time
};

QString enumName(MountFailureKind kind);

struct MountFailure {
    MountFailureKind kind = MountFailureKind::unexpected;
    // Shown in place of the kind's standard text; never holds the drive's URL.
    std::optional<QString> detail;

    bool operator==(const MountFailure&) const = default;
};

// A mount point (a folder, or the drive's dav:// location when the system offers no folder), or a failure.
class MountResult {
public:
    static MountResult mounted(QString point) { return MountResult(std::move(point)); }
    static MountResult failed(MountFailure failure) { return MountResult(std::move(failure)); }

    bool isMounted() const { return std::holds_alternative<QString>(_v); }
    const QString& mountPoint() const { return std::get<QString>(_v); }
    const MountFailure& failure() const { return std::get<MountFailure>(_v); }

    bool operator==(const MountResult&) const = default;

private:
    explicit MountResult(QString point)
        : _v(std::move(point))
    {
    }
    explicit MountResult(MountFailure failure)
        : _v(std::move(failure))
    {
    }
    std::variant<QString, MountFailure> _v;
};

} // namespace tavelo::usb
