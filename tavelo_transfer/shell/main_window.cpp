/*
 * Brings the main window forward and has the host remove its launch splash once. Requests come
 * from start-up, from the host's channel or from other code, and all go through reveal(); the
 * first one stays pending until revealAtStartup() gives the start-up signal, while later ones only
 * show and focus.
 */
#include "main_window.h"

#include "platform/window_activation.h"
#include "tavelo_shell_log.h"

#include <qcoro/qcorosignal.h>

#include <QWindow>

namespace tavelo::shell {

QtAppWindow::QtAppWindow(QWindow* window)
    : _window(window)
{
}

void QtAppWindow::setMinimumSize(QSize size)
{
    if (_window)
        _window->setMinimumSize(size);
}

void QtAppWindow::setTitle(const QString& title)
{
    if (_window)
        _window->setTitle(title);
}

void QtAppWindow::show()
{
    if (_window)
        _window->setVisible(true); // keeps a maximised state; focus() brings a minimised window back
}

void QtAppWindow::focus()
{
    if (!_window)
        return;
    const QStringList done = bringWindowForward(*_window);
    qCDebug(lcTaveloShell).noquote() << "[Window] brought forward:" << done.join(QStringLiteral(", "));
}

WindowManagerMainWindowOps::WindowManagerMainWindowOps(AppWindow& window, BinaryMessenger& messenger)
    : _window(window)
    , _splash(messenger, MainWindow::kSplashChannel)
{
}

QCoro::Task<void> WindowManagerMainWindowOps::show()
{
    _window.show();
    co_return;
}

QCoro::Task<void> WindowManagerMainWindowOps::focus()
{
    _window.focus();
    co_return;
}

QCoro::Task<void> WindowManagerMainWindowOps::removeSplash()
{
    co_await _splash.call(QStringLiteral("remove")); // the reply, whatever it is, is ignored
}

void WindowManagerMainWindowOps::sayKeyringWait(bool waiting)
{
    _splash.invokeMethod(QStringLiteral("keyringWait"), waiting);
}

MainWindow::MainWindow(MainWindowOps& ops, QObject* parent)
    : QObject(parent)
    , _ops(ops)
{
}

QCoro::Task<void> MainWindow::reveal()
{
    if (_revealed) {
        co_await _ops.show();
        co_await _ops.focus();
        co_return;
    }
    _revealed = true; // before any wait: a reveal that starts meanwhile only shows and focuses
    co_await _ops.show();
    co_await _ops.focus();
    // The flag is checked first because firstFrame is emitted once: a wait begun after it would
    // never end. If the host's reveal comes before start-up's, it waits here, and
    // revealAtStartup() releases it.
    if (!_firstFrame)
        co_await qCoro(this, &MainWindow::firstFrame);
    co_await _ops.removeSplash();
}

QCoro::Task<void> MainWindow::revealAtStartup()
{
    if (!_firstFrame) {
        // Set before the signal, so that code run by it already sees the first frame as reached.
        _firstFrame = true;
        Q_EMIT firstFrame();
    }
    co_await reveal();
}

void MainWindow::listenForReveal(BinaryMessenger& messenger)
{
    _channel.emplace(messenger, kSplashChannel);
    _channel->setMethodCallHandler([this](const MethodCall& call, const MethodChannel::Reply& reply) {
        if (call.method != QLatin1String("reveal")) {
            reply(MethodResult::success());
            return;
        }
        // The host gets its reply only when reveal() has ended, which for the first reveal means
        // after the first frame and the splash request.
        QCoro::connect(reveal(), this, [reply] { reply(MethodResult::success()); });
    });
}

} // namespace tavelo::shell
