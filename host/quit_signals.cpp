/*
 * Carries process signals to the event loop as single bytes in a pipe: onQuitSignal() writes the
 * number, and _read() drains the pipe and emits received() once per byte. The pipe's ends are
 * globals because a C handler is given no object, and the write end doubles as the mark that some
 * object holds the signals.
 */
#include "quit_signals.h"

#include "tavelo_host_log.h"

#include <QSocketNotifier>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace tavelo::host {

namespace {

constexpr std::array kQuitSignals{SIGTERM, SIGINT};

// The pipe's ends; -1 while no object has them. Written by the constructor before the handlers exist, read by them.
std::atomic<int> g_writeEnd{-1};
int g_readEnd = -1;

extern "C" void onQuitSignal(int number)
{
    // write() may change errno, which the interrupted code may be about to read.
    const int saved = errno;
    const int fd = g_writeEnd.load(std::memory_order_relaxed);
    if (fd >= 0) {
        const auto byte = static_cast<unsigned char>(number);
        // A full pipe already holds a request: this one may be dropped.
        [[maybe_unused]] const ssize_t n = ::write(fd, &byte, 1);
    }
    errno = saved;
}

} // namespace

QuitSignals::QuitSignals(QObject* parent)
    : QObject(parent)
{
    if (g_writeEnd.load() >= 0) {
        qCWarning(lcTaveloHost) << "[Quit] the quit signals are handled already";
        return;
    }
    int fds[2];
    // Non-blocking matters at both ends: a full pipe cannot stall the handler, and the loop in
    // _read() ends once the pipe is empty.
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        qCWarning(lcTaveloHost) << "[Quit] no pipe for the quit signals:" << qt_error_string(errno);
        return;
    }
    g_readEnd = fds[0];
    g_writeEnd.store(fds[1]);
    _notifier = std::make_unique<QSocketNotifier>(g_readEnd, QSocketNotifier::Read);
    connect(_notifier.get(), &QSocketNotifier::activated, this, &QuitSignals::_read);

    // The handlers come last, when the pipe and its notifier are ready to take the first byte.
    struct sigaction action { };
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int number : kQuitSignals)
        ::sigaction(number, &action, nullptr);
    _installed = true;
}

QuitSignals::~QuitSignals()
{
    // An object that installed nothing must leave the pipe and handlers of the other one alone.
    if (!_installed)
        return;
    // The handlers go first, so that later signals do not write to a closed descriptor; the
    // notifier goes before the descriptor it watches.
    for (int number : kQuitSignals)
        ::signal(number, SIG_DFL);
    _notifier.reset();
    const int writeEnd = g_writeEnd.exchange(-1);
    ::close(writeEnd);
    ::close(g_readEnd);
    g_readEnd = -1;
}

QString QuitSignals::name(int number)
{
    switch (number) {
    case SIGTERM:
        return QStringLiteral("SIGTERM");
    case SIGINT:
        return QStringLiteral("SIGINT");
    default:
        return QStringLiteral("signal %1").arg(number);
    }
}

void QuitSignals::_read()
{
    unsigned char byte = 0;
    while (::read(g_readEnd, &byte, 1) == 1)
        Q_EMIT received(byte);
}

} // namespace tavelo::host
