#pragma once

// The App's handle on one Android phone on the cable: its ADB client, its file system, its WebDAV drive and the
// drive's mount, with one state announced on every change.
//
//   AndroidExplorerSession session({"R5CT", "Pixel 7"});
//   connect(&session, &AndroidExplorerSession::changes, view, [&](const AndroidExplorerState& s) { show(s); });
//   co_await session.mount();     // checking -> idle -> mounting -> mounted (or unavailable, or failed)
//   co_await session.reveal();
//   co_await session.unmount();   // -> idle, the server stopped
//
// States: idle; checking (the phone is being asked); unavailable (with the availability that stops it); mounting;
// mounted (with the mount point); failed (with the mount failure; the server keeps running, so the next mount
// goes straight to mounting). A poll changes only the unavailable state (onPolledAvailability). A phone pulled out
// while mounted stays mounted until the user unmounts. An unmount that the mounter refuses leaves the state mounted
// and the server running, so the user can try again; a server that cannot start ends failed (unexpected, with its
// error). `changes` is emitted at each state, in order; after dispose nothing more is emitted.
//
// Everything runs on the event loop; a call in progress survives the session's destruction (it then stops quietly).

#include "dav_server.h"

#include "usb/domain/adb_availability.h"
#include "usb/domain/mount_failure.h"
#include "usb/platform/adb_client.h"
#include "usb/platform/adb_fs.h"
#include "usb/platform/dav_mount.h"

#include <qcoro/qcorotask.h>

#include <QMetaType>
#include <QObject>
#include <QString>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>

namespace tavelo::usb {

// The key of a phone's session.
struct AndroidDeviceRef {
    QString serial; // the phone's ADB serial
    QString name; // its display name, which becomes the drive's volume name

    bool operator==(const AndroidDeviceRef&) const = default;
};

std::size_t qHash(const AndroidDeviceRef& ref, std::size_t seed = 0) noexcept;

enum class AndroidExplorerStage { idle, checking, unavailable, mounting, mounted, failed };

QString enumName(AndroidExplorerStage stage);

struct AndroidExplorerState {
    AndroidExplorerStage stage = AndroidExplorerStage::idle;
    std::optional<AdbAvailability> availability; // with unavailable
    std::optional<QString> mountPoint; // with mounted
    std::optional<MountFailure> failure; // with failed

    static const AndroidExplorerState& idle();
    static const AndroidExplorerState& checking();
    static const AndroidExplorerState& mounting();
    static AndroidExplorerState unavailable(AdbAvailability availability);
    static AndroidExplorerState mounted(QString mountPoint);
    static AndroidExplorerState failed(MountFailure failure);

    bool operator==(const AndroidExplorerState&) const = default;
};

class AndroidExplorerSession : public QObject {
    Q_OBJECT

public:
    struct Options {
        std::optional<AdbClient> client; // default: AdbClient with the default key folder
        std::shared_ptr<DavMount> mounter; // default: GioDavMount
        QString storageRoot = AndroidPath::storageRoot(); // the file system's root on the phone
        DavServerOptions server;
        // Starts the server; default: DavServer::start. Tests put a failure here.
        std::function<QCoro::Task<Status>(DavServer&)> startServer;
    };

    explicit AndroidExplorerSession(AndroidDeviceRef ref, QObject* parent = nullptr);
    AndroidExplorerSession(AndroidDeviceRef ref, Options options, QObject* parent = nullptr);
    ~AndroidExplorerSession() override;

    const AndroidDeviceRef& ref() const { return _ref; }
    const QString& serial() const { return _ref.serial; }
    const QString& name() const { return _ref.name; }
    const AndroidExplorerState& state() const { return _state; }
    // The phone's file system once the phone was found ready; none before and after an unmount.
    std::shared_ptr<AndroidFileSystem> fileSystem() const { return _fileSystem; }
    // The drive's server while it runs.
    const DavServer* server() const { return _server.get(); }
    bool isDisposed() const { return _closed; }

    // Asks the phone now (checking, then idle or unavailable).
    QCoro::Task<AdbAvailability> check();
    // ready once the file system exists; makes it (and starts sweeping leftover partial uploads) on first success.
    QCoro::Task<AdbAvailability> ensureFileSystem();
    // True once the server listens; a server that cannot start ends failed.
    QCoro::Task<bool> ensureServer();
    // Mounts the drive; does nothing while mounted.
    QCoro::Task<void> mount();
    // Unmounts the drive, stops the server and forgets the file system; from any stage. False (and still mounted,
    // server running) when the mounter could not unmount.
    QCoro::Task<bool> unmount();
    // Opens the mounted drive; nothing without a mount point.
    QCoro::Task<void> reveal();
    // The automatic mount, at most once unless re-armed; true when the drive ended up mounted.
    QCoro::Task<bool> autoMountOnce();
    // Feeds one poll's availability; true when the automatic mount is re-armed and should run again.
    bool onPolledAvailability(AdbAvailability availability);
    // Unmounts, stops the server whatever the unmount said, and ends `changes`.
    QCoro::Task<void> dispose();

Q_SIGNALS:
    void changes(const tavelo::usb::AndroidExplorerState& state);
    // The mounter refused to unmount the drive (it stays mounted); `reason` is its word for why.
    void unmountRefused(const QString& reason);

private:
    void _emit(const AndroidExplorerState& state);
    void _stopServer();

    AndroidDeviceRef _ref;
    AdbClient _client;
    std::shared_ptr<DavMount> _mounter;
    QString _storageRoot;
    DavServerOptions _serverOptions;
    std::function<QCoro::Task<Status>(DavServer&)> _startServer;

    std::shared_ptr<AdbFs> _fileSystem;
    std::unique_ptr<DavServer> _server;
    AndroidExplorerState _state;
    bool _autoMountDone = false;
    bool _autoMountRearm = false;
    std::optional<AdbAvailability> _lastPolled;
    int _generation = 0; // counts unmounts, so a mount that finishes after one is undone
    bool _closed = false;
};

} // namespace tavelo::usb

Q_DECLARE_METATYPE(tavelo::usb::AndroidExplorerState)
