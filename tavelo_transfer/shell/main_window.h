#pragma once

#include "channels/method_channel.h"

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QPointer>
#include <QSize>

#include <optional>

class QWindow;

namespace tavelo::shell {

// The window operations that start-up and MainWindow use.
class AppWindow {
public:
    virtual ~AppWindow() = default;
    virtual void setMinimumSize(QSize size) = 0;
    virtual void setTitle(const QString& title) = 0;
    virtual void show() = 0;
    // Brings the window to the front (from minimised too) and gives it the keyboard focus.
    virtual void focus() = 0;
};

// AppWindow over the one main window that the host made.
class QtAppWindow final : public AppWindow {
public:
    explicit QtAppWindow(QWindow* window);
    void setMinimumSize(QSize size) override;
    void setTitle(const QString& title) override;
    void show() override;
    void focus() override;

private:
    QPointer<QWindow> _window;
};

// What MainWindow.reveal does with the window and the host's launch splash.
class MainWindowOps {
public:
    virtual ~MainWindowOps() = default;
    virtual QCoro::Task<void> show() = 0;
    virtual QCoro::Task<void> focus() = 0;
    // Asks the host to take the launch splash away; every failure is ignored.
    virtual QCoro::Task<void> removeSplash() = 0;
};

class WindowManagerMainWindowOps final : public MainWindowOps {
public:
    WindowManagerMainWindowOps(AppWindow& window, BinaryMessenger& messenger);
    QCoro::Task<void> show() override;
    QCoro::Task<void> focus() override;
    QCoro::Task<void> removeSplash() override;
    // Tells the host whether start-up waits for the system keyring ("keyringWait" with a bool), so that its splash
    // says so; the reply is ignored.
    void sayKeyringWait(bool waiting);

private:
    AppWindow& _window;
    MethodChannel _splash;
};

// Decides when the main window comes forward and when the host is told to remove the launch splash: every
// reveal shows and focuses the window at once; the first one also waits for the start-up signal (the first
// frame, or the 5-second timer) and then sends "remove", exactly once per process.
class MainWindow final : public QObject {
    Q_OBJECT
public:
    static inline const QString kSplashChannel = QStringLiteral("tavelo/native_splash");

    explicit MainWindow(MainWindowOps& ops, QObject* parent = nullptr);

    QCoro::Task<void> reveal();
    // Gives the start-up signal (once) and reveals.
    QCoro::Task<void> revealAtStartup();
    // Answers the host's "reveal" on "tavelo/native_splash" with reveal(); any other method with nothing.
    void listenForReveal(BinaryMessenger& messenger);

    bool revealed() const { return _revealed; }
    bool firstFrameReached() const { return _firstFrame; }

Q_SIGNALS:
    void firstFrame();

private:
    MainWindowOps& _ops;
    bool _revealed = false;
    bool _firstFrame = false;
    std::optional<MethodChannel> _channel;
};

} // namespace tavelo::shell
