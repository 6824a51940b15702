#include "widgets/window_ops.h"

#include <QPointer>
#include <QTimer>

namespace tavelo::kit {

namespace {

// Answers on a later turn of the event loop, never from inside the call.
void answerLater(QObject* context, QJSValue done, QJSValue value)
{
    QTimer::singleShot(0, context, [done, value]() mutable {
        if (done.isCallable()) {
            done.call({value});
        }
    });
}

} // namespace

void WindowOps::isMaximized(QWindow* window, const QJSValue& done) const
{
    answerLater(const_cast<WindowOps*>(this), done,
        window ? QJSValue(window->windowStates().testFlag(Qt::WindowMaximized)) : QJSValue(QJSValue::NullValue));
}

void WindowOps::setMaximized(QWindow* window, bool maximized, const QJSValue& done) const
{
    if (window) {
        if (maximized) {
            window->showMaximized();
        } else {
            window->showNormal();
        }
    }
    answerLater(const_cast<WindowOps*>(this), done, QJSValue(window != nullptr));
}

bool WindowOps::startMove(QWindow* window) const
{
    return window && window->startSystemMove();
}

} // namespace tavelo::kit
