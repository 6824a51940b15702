#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class QWindow;

namespace tavelo::kit {
class SystemMotion;
}

namespace tavelo::shell {

// When decorative animation may run: while the application is active, the window is neither minimised nor
// hidden, and the desktop does not ask for reduced motion. The owner's hook runs after every event, also when
// nothing changed, so it must be idempotent (start what should run and is not running, stop what runs and should
// not).
//   VisibleMotion motion([&] { motion.motionAllowed() ? drift.start() : drift.stop(); });
//   motion.follow(window, systemMotion);   // or feed the events by hand, as the tests do
//
// The events: the application's state (active or inactive count as active; hidden and suspended do not); the
// window minimised, hidden (minimised := true), restored, shown, focused (minimised := false); the desktop's
// reduced-motion value. After dispose() (or destruction) events do nothing.
class VisibleMotion final : public QObject {
    Q_OBJECT
public:
    explicit VisibleMotion(std::function<void()> onMotionAllowedChanged, QObject* parent = nullptr);
    ~VisibleMotion() override;

    bool active() const { return _active; }
    bool reducedMotion() const { return _reducedMotion; }
    bool minimised() const { return _minimised; }
    bool motionAllowed() const { return _active && !_reducedMotion && !_minimised; }

    // Events.
    void applicationStateChanged(Qt::ApplicationState state);
    void reducedMotionChanged(bool reduced);
    void windowMinimised() { setMinimised(true); }
    void windowHidden() { setMinimised(true); }
    void windowRestored() { setMinimised(false); }
    void windowShown() { setMinimised(false); }
    void windowFocused() { setMinimised(false); }

    // Follows the application's state, the window's state, visibility and focus, and the motion source (either
    // may be null). The current application state and motion value are taken at once, each as its event.
    void follow(QWindow* window, kit::SystemMotion* motion);
    // Stops following; later events do nothing.
    void dispose();

    // The active flag an application state gives.
    static bool isActiveState(Qt::ApplicationState state);

private:
    void setMinimised(bool minimised);
    void notify();

    std::function<void()> _hook;
    bool _active = true;
    bool _reducedMotion = false;
    bool _minimised = false;
    bool _mounted = true;
    QPointer<QWindow> _window;
    QPointer<kit::SystemMotion> _motion;
    QList<QMetaObject::Connection> _connections;
};

} // namespace tavelo::shell
