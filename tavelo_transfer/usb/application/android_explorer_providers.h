#pragma once

// The phones' sessions for the whole run, keyed by (serial, name), and the release of every phone at exit.
//
//   AndroidExplorerProviders explorers({.usb = &usb, .autoMountUsb = [&] { return settings.autoMountUsb; }});
//   AndroidExplorerProviders::install(&explorers);             // for the mount buttons of the screens
//   AndroidExplorerSession& phone = explorers.androidExplorerSessionProvider({"R5CT", "Pixel 7"});
//   ...
//   co_await explorers.releaseUsbDevices();                    // at exit: unmount everything, close ADB
//
// A session is made on its first read and kept until this object goes (then its server stops with it). The state
// provider gives a phone's current state while USB features are on, and the idle state otherwise; its changes
// arrive through the session's `changes` signal. releaseUsbDevices disposes of every session at once (each
// unmounts its drive and stops its server), waits for them at most kUnmountLimit in all, then closes every ADB
// connection; it never fails.

#include "android_explorer_session.h"
#include "usb_providers.h"

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QObject>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace tavelo::usb {

class AndroidExplorerProviders : public QObject {
    Q_OBJECT

public:
    // How long the exit waits for the drives to unmount, all of them together.
    static constexpr std::chrono::milliseconds kUnmountLimit{5000};

    struct Options {
        UsbProviders* usb = nullptr; // required: the polls, the USB switch and the run's ADB client
        std::shared_ptr<DavMount> mounter; // default: GioDavMount
        QString storageRoot = AndroidPath::storageRoot();
        DavServerOptions server;
        std::function<QCoro::Task<Status>(DavServer&)> startServer; // default: DavServer::start
        std::function<bool()> autoMountUsb; // the setting autoMountUsb; on when empty
        bool flatpak
            = false; // a Flatpak copy: the screens leave the mount controls out (the App passes flatpakProvider())
    };

    explicit AndroidExplorerProviders(Options options, QObject* parent = nullptr);
    ~AndroidExplorerProviders() override;

    // The registry that the screens' mount buttons read; not owned.
    static void install(AndroidExplorerProviders* providers);
    static AndroidExplorerProviders* installed();

    AndroidExplorerSession& androidExplorerSessionProvider(const AndroidDeviceRef& ref);
    AndroidExplorerState androidExplorerStateProvider(const AndroidDeviceRef& ref);
    UsbProviders& usb() const { return *_usb; }
    bool autoMountUsb() const { return !_autoMountUsb || _autoMountUsb(); }
    bool flatpak() const { return _flatpak; }
    QList<AndroidExplorerSession*> sessions() const { return _sessions.values(); }

    // Asks the screens to open a phone's explorer page.
    void requestExplorer(const AndroidDeviceRef& ref);
    // Whether a host of the explorer pages listens to explorerRequested (the root's; then it opens the pages).
    bool explorerHosted() const { return _explorerHosts > 0; }
    void setExplorerHosted(bool hosted) { _explorerHosts += hosted ? 1 : -1; }

    QCoro::Task<void> releaseUsbDevices(std::chrono::milliseconds unmountLimit = kUnmountLimit);

Q_SIGNALS:
    void explorerRequested(const QString& serial, const QString& name);

private:
    UsbProviders* _usb;
    std::shared_ptr<DavMount> _mounter;
    QString _storageRoot;
    DavServerOptions _serverOptions;
    std::function<QCoro::Task<Status>(DavServer&)> _startServer;
    std::function<bool()> _autoMountUsb;
    bool _flatpak;
    int _explorerHosts = 0;
    QHash<AndroidDeviceRef, AndroidExplorerSession*> _sessions; // children of this object
};

} // namespace tavelo::usb
