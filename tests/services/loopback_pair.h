#pragma once

#include "run_task.h"
#include "services/connections/peer_connector.h"
#include "services/connections/secure_connector.h"
#include "services/records/models.h"

#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>

#include <QStringList>

#include <chrono>
#include <memory>

namespace tavelo::test {

// The two ends of a plain TCP connection over loopback, for collaborators that take a PeerConnection: `client`
// (never encrypted) goes into the PeerConnection, the test plays the peer on `far`.
struct LoopbackPair {
    QTcpServer listener;
    QSslSocket* client = new QSslSocket; // owned by whoever takes it
    std::unique_ptr<QTcpSocket> far;

    LoopbackPair()
    {
        listener.listen(QHostAddress::LocalHost);
        client->connectToHost(QHostAddress::LocalHost, listener.serverPort());
        pumpUntil(
            [&] { return listener.hasPendingConnections() && client->state() == QAbstractSocket::ConnectedState; });
        far.reset(listener.nextPendingConnection());
        far->setParent(nullptr);
    }

    // The next message line the peer received, decoded; a discarded JSON value when none came.
    lan::Json nextLine()
    {
        pumpUntil([&] { return far->canReadLine() || far->state() != QAbstractSocket::ConnectedState; });
        if (!far->canReadLine())
            return lan::Json(lan::Json::value_t::discarded);
        return lan::Json::parse(far->readLine().toStdString(), nullptr, false);
    }
    void send(const lan::Json& message) { far->write(QByteArray::fromStdString(message.dump()) + '\n'); }
};

// A device as discovery records a peer on this machine; it takes text messages.
inline lan::DeviceInfo loopbackDevice(const QString& id, const QString& name)
{
    return lan::DeviceInfo{.id = id,
        .name = name,
        .deviceType = lan::DeviceType::laptop,
        .os = lan::DeviceOS::linux_,
        .ipAddress = QStringLiteral("127.0.0.1"),
        .port = 53317,
        .textMessages = true};
}

inline QCoro::Task<std::unique_ptr<lan::PeerConnection>> connectedOver(QSslSocket* socket)
{
    co_return std::make_unique<lan::PeerConnection>(socket);
}

inline QCoro::Task<std::unique_ptr<lan::PeerConnection>> refusedConnection()
{
    throw lan::SocketError(QStringLiteral("Connection refused"));
    co_return std::unique_ptr<lan::PeerConnection>();
}

// Connections to devices for a collaborator under test: the pair's client end (the connection then owns it), or
// SocketError "Connection refused" while `refuse` holds.
struct LoopbackConnector {
    LoopbackPair pair;
    bool refuse = false;
    QStringList attempts; // the device of each attempt
    bool anonymous = false; // as last asked for
    bool pinCheck = false;
    bool taken = false;

    ~LoopbackConnector()
    {
        if (!taken)
            delete pair.client;
    }
    lan::PeerConnector connector()
    {
        return {.connectTo = {}, .connectToDevice = [this](QString id, std::chrono::milliseconds, bool anon, bool pin) {
                    attempts << id;
                    anonymous = anon;
                    pinCheck = pin;
                    if (refuse)
                        return refusedConnection();
                    taken = true;
                    return connectedOver(pair.client);
                }};
    }
};

} // namespace tavelo::test
