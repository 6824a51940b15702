#pragma once

#include "platform/secure_store.h"

#include <QObject>
#include <QTimer>

#include <chrono>
#include <memory>

namespace tavelo::shell {

// Tells when the system keyring keeps start-up waiting: an unlock or create prompt that the user has not answered
// (maybe on another workspace or behind a locked screen), or a keyring that does not answer at all.
//   auto watch = std::make_shared<KeyringWaitWatch>();
//   connect(watch.get(), &KeyringWaitWatch::waitingChanged, [](bool waiting) { splash.sayKeyringWait(waiting); });
//   auto store = watchedSecureStore(systemSecureStore(), watch);
//
// waitingChanged(true) comes once a call of the watched store has been unanswered for `patience`;
// waitingChanged(false) once no call is left unanswered. A call that never ends keeps it waiting: its caller's
// own time limit decides what happens then.
class KeyringWaitWatch final : public QObject {
    Q_OBJECT
public:
    // Long enough for an unlocked keyring to answer on a loaded machine, short enough to explain a prompt early.
    static constexpr std::chrono::milliseconds kPatience{1500};

    explicit KeyringWaitWatch(std::chrono::milliseconds patience = kPatience);

    bool waiting() const { return _waiting; }
    int unanswered() const { return _unanswered; }

    // Around each call of the watched store.
    void callStarted();
    void callEnded();

Q_SIGNALS:
    void waitingChanged(bool waiting);

private:
    QTimer _patience;
    int _unanswered = 0;
    bool _waiting = false;
};

// A secure store that passes every call to `store` and counts it in `watch`, which it keeps alive (also for calls
// that end after their caller stopped waiting).
std::shared_ptr<SecureStore> watchedSecureStore(
    std::shared_ptr<SecureStore> store, std::shared_ptr<KeyringWaitWatch> watch);

} // namespace tavelo::shell
