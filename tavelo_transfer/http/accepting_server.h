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
//
// It accepts by itself rather than through QTcpServer, which keeps the first accept error of its socket for good: one
// that first ran out of descriptors stops accepting for ever, one that first found nothing pending never tells of a
// later failure and polls the failing accept without end. Here, when the process has no descriptor left for a
// connection, onOutOfDescriptors may close one of the owner's and the accepting goes on at once; otherwise, and after
// any other failure of the listening socket, it pauses for kAcceptRetry. Listen and close through this class.

#include <QAbstractSocket>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTimer>

#include <chrono>
#include <functional>

namespace tavelo::http {

class AcceptingServer final : public QTcpServer {
public:
    // How long accepting pauses after a failure that nothing here could end.
    static constexpr std::chrono::milliseconds kAcceptRetry{100};
    // Connections accepted per turn of the event loop; more wait for the next turn.
    static constexpr int kAcceptPerTurn = 256;

    explicit AcceptingServer(QObject* parent = nullptr);
    ~AcceptingServer() override;

    bool listen(const QHostAddress& address = QHostAddress::Any, quint16 port = 0);
    void close();

    std::function<void(qintptr)> onDescriptor;
    // The process is out of descriptors: true when the owner closed one of its own to make room.
    std::function<bool()> onOutOfDescriptors;

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    void acceptPending();
    void resume();

    QSocketNotifier m_pending{QSocketNotifier::Read}; // the listening socket has connections to accept
    QTimer m_retry;
};

// Closes with a reset rather than in order, so that a client never takes a refusal for a server that read its
// bytes, and nothing lingers in the system for a refused client. The socket is deleted later.
void cutWithReset(QAbstractSocket* socket);

} // namespace tavelo::http
