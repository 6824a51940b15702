/*
 * Records the window's place and size in two stages: each geometry event writes the keys to the
 * preference store, while the costlier sync waits for a pause in the events. saveWindowState()
 * works from a snapshot alone and needs no live window.
 */
#include "shell/window_geometry.h"

#include "platform/preference_store.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

namespace tavelo::shell {

void saveWindowState(PreferenceStore& prefs, const WindowSnapshot& snapshot)
{
    if (!snapshot.maximized) {
        const QRect& g = snapshot.clientGeometry;
        prefs.setDouble(QStringLiteral("window_width"), g.width());
        prefs.setDouble(QStringLiteral("window_height"), g.height());
        // Stored relative to the primary screen: a window at x = 2020 on a screen that starts at
        // 1920 is stored as 100.
        prefs.setDouble(QStringLiteral("window_x"), g.x() - snapshot.firstScreenTopLeft.x());
        prefs.setDouble(QStringLiteral("window_y"), g.y() - snapshot.firstScreenTopLeft.y());
    }
    prefs.setBool(QStringLiteral("window_maximized"), snapshot.maximized);
}

WindowSnapshot snapshotOf(const QWindow& window)
{
    const QScreen* primary = QGuiApplication::primaryScreen();
    return {.maximized = (window.windowStates() & Qt::WindowMaximized) != 0,
        .clientGeometry = window.geometry(),
        .firstScreenTopLeft = primary ? primary->geometry().topLeft() : QPoint()};
}

WindowGeometrySaver::WindowGeometrySaver(
    QWindow& window, std::shared_ptr<PreferenceStore> prefs, int syncDelayMs, QObject* parent)
    : QObject(parent)
    , _window(&window)
    , _prefs(std::move(prefs))
{
    _syncTimer.setSingleShot(true);
    _syncTimer.setInterval(syncDelayMs);
    connect(&_syncTimer, &QTimer::timeout, this, [this] { _prefs->sync(); });
    for (auto signal : {&QWindow::xChanged, &QWindow::yChanged, &QWindow::widthChanged, &QWindow::heightChanged})
        connect(&window, signal, this, &WindowGeometrySaver::_onWindowEvent);
    connect(&window, &QWindow::windowStateChanged, this, &WindowGeometrySaver::_onWindowEvent);
}

void WindowGeometrySaver::_onWindowEvent()
{
    // Events of a window that is not visible are ignored; saveNow() has no such condition.
    if (!_window || !_window->isVisible())
        return;
    saveWindowState(*_prefs, snapshotOf(*_window));
    // Starting a running timer begins its delay again, so a long drag ends in one sync.
    _syncTimer.start();
}

void WindowGeometrySaver::saveNow()
{
    _syncTimer.stop();
    // Even when the window is already gone, the sync below still covers values written by earlier
    // events.
    if (_window)
        saveWindowState(*_prefs, snapshotOf(*_window));
    _prefs->sync();
}

} // namespace tavelo::shell
