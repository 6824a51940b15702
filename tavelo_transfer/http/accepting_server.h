#pragma once

// A listening socket that hands every accepted connection over at once, as a bare descriptor:
//
//   AcceptingServer listener;
//   listener.onDescriptor = [](qintptr fd) { auto* socket = new QSslSocket; socket->setSocketDescriptor(fd); ... };
//   listener.listen(QHostAddress::AnyIPv4, port);
//
// Nothing waits in a queue of pending connections whose limit would stop the accepting (a QTcpServer stops taking
// connections from the system while its queue is full, and a QSslServer counts sockets still in their handshake
// in it): limits on open connections are the owner's, applied after acceptance. Without onDescriptor a connection
// is closed at once.

#include <QAbstractSocket>
#include <QTcpServer>

#include <functional>

namespace tavelo::http {

class AcceptingServer final : public QTcpServer {
public:
    using QTcpServer::QTcpServer;
    std::function<void(qintptr)> onDescriptor;

protected:
    void incomingConnection(qintptr descriptor) override;
};

// Closes with a reset rather than in order, so that a client never takes a refusal for a server that read its
// bytes, and nothing lingers in the system for a refused client. The socket is deleted later.
void cutWithReset(QAbstractSocket* socket);

} // namespace tavelo::http
