// Line commands for the headless test peer: with --commands it reads one command a line from standard input
// ("<name> <arg> ..."; arguments split like a shell, so quote paths with spaces), runs it and prints
// "ok <name> <result>" or "error <name>: <message>" on one line of standard output. Commands run one after another.
#pragma once

#include "services/native_transfer_service.h"

#include <qcoro/qcorotask.h>

#include <QString>
#include <QStringList>

#include <functional>

namespace tavelo::testpeer {

// A command's result text goes after "ok <name> "; a thrown exception becomes "error <name>: <what()>".
using Command = std::function<QCoro::Task<QString>(lan::NativeTransferService& service, QStringList args)>;

void registerCommand(const QString& name, Command command);

// Prints a line at once (for events that arrive between commands), flushing standard output.
void printLine(const QString& line);

// Starts reading standard input; quits the application at its end or at the command "quit".
void startCommandLoop(lan::NativeTransferService& service);

} // namespace tavelo::testpeer
