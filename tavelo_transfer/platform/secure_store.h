#pragma once

#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotask.h>

#include <QObject>
#include <QString>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>

namespace tavelo {

// A failure reported by the secure store: a code, a message and details, as the keychain layer gives them.
// Codes on Linux: the names of the keychain library's errors ("AccessDeniedByUser", "AccessDenied",
// "NoBackendAvailable", "CouldNotDeleteEntry", "OtherError", ...) and "StorageError" for an item whose stored
// bytes cannot be read (its message then contains "parse_error").
class SecureStoreError : public std::runtime_error {
public:
    SecureStoreError(QString code, QString message, QString details = {});
    const QString& code() const { return _code; }
    const QString& message() const { return _message; }
    const QString& details() const { return _details; }

private:
    QString _code;
    QString _message;
    QString _details;
};

// A secure-store call that did not finish within its caller's time limit.
class SecureStoreTimeout : public std::runtime_error {
public:
    explicit SecureStoreTimeout(std::chrono::milliseconds limit);
};

inline const QString kSecureStoreUserRefusedCode = QStringLiteral("AccessDeniedByUser");
inline const QString kSecureStoreStorageErrorCode = QStringLiteral("StorageError");

// A secure key-value store for secrets: text values under text keys. Every call may fail with a
// SecureStoreError; none sets a time limit of its own (callers wrap calls in withTimeLimit).
class SecureStore {
public:
    virtual ~SecureStore() = default;
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<void> write(QString key, QString value) = 0;
    virtual QCoro::Task<void> deleteKey(QString key) = 0;
    // Deletes every item of this store.
    virtual QCoro::Task<void> deleteAll() = 0;
};

// True for a secure-store error that means the user refused (cancelled) the keychain's prompt.
bool isUserRefusal(const std::exception_ptr& error);

namespace detail {

class TaskFinished : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void finished();
};

template <typename T> struct TimedState {
    TaskFinished signal;
    bool done = false;
    std::exception_ptr error;
    std::optional<T> value;
};

template <> struct TimedState<void> {
    TaskFinished signal;
    bool done = false;
    std::exception_ptr error;
};

template <typename T> QCoro::Task<void> runInto(QCoro::Task<T> task, std::shared_ptr<TimedState<T>> state)
{
    try {
        if constexpr (std::is_void_v<T>)
            co_await std::move(task);
        else
            state->value.emplace(co_await std::move(task));
    } catch (...) {
        state->error = std::current_exception();
    }
    state->done = true;
    Q_EMIT state->signal.finished();
}

} // namespace detail

// Awaits `task` for at most `limit`; past it, fails with SecureStoreTimeout and leaves the task to finish
// (or hang) on its own, its result dropped.
template <typename T> QCoro::Task<T> withTimeLimit(QCoro::Task<T> task, std::chrono::milliseconds limit)
{
    auto state = std::make_shared<detail::TimedState<T>>();
    // The runner goes as far as it can at once; if it has to wait, it finishes from the event loop later,
    // so listening for its end only now loses nothing.
    auto runner = detail::runInto<T>(std::move(task), state);
    if (!state->done)
        co_await qCoro(&state->signal, &detail::TaskFinished::finished, limit);
    if (!state->done)
        throw SecureStoreTimeout(limit);
    if (state->error)
        std::rethrow_exception(state->error);
    if constexpr (!std::is_void_v<T>)
        co_return std::move(*state->value);
}

} // namespace tavelo
