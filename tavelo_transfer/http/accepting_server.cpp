#include "http/accepting_server.h"

#include <sys/socket.h>
#include <unistd.h>

namespace tavelo::http {

void AcceptingServer::incomingConnection(qintptr descriptor)
{
    if (onDescriptor)
        onDescriptor(descriptor);
    else
        ::close(int(descriptor));
}

void cutWithReset(QAbstractSocket* socket)
{
    const linger reset{1, 0};
    if (const qintptr fd = socket->socketDescriptor(); fd >= 0)
        ::setsockopt(int(fd), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    socket->abort();
    socket->deleteLater();
}

} // namespace tavelo::http
