#pragma once

// Mounts a phone's WebDAV drive in the desktop's file manager with gio (GVfs), finds where it is mounted, opens it
// and unmounts it again.
//
//   GioDavMount mounter;
//   const MountResult result = co_await mounter.mount(server.mountUrl(), {DavServer::kUser, server.password()});
//   if (result.isMounted()) co_await mounter.reveal(result.mountPoint());
//   ...
//   co_await mounter.unmount(result.mountPoint());
//
// mount runs "gio mount dav://<host>:<port>/<prefix>" with the user and the password written to its standard
// input (gio reads both from a pipe; neither is ever an argument) and waits at most kMountLimit. Then it asks
// "gio info <uri>" up to kInfoAttempts times, kInfoPause apart: the first that succeeds gives the mount point, its
// "local path:" when that folder exists (GVfs's FUSE view), else the dav:// URI itself. Failures, by kind:
// gioMissing (no gio), gioFailed (gio mount ended non-zero; the detail is gio's last "gio: " error line without
// the location it names, so the drive's URL never reaches a screen; GLib warnings are dropped), finderRefused (gio
// said yes but no attempt found the mount) and unexpected (gio could not be started or did not finish in time).
//
// unmount runs "gio mount -u", then "gio mount -u -f", and is true when one of them succeeds or when gio info then
// reports the drive not mounted (it was ejected in the file manager). reveal opens a folder with "xdg-open" and a
// URI with "gio open". Every other program gets kRunLimit. Nothing throws; the object holds no state.

#include "process_runner.h"

#include "usb/domain/mount_failure.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <chrono>
#include <memory>

namespace tavelo::usb {

struct UnmountOutcome {
    bool unmounted = false;
    QString reason; // why the drive is still mounted
};

struct DavCredentials {
    QString user;
    QString password;
};

class DavMount {
public:
    virtual ~DavMount() = default;
    // Mounts the drive at its mount URL ("http://<host>:<port>/<prefix>").
    virtual QCoro::Task<MountResult> mount(QString url, DavCredentials credentials) = 0;
    // True when the drive is no longer mounted.
    virtual QCoro::Task<bool> unmount(QString mountPoint) = 0;
    // As unmount, with the mounter's reason when the drive stays mounted (empty when it gives none).
    virtual QCoro::Task<UnmountOutcome> unmountWithReason(QString mountPoint);
    // Opens the mounted drive in the file manager; the outcome is ignored.
    virtual QCoro::Task<void> reveal(QString mountPoint) = 0;
};

class GioDavMount final : public DavMount {
public:
    // How long gio mount may take (it waits for the server's answers and the credentials).
    static constexpr std::chrono::milliseconds kMountLimit{40'000};
    // Checks for the mount after gio mount returned, and the pause between two of them.
    static constexpr int kInfoAttempts = 12;
    static constexpr std::chrono::milliseconds kInfoPause{400};
    // The limit of every other program (gio info, gio mount -u, the openers).
    static constexpr std::chrono::milliseconds kRunLimit{20'000};

    explicit GioDavMount(std::shared_ptr<ProcessRunner> runner = std::make_shared<QtProcessRunner>());

    QCoro::Task<MountResult> mount(QString url, DavCredentials credentials) override;
    QCoro::Task<bool> unmount(QString mountPoint) override;
    QCoro::Task<UnmountOutcome> unmountWithReason(QString mountPoint) override;
    QCoro::Task<void> reveal(QString mountPoint) override;

    // "dav://..." for "http://..." ("davs://..." for "https://..."); other text unchanged.
    static QString davUriOf(const QString& url);
    // The last "gio: " line of gio's standard error without the location it names ("gio: dav://h:1/p/: HTTP
    // Error: Unauthorized" gives "HTTP Error: Unauthorized"); none when there is no such line or nothing is left.
    static std::optional<QString> gioErrorOf(const QString& stderrText);
    // The "local path:" of gio info's output; empty when it names none.
    static QString localPathOf(const QString& infoText);

private:
    // gio (or `program`) with the arguments, kRunLimit and messages in English.
    QCoro::Task<ProcessOutcome> _run(QStringList arguments, QString program = QStringLiteral("gio"));
    QCoro::Task<std::optional<QString>> _findMountPoint(QString uri);

    std::shared_ptr<ProcessRunner> _runner;
};

} // namespace tavelo::usb
