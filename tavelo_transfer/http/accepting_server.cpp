/*
 * Drives accepting from a read notifier on the listening socket: each activation takes waiting
 * connections in a loop and passes their descriptors to the owner's callback. When accept fails in
 * a way the loop cannot get past, the notifier goes off and a single-shot timer turns it back on.
 * Closing stops both before the socket goes.
 */
#include "http/accepting_server.h"

#include <QPointer>

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace tavelo::http {

AcceptingServer::AcceptingServer(QObject* parent)
    : QTcpServer(parent)
{
    m_retry.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, &AcceptingServer::resume);
    connect(&m_pending, &QSocketNotifier::activated, this, &AcceptingServer::acceptPending);
}

AcceptingServer::~AcceptingServer()
{
    close();
}

bool AcceptingServer::listen(const QHostAddress& address, quint16 port)
{
    close();
    if (!QTcpServer::listen(address, port))
        return false;
    pauseAccepting(); // QTcpServer's own accepting never runs
    m_pending.setSocket(socketDescriptor());
    // setSocket() leaves the notifier disabled, so this must follow it.
    m_pending.setEnabled(true);
    return true;
}

void AcceptingServer::close()
{
    m_retry.stop();
    m_pending.setEnabled(false);
    // Let go of the descriptor before it closes, as the system may reuse its number.
    m_pending.setSocket(-1);
    QTcpServer::close();
}

void AcceptingServer::incomingConnection(qintptr descriptor)
{
    if (onDescriptor)
        onDescriptor(descriptor);
    else
        ::close(int(descriptor));
}

void AcceptingServer::acceptPending()
{
    // The owner's callback may delete this server; the loop condition checks self before touching
    // members again.
    const QPointer<AcceptingServer> self(this);
    for (int accepted = 0; accepted < kAcceptPerTurn && self && isListening();) {
        const int descriptor = ::accept4(int(socketDescriptor()), nullptr, nullptr, SOCK_CLOEXEC);
        if (descriptor >= 0) {
            ++accepted;
            incomingConnection(descriptor);
            continue;
        }
        switch (errno) {
        case EAGAIN:
#if EWOULDBLOCK != EAGAIN
        case EWOULDBLOCK:
#endif
            return;
        // That connection failed before it was taken; the next may be fine.
        case EINTR:
        case ECONNABORTED:
        case EPROTO:
        case ENETDOWN:
        case ENOPROTOOPT:
        case EHOSTDOWN:
        case ENONET:
        case EHOSTUNREACH:
        case EOPNOTSUPP:
        case ENETUNREACH:
            continue;
        case EMFILE:
        case ENFILE:
        case ENOBUFS:
        case ENOMEM:
            if (onOutOfDescriptors && onOutOfDescriptors())
                continue;
            break;
        default:
            break;
        }
        // The connection still waits, so an enabled notifier would fire again at once and spin.
        m_pending.setEnabled(false);
        m_retry.start(kAcceptRetry);
        return;
    }
}

void AcceptingServer::resume()
{
    if (isListening())
        m_pending.setEnabled(true);
}

void cutWithReset(QAbstractSocket* socket)
{
    // Linger on with zero seconds: closing discards unsent data and sends RST instead of FIN.
    const linger reset{1, 0};
    if (const qintptr fd = socket->socketDescriptor(); fd >= 0)
        ::setsockopt(int(fd), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    socket->abort();
    socket->deleteLater();
}

} // namespace tavelo::http
