#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QTimer>

#include <memory>

class QWindow;

namespace tavelo {
class PreferenceStore;
}

namespace tavelo::shell {

// The window as the geometry keys describe it: the client area (without the desktop's frame, which is what the
// host restores, so a saved frame would make the window creep by the frame's size at every launch) and its
// position relative to the first screen's top-left corner.
struct WindowSnapshot {
    bool maximized = false;
    QRect clientGeometry; // global logical pixels
    QPoint firstScreenTopLeft; // the primary screen's top-left corner
};

// Writes the geometry keys: unless maximised, the doubles "window_width", "window_height", "window_x" and
// "window_y" in this order; always the bool "window_maximized". So while maximised only "window_maximized"
// changes and the last unmaximised frame stays stored.
void saveWindowState(PreferenceStore& prefs, const WindowSnapshot& snapshot);

// The snapshot of a live window.
WindowSnapshot snapshotOf(const QWindow& window);

// Saves the geometry keys on every move, resize, maximise and unmaximise of the window, and makes them durable
// (PreferenceStore::sync) once the window has been still for kSyncDelay, and at once through saveNow().
//   WindowGeometrySaver saver(window, prefs);
//   ... at quit: saver.saveNow();
class WindowGeometrySaver final : public QObject {
    Q_OBJECT
public:
    static constexpr int kSyncDelayMs = 1000;

    WindowGeometrySaver(QWindow& window, std::shared_ptr<PreferenceStore> prefs, int syncDelayMs = kSyncDelayMs,
        QObject* parent = nullptr);

    // Writes the keys and syncs now.
    void saveNow();
    bool syncPending() const { return _syncTimer.isActive(); }

private:
    void _onWindowEvent();

    QPointer<QWindow> _window;
    std::shared_ptr<PreferenceStore> _prefs;
    QTimer _syncTimer;
};

} // namespace tavelo::shell
