#pragma once

// Makes a QML binding-loop warning a test failure: installs a message handler that passes every message on to the
// one before it and reports each "Binding loop detected" warning to `onLoop` (also counted).

#include <QString>
#include <QtGlobal>

#include <atomic>
#include <functional>
#include <utility>

namespace tavelo::test {

namespace detail {

struct BindingLoopGuardState {
    QtMessageHandler previous = nullptr;
    std::function<void(const QString&)> onLoop;
    std::atomic<int> loops{0};
};

inline BindingLoopGuardState& bindingLoopGuardState()
{
    static BindingLoopGuardState state;
    return state;
}

inline void bindingLoopGuardHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    BindingLoopGuardState& state = bindingLoopGuardState();
    if (state.previous)
        state.previous(type, context, message);
    if (type == QtWarningMsg && message.contains(QLatin1String("Binding loop detected"))) {
        ++state.loops;
        if (state.onLoop)
            state.onLoop(message);
    }
}

} // namespace detail

inline void installBindingLoopGuard(std::function<void(const QString&)> onLoop = {})
{
    detail::BindingLoopGuardState& state = detail::bindingLoopGuardState();
    state.onLoop = std::move(onLoop);
    state.previous = qInstallMessageHandler(detail::bindingLoopGuardHandler);
}

// The binding-loop warnings seen since the guard was installed.
inline int bindingLoopsSeen()
{
    return detail::bindingLoopGuardState().loops.load();
}

} // namespace tavelo::test

namespace tavelo::test {

// The exit status of a run given its own: a run that printed a binding loop fails.
inline int failOnBindingLoops(int rc)
{
    if (bindingLoopsSeen() == 0)
        return rc;
    qCritical("FAIL: %d QML binding loop warning(s) printed above", bindingLoopsSeen());
    return rc != 0 ? rc : 1;
}

} // namespace tavelo::test
