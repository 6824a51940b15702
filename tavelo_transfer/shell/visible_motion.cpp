/*
 * Folds the application's state, the window's state and the desktop's motion setting into three
 * flags, and calls the owner's hook after each event. follow() wires live objects to the same
 * event methods that can also be called by hand, so both routes behave alike. dispose() clears
 * _mounted, which the event methods check before they touch a flag.
 */
#include "shell/visible_motion.h"

#include "theme/system_appearance.h"

#include <QGuiApplication>
#include <QWindow>

namespace tavelo::shell {

VisibleMotion::VisibleMotion(std::function<void()> onMotionAllowedChanged, QObject* parent)
    : QObject(parent)
    , _hook(std::move(onMotionAllowedChanged))
{
}

VisibleMotion::~VisibleMotion()
{
    dispose();
}

bool VisibleMotion::isActiveState(Qt::ApplicationState state)
{
    return state == Qt::ApplicationActive || state == Qt::ApplicationInactive;
}

void VisibleMotion::applicationStateChanged(Qt::ApplicationState state)
{
    if (!_mounted)
        return;
    _active = isActiveState(state);
    notify();
}

void VisibleMotion::reducedMotionChanged(bool reduced)
{
    if (!_mounted)
        return;
    _reducedMotion = reduced;
    notify();
}

void VisibleMotion::setMinimised(bool minimised)
{
    if (!_mounted)
        return;
    _minimised = minimised;
    notify();
}

void VisibleMotion::notify()
{
    if (_hook)
        _hook();
}

void VisibleMotion::follow(QWindow* window, kit::SystemMotion* motion)
{
    // Without this, a second follow() would deliver each application event twice and keep
    // listening to the former window.
    for (const QMetaObject::Connection& c : std::as_const(_connections))
        disconnect(c);
    _connections.clear();
    _window = window;
    _motion = motion;
    if (!_mounted)
        return;
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        _connections << connect(
            app, &QGuiApplication::applicationStateChanged, this, &VisibleMotion::applicationStateChanged);
        // Set directly, without notify(): the hook runs at the end of this method, once the
        // window's flag is up to date too.
        _active = isActiveState(QGuiApplication::applicationState());
    }
    if (window) {
        _connections << connect(window, &QWindow::windowStateChanged, this, [this](Qt::WindowState state) {
            if (state == Qt::WindowMinimized)
                windowMinimised();
            else
                windowRestored();
        });
        _connections << connect(window, &QWindow::visibleChanged, this, [this](bool visible) {
            if (visible)
                windowShown();
            else
                windowHidden();
        });
        _connections << connect(window, &QWindow::activeChanged, this, [this] {
            if (_window && _window->isActive())
                windowFocused();
        });
        // A window that is not shown yet counts as minimised, so motion stays off until
        // visibleChanged(true) arrives.
        _minimised = (window->windowStates() & Qt::WindowMinimized) || !window->isVisible();
    }
    if (motion) {
        _connections << connect(motion, &kit::SystemMotion::changed, this,
            [this] { reducedMotionChanged(_motion && _motion->reducedMotion()); });
        // This event calls notify() itself, which is why only the other branch does so explicitly.
        reducedMotionChanged(motion->reducedMotion());
    } else {
        notify();
    }
}

void VisibleMotion::dispose()
{
    _mounted = false;
    for (const QMetaObject::Connection& c : std::as_const(_connections))
        disconnect(c);
    _connections.clear();
}

} // namespace tavelo::shell
