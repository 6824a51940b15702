/*
 * Keeps one explorer session per phone, made on demand from shared options, and winds them all
 * down at exit. The release starts one disposeOne() per session; these share a counter and a
 * timer, and the last to finish cuts the wait short.
 */
#include "android_explorer_providers.h"

#include "tavelo_usb_application_log.h"

#include <qcoro/qcorotimer.h>

#include <QPointer>
#include <QTimer>

namespace tavelo::usb {

namespace {

AndroidExplorerProviders* g_installedExplorerProviders = nullptr;

// Each of these coroutines holds its own share of the counter and the timer, so one that finishes
// after the time limit still finds both alive.
QCoro::Task<void> disposeOne(
    QPointer<AndroidExplorerSession> session, std::shared_ptr<int> pending, std::shared_ptr<QTimer> wake)
{
    if (session)
        co_await session->dispose();
    // Restarting the timer with 0 replaces the remaining limit, so the waiting release resumes at
    // the next turn of the event loop.
    if (--*pending == 0)
        wake->start(0);
}

} // namespace

AndroidExplorerProviders::AndroidExplorerProviders(Options options, QObject* parent)
    : QObject(parent)
    , _usb(options.usb)
    , _mounter(options.mounter ? std::move(options.mounter) : std::make_shared<GioDavMount>())
    , _storageRoot(std::move(options.storageRoot))
    , _serverOptions(std::move(options.server))
    , _startServer(std::move(options.startServer))
    , _autoMountUsb(std::move(options.autoMountUsb))
    , _flatpak(options.flatpak)
{
    Q_ASSERT(_usb);
}

AndroidExplorerProviders::~AndroidExplorerProviders()
{
    // A registry installed later in place of this one must stay installed.
    if (g_installedExplorerProviders == this)
        g_installedExplorerProviders = nullptr;
}

void AndroidExplorerProviders::install(AndroidExplorerProviders* providers)
{
    g_installedExplorerProviders = providers;
}

AndroidExplorerProviders* AndroidExplorerProviders::installed()
{
    return g_installedExplorerProviders;
}

AndroidExplorerSession& AndroidExplorerProviders::androidExplorerSessionProvider(const AndroidDeviceRef& ref)
{
    if (AndroidExplorerSession* session = _sessions.value(ref))
        return *session;
    auto* session = new AndroidExplorerSession(ref,
        {.client = *_usb->adbClientProvider(),
            .mounter = _mounter,
            .storageRoot = _storageRoot,
            .server = _serverOptions,
            .startServer = _startServer},
        this);
    _sessions.insert(ref, session);
    return *session;
}

AndroidExplorerState AndroidExplorerProviders::androidExplorerStateProvider(const AndroidDeviceRef& ref)
{
    // Returns before the session lookup, so reading the state while USB features are off creates
    // no session.
    if (!_usb->usbFeaturesEnabledProvider())
        return AndroidExplorerState::idle();
    return androidExplorerSessionProvider(ref).state();
}

void AndroidExplorerProviders::requestExplorer(const AndroidDeviceRef& ref)
{
    Q_EMIT explorerRequested(ref.serial, ref.name);
}

QCoro::Task<void> AndroidExplorerProviders::releaseUsbDevices(std::chrono::milliseconds unmountLimit)
{
    // Held from before the first wait, so the client stays alive until its shutdown below.
    const std::shared_ptr<const AdbClient> client = _usb->adbClientProvider();
    const QList<AndroidExplorerSession*> sessions = _sessions.values();
    // The full count is set before any task starts: with three sessions, one that finishes at once
    // leaves 2 and not a premature 0. With no sessions the wait is skipped.
    auto pending = std::make_shared<int>(int(sessions.size()));
    auto wake = std::make_shared<QTimer>();
    wake->setSingleShot(true);
    for (AndroidExplorerSession* session : sessions)
        (void)disposeOne(session, pending, wake);
    if (*pending > 0) {
        wake->start(unmountLimit);
        co_await qCoro(*wake).waitForTimeout();
        if (*pending > 0)
            qCWarning(lcTaveloUsbApplication) << "[usb]" << *pending << "drive(s) did not unmount in time";
    }
    try {
        co_await client->shutdown();
    } catch (...) {
        // Quitting goes on.
    }
}

} // namespace tavelo::usb
