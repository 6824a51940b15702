#pragma once

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>

namespace tavelo::shell {

// Closing the application: release (end the transfers under way, then the USB devices), save, exit; each step
// once.
//   AppQuit quit([&] { return adb.shutdown(); }, [&] { saver.saveNow(); }, [] { QCoreApplication::exit(0); });
//   connect(window, &QQuickWindow::closing, [&] { quit.request(); });
//
// The release closes every ADB connection through the native core, where one lock serialises every ADB
// operation: a connection that hangs would hold the exit for ever. So the release gets kReleaseLimit; when it
// has not finished by then, the application saves and exits anyway. Errors of the release are ignored.
class AppQuit final : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kReleaseLimit{3000};

    using Release = std::function<QCoro::Task<void>()>;

    AppQuit(Release releaseUsb, std::function<void()> save, std::function<void()> exit,
        std::chrono::milliseconds releaseLimit = kReleaseLimit, QObject* parent = nullptr);

    // Starts the sequence; later calls do nothing.
    void request();
    bool requested() const { return _requested; }
    bool finished() const { return _finished; }

Q_SIGNALS:
    // The release did not finish within the limit.
    void releaseTimedOut();

private:
    QCoro::Task<void> _release();
    void _finish();

    Release _releaseUsb;
    std::function<void()> _save;
    std::function<void()> _exit;
    QTimer _limit;
    bool _requested = false;
    bool _finished = false;
};

} // namespace tavelo::shell
