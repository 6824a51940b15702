#pragma once

#include "run_task.h"
#include "services/records/models.h"

#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>

#include <memory>

namespace tavelo::test {

// The two ends of a plain TCP connection over loopback, for collaborators that take a PeerConnection: `client`
// (never encrypted) goes into the PeerConnection, the test plays the peer on `far`.
struct LoopbackPair {
    QTcpServer listener;
    QSslSocket* client = new QSslSocket;  // owned by whoever takes it
    std::unique_ptr<QTcpSocket> far;

    LoopbackPair()
    {
        listener.listen(QHostAddress::LocalHost);
        client->connectToHost(QHostAddress::LocalHost, listener.serverPort());
        pumpUntil([&] {
            return listener.hasPendingConnections() && client->state() == QAbstractSocket::ConnectedState;
        });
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

} // namespace tavelo::test
