#pragma once

#include "platform/secure_store.h"

#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace tavelo::lan {

// The one outcome of a wait that several paths may end: the first completion or failure counts, later ones are
// ignored. Shared by the waiter and the paths that end it:
//   auto outcome = std::make_shared<OneShot<QString>>();
//   ... outcome->complete(code) / outcome->fail(TransferException(...)) from any path ...
//   co_await awaitOneShot(outcome, limit);   // then outcome->error or *outcome->value
template <typename T = void> struct OneShot {
    using Value = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

    detail::TaskFinished signal;
    bool done = false;
    std::exception_ptr error;
    std::optional<Value> value;

    void complete(Value result = {})
    {
        if (std::exchange(done, true))
            return;
        value.emplace(std::move(result));
        Q_EMIT signal.finished();
    }
    template <typename E> void fail(E failure)
    {
        if (std::exchange(done, true))
            return;
        error = std::make_exception_ptr(std::move(failure));
        Q_EMIT signal.finished();
    }
};

// Waits until `shot` has its outcome, for at most `limit` when one is given; true when it has one.
template <typename T>
QCoro::Task<bool> awaitOneShot(std::shared_ptr<OneShot<T>> shot, std::optional<std::chrono::milliseconds> limit = {})
{
    if (!shot->done) {
        if (limit) {
            auto waiting = qCoro(&shot->signal, &detail::TaskFinished::finished, *limit);
            co_await std::move(waiting);
        } else {
            auto waiting = qCoro(&shot->signal, &detail::TaskFinished::finished);
            co_await std::move(waiting);
        }
    }
    co_return shot->done;
}

} // namespace tavelo::lan
