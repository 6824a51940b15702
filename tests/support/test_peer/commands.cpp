/*
 * Turns standard input into a queue of lines and runs them one at a time as coroutines on the Qt
 * event loop. A socket notifier reads bytes, cuts them into lines and starts drain(), which looks
 * each command up in the shared table and prints its outcome. Reading goes on while a command is
 * suspended, so later lines just queue up. The table and the loop state are function-local
 * statics, which lets other source files register commands during static initialization.
 */
#include "commands.h"

#include <QCoreApplication>
#include <QHash>
#include <QProcess>
#include <QQueue>
#include <QSocketNotifier>

#include <cstdio>
#include <exception>
#include <unistd.h>

namespace tavelo::testpeer {
namespace {

QHash<QString, Command>& table()
{
    static QHash<QString, Command> commands;
    return commands;
}

struct Loop {
    lan::NativeTransferService* service = nullptr;
    QByteArray pending;
    QQueue<QString> lines;
    bool running = false;
    bool ended = false;
};

Loop& loop()
{
    static Loop state;
    return state;
}

QCoro::Task<void> drain()
{
    Loop& l = loop();
    l.running = true;
    while (!l.lines.isEmpty()) {
        const QStringList words = QProcess::splitCommand(l.lines.dequeue());
        if (words.isEmpty())
            continue;
        const QString name = words.first();
        if (name == QLatin1String("quit")) {
            QCoreApplication::exit(0);
            break;
        }
        const auto it = table().constFind(name);
        if (it == table().constEnd()) {
            printLine(QStringLiteral("error %1: unknown command").arg(name));
            continue;
        }
        try {
            auto running = (*it)(*l.service, words.mid(1));
            const QString result = co_await std::move(running);
            printLine(QStringLiteral("ok %1 %2").arg(name, result).trimmed());
        } catch (const std::exception& e) {
            printLine(QStringLiteral("error %1: %2").arg(name, QString::fromUtf8(e.what())));
        }
    }
    l.running = false;
    // Input may end while a command is still suspended; the exit then waits until the queued lines
    // have run.
    if (l.ended)
        QCoreApplication::exit(0);
}

} // namespace

void registerCommand(const QString& name, Command command)
{
    table().insert(name, std::move(command));
}

void printLine(const QString& line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

void startCommandLoop(lan::NativeTransferService& service)
{
    loop().service = &service;
    auto* notifier = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [notifier] {
        Loop& l = loop();
        char buffer[4096];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            // At end of input the descriptor stays readable, so an enabled notifier would fire
            // without pause.
            notifier->setEnabled(false);
            l.ended = true;
        } else {
            l.pending.append(buffer, n);
        }
        qsizetype newline;
        // A read can stop mid-line: after "a\nb", "a" is queued and "b" stays pending until its
        // newline comes.
        while ((newline = l.pending.indexOf('\n')) >= 0) {
            l.lines.enqueue(QString::fromUtf8(l.pending.left(newline)));
            l.pending.remove(0, newline + 1);
        }
        // A second drain() would overlap the suspended command; the running one picks up the new
        // lines itself.
        if (!l.running)
            drain();
    });
}

} // namespace tavelo::testpeer
