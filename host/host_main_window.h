#pragma once

#include "channels/method_channel.h"
#include "launch_frame.h"
#include "launch_palette.h"
#include "launch_splash.h"

#include <QPointer>
#include <QQuickWindow>

#include <optional>

namespace tavelo::host {

// The one main window. At launch it takes the launch palette's background and the frame the App saved,
// shows the launch splash as its top layer, and serves "tavelo/native_splash" and "tavelo/file_icons".
class HostMainWindow final : public QQuickWindow {
    Q_OBJECT
public:
    static inline const QString kSplashChannel = QStringLiteral("tavelo/native_splash");
    static constexpr int kSplashSafetyMs = 20000;

    explicit HostMainWindow(const PreferenceStore& prefs);
    ~HostMainWindow() override;

    // Background colour and saved frame (clamped to the screens, maximised when saved so).
    void styleForLaunch(const PreferenceStore& prefs);
    // Shows the window, maximised when it was saved so, and gives it the focus.
    void showForLaunch();

    // keyringWait: what the splash says while start-up waits for the system keyring ("keyringWait" on the channel).
    void presentSplash(const QString& statusText, const QImage& icon, KeyringWaitText keyringWait = {});
    // Fades the splash out; does nothing when it is fading or gone already.
    void dismissSplash();
    LaunchSplash* splash() const { return _splash; }

    // Whether start-up waits for the system keyring: the splash says so (a still line and how to go on) or goes
    // back to its status line. While it waits the safety timer leaves the splash; past it, the wait's end
    // dismisses it.
    void showKeyringWait(bool waiting);

    // Installs the handlers of "tavelo/native_splash" and "tavelo/file_icons" on the host's side. They hold the
    // window weakly, so the window may go before the messenger.
    void attachChannels(BinaryMessenger& messenger);
    // Dismisses the splash after ms whether or not the App asked; never cancelled.
    void armSplashSafetyTimer(int ms = kSplashSafetyMs);

    const LaunchFrame& launchFrame() const { return _frame; }

private:
    LaunchPalette _palette;
    LaunchFrame _frame;
    QPointer<LaunchSplash> _splash;
    QString _statusText;
    KeyringWaitText _keyringWait;
    bool _safetyDue = false;
    std::optional<MethodChannel> _splashChannel;
    std::optional<MethodChannel> _fileIconChannel;
};

// The screens' geometries, the primary screen first.
QList<QRect> screenGeometries();

} // namespace tavelo::host
