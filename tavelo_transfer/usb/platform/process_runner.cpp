/*
 * Runs child processes through QProcess in coroutines, so the event loop keeps turning while a
 * program starts, works or is being killed. A request is resolved to an executable, started, given
 * its input and awaited up to its limit. A program that is missing, does not start or overruns
 * comes back as an outcome with a reason in stderr_. isFolder goes through run as well and looks
 * only at the exit code.
 */
#include "process_runner.h"

#include <qcoro/qcoroprocess.h>
#include <qcoro/qcorotimer.h>

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

namespace tavelo::usb {

namespace {

ProcessOutcome notRun(ProcessOutcome::Ending ending, QString reason)
{
    ProcessOutcome out;
    out.ending = ending;
    out.stderr_ = std::move(reason);
    return out;
}

QString locate(const QString& program)
{
    if (program.contains(QLatin1Char('/'))) {
        const QFileInfo info(program);
        return info.isFile() && info.isExecutable() ? info.absoluteFilePath() : QString();
    }
    return QStandardPaths::findExecutable(program);
}

} // namespace

QCoro::Task<ProcessOutcome> QtProcessRunner::run(ProcessRequest request)
{
    const QString path = locate(request.program);
    if (path.isEmpty())
        co_return notRun(ProcessOutcome::Ending::notFound, request.program + QStringLiteral(" was not found"));

    QProcess process;
    // setProcessEnvironment replaces the whole environment, so the entries are laid over a copy of
    // the inherited one; otherwise the child would lose PATH and the rest.
    if (!request.environment.isEmpty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Splits at the first "=" only: "A=b=c" sets A to "b=c".
        for (const QString& entry : std::as_const(request.environment))
            env.insert(entry.section(QLatin1Char('='), 0, 0), entry.section(QLatin1Char('='), 1));
        process.setProcessEnvironment(env);
    }
    process.start(path, request.arguments);
    if (!co_await qCoro(process).waitForStarted(kStartLimit))
        co_return notRun(ProcessOutcome::Ending::failedToStart, process.errorString());
    if (!request.input.isEmpty())
        process.write(request.input);
    // Closed even without input, so a program that reads to the end of its input does not wait
    // forever.
    process.closeWriteChannel();

    if (!co_await qCoro(process).waitForFinished(request.limit)) {
        process.kill();
        // Destroying a QProcess that still runs blocks the thread, so the killed child gets up to
        // a second to end while the event loop runs.
        co_await qCoro(process).waitForFinished(std::chrono::milliseconds(1000));
        co_return notRun(ProcessOutcome::Ending::timedOut,
            QStringLiteral("%1 did not finish within %2 s").arg(request.program).arg(request.limit.count() / 1000));
    }
    ProcessOutcome out;
    // After a crash `ending` stays at its default, exited, and the -1 makes succeeded() false.
    out.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    out.stdout_ = QString::fromLocal8Bit(process.readAllStandardOutput());
    out.stderr_ = QString::fromLocal8Bit(process.readAllStandardError());
    co_return out;
}

QCoro::Task<void> QtProcessRunner::pause(std::chrono::milliseconds pause)
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(pause);
    co_await qCoro(timer).waitForTimeout();
}

QCoro::Task<bool> QtProcessRunner::isFolder(QString path)
{
    // No braced lists in coroutines: g++ 12 miscompiles their backing arrays ("array used as initializer").
    ProcessRequest request;
    request.program = QStringLiteral("test");
    request.arguments = QStringList() << QStringLiteral("-d") << path;
    const ProcessOutcome out = co_await run(std::move(request));
    co_return out.succeeded();
}

} // namespace tavelo::usb
