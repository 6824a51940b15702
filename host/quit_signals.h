#pragma once

#include <QObject>

#include <memory>

class QSocketNotifier;

namespace tavelo::host {

// SIGTERM and SIGINT (a desktop's logout, kill, Ctrl+C in a terminal) as a Qt signal on the event loop, so that they
// run the same quit as closing the window instead of ending the process where it stands.
//   QuitSignals quit;
//   connect(&quit, &QuitSignals::received, [&](int number) { appRequestQuit(); });
//
// The C handler only writes the signal's number to a pipe (async-signal-safe); a socket notifier reads it on the
// thread that made the object. One object per process: a second one installs nothing and never emits. Destroying
// it puts the default handlers back.
class QuitSignals final : public QObject {
    Q_OBJECT
public:
    explicit QuitSignals(QObject* parent = nullptr);
    ~QuitSignals() override;

    // False when the pipe or the handlers could not be set up (or another object has them).
    bool installed() const { return _installed; }

    // "SIGTERM", "SIGINT", else "signal <number>".
    static QString name(int number);

Q_SIGNALS:
    void received(int number);

private:
    void _read();

    bool _installed = false;
    std::unique_ptr<QSocketNotifier> _notifier;
};

} // namespace tavelo::host
