/*
 * Styles and places the main window, then runs the launch splash on top of its content. The
 * constructor sets colour and geometry without showing anything; showing, presenting the splash,
 * attaching the channels and arming the timer are separate calls. Channel calls and the safety
 * timer both end in dismissSplash, and the keyring wait can hold the timer's dismissal back
 * through _safetyDue. The splash deletes itself after fading, so it is held in a QPointer and
 * checked before use.
 */
#include "host_main_window.h"

#include "file_icons.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

namespace tavelo::host {

// Primary first matters: launchFrame takes the first entry as the origin of saved positions and as
// the limit for the size. The list is empty when there is no screen.
QList<QRect> screenGeometries()
{
    QList<QRect> out;
    if (QScreen* primary = QGuiApplication::primaryScreen())
        out.append(primary->geometry());
    for (QScreen* s : QGuiApplication::screens())
        if (s != QGuiApplication::primaryScreen())
            out.append(s->geometry());
    return out;
}

HostMainWindow::HostMainWindow(const PreferenceStore& prefs)
{
    styleForLaunch(prefs);
}

HostMainWindow::~HostMainWindow() = default;

void HostMainWindow::styleForLaunch(const PreferenceStore& prefs)
{
    _palette = launchPalette(prefs);
    setColor(_palette.background);
    // The host:: qualifier is needed because the member launchFrame() hides the free function of
    // that name.
    _frame = host::launchFrame(SavedFrame::read(prefs), screenGeometries());
    setGeometry(_frame.geometry);
}

void HostMainWindow::showForLaunch()
{
    if (_frame.maximized)
        showMaximized();
    else
        show();
    raise();
    requestActivate();
}

void HostMainWindow::presentSplash(const QString& statusText, const QImage& icon, KeyringWaitText keyringWait)
{
    if (_splash)
        return;
    // Kept so that showKeyringWait can put the status line back once the wait is over.
    _statusText = statusText;
    _keyringWait = std::move(keyringWait);
    _splash = new LaunchSplash(_palette, statusText, icon, contentItem());
}

void HostMainWindow::showKeyringWait(bool waiting)
{
    if (!_splash || _splash->state() != LaunchSplash::State::shown)
        return;
    if (waiting) {
        // With no wait text given, the splash stays on its normal status line.
        if (!_keyringWait.status.isEmpty())
            _splash->setWait(_keyringWait.status, _keyringWait.hint);
        return;
    }
    _splash->setStatus(_statusText);
    // The safety timer fires only once. If it ran out at 20 s during a wait that ends at 45 s,
    // this is where the postponed dismissal happens.
    if (_safetyDue)
        dismissSplash();
}

void HostMainWindow::dismissSplash()
{
    if (_splash)
        _splash->dismiss();
}

void HostMainWindow::attachChannels(BinaryMessenger& messenger)
{
    const QPointer<HostMainWindow> self(this);
    _splashChannel.emplace(messenger, kSplashChannel);
    _splashChannel->setMethodCallHandler([self](const MethodCall& call, const MethodChannel::Reply& reply) {
        if (call.method == QLatin1String("remove") && self)
            self->dismissSplash();
        else if (call.method == QLatin1String("keyringWait") && self)
            self->showKeyringWait(call.arguments.toBool());
        // Every call is answered with success, even an unknown method or one that arrives after
        // the window is gone, so the caller gets a reply either way.
        reply(MethodResult::success());
    });
    _fileIconChannel.emplace(messenger, FileIcons::kChannel);
    _fileIconChannel->setMethodCallHandler(
        [](const MethodCall& call, const MethodChannel::Reply& reply) { reply(FileIcons::handle(call)); });
}

void HostMainWindow::armSplashSafetyTimer(int ms)
{
    // Passing this as the context drops the timer's callback if the window is destroyed first.
    QTimer::singleShot(ms, this, [this] {
        // A splash that explains a keyring prompt stays until the wait ends: without it the window would show
        // nothing until start-up goes on.
        if (_splash && _splash->waiting()) {
            _safetyDue = true;
            return;
        }
        dismissSplash();
    });
}

} // namespace tavelo::host
