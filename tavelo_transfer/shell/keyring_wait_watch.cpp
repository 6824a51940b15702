/*
 * Wraps a secure store so that each call is counted in a shared watch from its start to its end.
 * The first pending call starts a single-shot timer; if calls are still pending when it fires, the
 * watch reports waiting, and it reports the end when the count is back at zero.
 */
#include "shell/keyring_wait_watch.h"

#include "tavelo_shell_log.h"

namespace tavelo::shell {

namespace {

class WatchedSecureStore final : public SecureStore {
public:
    WatchedSecureStore(std::shared_ptr<SecureStore> inner, std::shared_ptr<KeyringWaitWatch> watch)
        : _inner(std::move(inner))
        , _watch(std::move(watch))
    {
    }

    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        return counted(_inner->read(std::move(key)), _watch);
    }
    QCoro::Task<void> write(QString key, QString value) override
    {
        return counted(_inner->write(std::move(key), std::move(value)), _watch);
    }
    QCoro::Task<void> deleteKey(QString key) override { return counted(_inner->deleteKey(std::move(key)), _watch); }
    QCoro::Task<void> deleteAll() override { return counted(_inner->deleteAll(), _watch); }

private:
    // The watch comes by value: a call left behind by its caller's time limit may end after this store is gone.
    template <typename T> static QCoro::Task<T> counted(QCoro::Task<T> call, std::shared_ptr<KeyringWaitWatch> watch)
    {
        watch->callStarted();
        // The destructor counts the call down on every exit, also when the inner call throws.
        // Without that the count would never return to zero and the watch would stay waiting.
        struct Ended {
            KeyringWaitWatch& watch;
            ~Ended() { watch.callEnded(); }
        } ended{*watch};
        co_return co_await std::move(call);
    }

    std::shared_ptr<SecureStore> _inner;
    std::shared_ptr<KeyringWaitWatch> _watch;
};

} // namespace

KeyringWaitWatch::KeyringWaitWatch(std::chrono::milliseconds patience)
{
    _patience.setSingleShot(true);
    _patience.setInterval(patience);
    connect(&_patience, &QTimer::timeout, this, [this] {
        if (_unanswered == 0 || _waiting)
            return;
        _waiting = true;
        qCInfo(lcTaveloShell) << "[Keyring] waiting for the system keyring (an unlock or create prompt may be open)";
        Q_EMIT waitingChanged(true);
    });
}

std::shared_ptr<SecureStore> watchedSecureStore(
    std::shared_ptr<SecureStore> store, std::shared_ptr<KeyringWaitWatch> watch)
{
    return std::make_shared<WatchedSecureStore>(std::move(store), std::move(watch));
}

void KeyringWaitWatch::callStarted()
{
    // Only the step from 0 to 1 starts the timer. With a patience of 1500 ms, a second call at
    // 1000 ms doesn't push the report beyond 1500 ms.
    if (_unanswered++ == 0)
        _patience.start();
}

void KeyringWaitWatch::callEnded()
{
    if (--_unanswered > 0)
        return;
    _patience.stop();
    // When the last answer came before the timer fired, nothing was announced, so nothing is taken
    // back: each false follows a true.
    if (!_waiting)
        return;
    _waiting = false;
    qCInfo(lcTaveloShell) << "[Keyring] the system keyring answered";
    Q_EMIT waitingChanged(false);
}

} // namespace tavelo::shell
