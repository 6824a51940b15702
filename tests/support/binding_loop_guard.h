#pragma once

// Makes a QML binding-loop warning a test failure, whenever in the run it is printed. One check, two ways in:
// - installBindingLoopGuard(): a message handler that passes every message on to the one before it. It sees all that
//   a GoogleTest program prints, and what a Qt Quick Test program prints outside QtTest's logging.
// - guardEngine(): while test functions run, QtTest's own message handler takes every message and passes none on, so
//   a Qt Quick Test program also hands each file's engine over (its qmlEngineAvailable); the engine's warnings are
//   checked as they are made, then printed as the engine would print them (through QtTest's handler, if it is in).
// A Qt Quick Test main:  installBindingLoopGuard(); return failOnBindingLoops(quick_test_main_with_setup(...));
// A GoogleTest main:     installBindingLoopGuard([](const QString& m) { ADD_FAILURE() << qPrintable(m); });

#include <QMessageLogger>
#include <QObject>
#include <QQmlEngine>
#include <QQmlError>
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

// True while guardEngine() prints a warning it has already checked.
inline thread_local bool printingCheckedWarning = false;

inline void checkWarning(QtMsgType type, const QString& message)
{
    BindingLoopGuardState& state = bindingLoopGuardState();
    if (type == QtWarningMsg && message.contains(QLatin1String("Binding loop detected"))) {
        ++state.loops;
        if (state.onLoop)
            state.onLoop(message);
    }
}

inline void bindingLoopGuardHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    BindingLoopGuardState& state = bindingLoopGuardState();
    if (state.previous)
        state.previous(type, context, message);
    if (!printingCheckedWarning)
        checkWarning(type, message);
}

} // namespace detail

inline void installBindingLoopGuard(std::function<void(const QString&)> onLoop = {})
{
    detail::BindingLoopGuardState& state = detail::bindingLoopGuardState();
    state.onLoop = std::move(onLoop);
    state.previous = qInstallMessageHandler(detail::bindingLoopGuardHandler);
}

// Checks the warnings of `engine` when it makes them, whatever message handler is in place.
inline void guardEngine(QQmlEngine& engine)
{
    engine.setOutputWarningsToStandardError(false);
    QObject::connect(&engine, &QQmlEngine::warnings, &engine, [](const QList<QQmlError>& errors) {
        for (const QQmlError& error : errors) {
            const QString text = error.toString();
            detail::checkWarning(error.messageType() == QtFatalMsg ? QtWarningMsg : error.messageType(), text);
            detail::printingCheckedWarning = true;
            const QByteArray file = error.url().toString().toLatin1();
            const QMessageLogger log(file.constData(), error.line(), nullptr);
            switch (error.messageType()) {
            case QtDebugMsg:
                log.debug().noquote().nospace() << text;
                break;
            case QtInfoMsg:
                log.info().noquote().nospace() << text;
                break;
            case QtCriticalMsg:
                log.critical().noquote().nospace() << text;
                break;
            case QtWarningMsg:
            case QtFatalMsg:
                log.warning().noquote().nospace() << text;
                break;
            }
            detail::printingCheckedWarning = false;
        }
    });
}

// The binding-loop warnings seen since the guard was installed.
inline int bindingLoopsSeen()
{
    return detail::bindingLoopGuardState().loops.load();
}

// The exit status of a run given its own: a run that printed a binding loop fails.
inline int failOnBindingLoops(int rc)
{
    if (bindingLoopsSeen() == 0)
        return rc;
    qCritical("FAIL: %d QML binding loop warning(s) printed above", bindingLoopsSeen());
    return rc != 0 ? rc : 1;
}

} // namespace tavelo::test
