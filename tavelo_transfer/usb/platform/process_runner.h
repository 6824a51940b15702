#pragma once

// Runs a program as a child process and collects what it wrote, without a shell and without ever failing.
//
//   QtProcessRunner runner;
//   const ProcessOutcome out = co_await runner.run({.program = "gio", .arguments = {"info", uri},
//                                                   .limit = std::chrono::seconds(20)});
//   if (out.exited() && out.exitCode == 0) ... out.stdout_
//
// The program is looked up on PATH (or taken as a path when it holds a "/") and started directly with the
// arguments, so no argument is ever read by a shell. `input` is written to its standard input, which is then
// closed: secrets go there, never into an argument. A program that is still running when `limit` has passed is
// killed. Tests put a runner with scripted outcomes and a clock they move in its place.

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>

namespace tavelo::usb {

struct ProcessRequest {
    QString program;
    QStringList arguments;
    QByteArray input; // written to standard input, which is then closed
    std::chrono::milliseconds limit{20'000};
    QStringList environment; // "NAME=value" entries added to the inherited environment
};

struct ProcessOutcome {
    enum class Ending {
        exited, // the program ended by itself (exitCode holds its code; -1 after a crash)
        notFound, // no such program
        failedToStart,
        timedOut, // killed after the request's limit
    };

    Ending ending = Ending::exited;
    int exitCode = -1;
    QString stdout_;
    QString stderr_; // when the program did not end by itself: the reason, as text

    bool exited() const { return ending == Ending::exited; }
    bool succeeded() const { return exited() && exitCode == 0; }
};

class ProcessRunner {
public:
    virtual ~ProcessRunner() = default;
    virtual QCoro::Task<ProcessOutcome> run(ProcessRequest request) = 0;
    // Resumes after `pause`.
    virtual QCoro::Task<void> pause(std::chrono::milliseconds pause) = 0;
    // Whether `path` is an existing folder. Asked in a child process: the folder may be a drive that this very
    // process serves, which could not answer while the event loop waited on the file system.
    virtual QCoro::Task<bool> isFolder(QString path) = 0;
};

// ProcessRunner over QProcess and Qt's timers.
class QtProcessRunner final : public ProcessRunner {
public:
    // How long a program may take to start before it counts as failed to start.
    static constexpr std::chrono::milliseconds kStartLimit{10'000};

    QCoro::Task<ProcessOutcome> run(ProcessRequest request) override;
    QCoro::Task<void> pause(std::chrono::milliseconds pause) override;
    QCoro::Task<bool> isFolder(QString path) override;
};

} // namespace tavelo::usb
