#include "host_main_window.h"

#include "file_icons.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

namespace tavelo::host {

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

HostMainWindow::HostMainWindow(const PreferenceStore& prefs) { styleForLaunch(prefs); }

HostMainWindow::~HostMainWindow() = default;

void HostMainWindow::styleForLaunch(const PreferenceStore& prefs)
{
    _palette = launchPalette(prefs);
    setColor(_palette.background);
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

void HostMainWindow::presentSplash(const QString& statusText, const QImage& icon)
{
    if (_splash)
        return;
    _splash = new LaunchSplash(_palette, statusText, icon, contentItem());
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
        reply(MethodResult::success());
    });
    _fileIconChannel.emplace(messenger, FileIcons::kChannel);
    _fileIconChannel->setMethodCallHandler(
        [](const MethodCall& call, const MethodChannel::Reply& reply) { reply(FileIcons::handle(call)); });
}

void HostMainWindow::armSplashSafetyTimer(int ms)
{
    QTimer::singleShot(ms, this, [this] { dismissSplash(); });
}

}  // namespace tavelo::host
