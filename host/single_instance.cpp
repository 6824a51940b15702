#include "single_instance.h"

#include "channels/method_codec.h"
#include "tavelo_host_log.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTimer>
#include <QtEndian>

#include <sys/socket.h>
#include <unistd.h>

namespace tavelo::host {

namespace {

constexpr int kHeaderBytes = 4;

// Whether the process at the other end of a local socket runs as this user.
bool peerIsThisUser(const QLocalSocket* socket)
{
    ucred cred{};
    socklen_t len = sizeof(cred);
    if (getsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0)
        return false;
    return cred.uid == getuid();
}

}  // namespace

QStringList absoluteItems(const QStringList& items, const QString& dir)
{
    static const QRegularExpression kScheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+:"));
    const QDir base(dir);
    QStringList out;
    for (const QString& item : items) {
        if (item.isEmpty() || item.startsWith(u'-') || kScheme.match(item).hasMatch() || QDir::isAbsolutePath(item))
            out.append(item);
        else
            out.append(QDir::cleanPath(base.absoluteFilePath(item)));
    }
    return out;
}

SingleInstance::SingleInstance(QString socketPath, QObject* parent) : QObject(parent), _path(std::move(socketPath)) {}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::defaultSocketPath()
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath() + QStringLiteral("/tavelo-transfer-") + QString::number(getuid());
    return dir + QStringLiteral("/tavelo-transfer.socket");
}

bool SingleInstance::forwardToRunning(const QStringList& items) const
{
    QLocalSocket socket;
    socket.connectToServer(_path);
    if (!socket.waitForConnected(kForwardTimeoutMs))
        return false;
    const auto body = method_codec::encodeValue(absoluteItems(items, QDir::currentPath()));
    if (!body || body->size() > kMaxMessageBytes) {
        qCWarning(lcTaveloHost) << "too many items to hand to the running instance";
        return true;  // an instance runs; starting a second one would not help
    }
    char header[kHeaderBytes];
    qToBigEndian<quint32>(quint32(body->size()), header);
    socket.write(header, kHeaderBytes);
    socket.write(*body);
    while (socket.bytesToWrite() > 0)
        if (!socket.waitForBytesWritten(kForwardTimeoutMs))
            break;
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(kForwardTimeoutMs);
    return true;
}

bool SingleInstance::listen(Receiver receiver)
{
    _receiver = std::move(receiver);
    QDir().mkpath(QFileInfo(_path).absolutePath());
    _server = new QLocalServer(this);
    _server->setSocketOptions(QLocalServer::UserAccessOption);
    _server->setMaxPendingConnections(kMaxClients);
    if (!_server->listen(_path)) {
        // Nobody answered forwardToRunning(), so a socket file left there belongs to an instance that is gone.
        QLocalServer::removeServer(_path);
        if (!_server->listen(_path)) {
            qCWarning(lcTaveloHost).noquote() << "cannot listen on" << _path << "-" << _server->errorString();
            return false;
        }
    }
    connect(_server, &QLocalServer::newConnection, this, &SingleInstance::_onNewConnection);
    return true;
}

void SingleInstance::_onNewConnection()
{
    while (QLocalSocket* client = _server->nextPendingConnection()) {
        const int clients = int(findChildren<QLocalSocket*>(QString(), Qt::FindChildrenRecursively).size());
        if (!peerIsThisUser(client) || clients > kMaxClients + 1) {
            client->abort();
            client->deleteLater();
            continue;
        }
        auto* timer = new QTimer(client);
        timer->setSingleShot(true);
        connect(timer, &QTimer::timeout, client, [client] {
            client->abort();
            client->deleteLater();
        });
        timer->start(kClientTimeoutMs);
        connect(client, &QLocalSocket::readyRead, this, [this, client] { _onReadyRead(client); });
        connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
        _onReadyRead(client);
    }
}

void SingleInstance::_onReadyRead(QLocalSocket* client)
{
    if (client->bytesAvailable() < kHeaderBytes)
        return;
    char header[kHeaderBytes];
    client->peek(header, kHeaderBytes);
    const quint32 size = qFromBigEndian<quint32>(header);
    if (size > kMaxMessageBytes) {
        qCWarning(lcTaveloHost) << "dropped an oversized message on the instance socket";
        client->abort();
        client->deleteLater();
        return;
    }
    if (client->bytesAvailable() < kHeaderBytes + qint64(size))
        return;
    client->skip(kHeaderBytes);
    const auto value = method_codec::decodeValue(client->read(size));
    client->disconnect(this);
    client->abort();
    client->deleteLater();
    QStringList items;
    if (!value || value->typeId() != QMetaType::QVariantList) {
        qCWarning(lcTaveloHost) << "dropped a malformed message on the instance socket";
        return;
    }
    for (const QVariant& v : value->toList())
        if (v.typeId() == QMetaType::QString)
            items.append(v.toString());
    if (_receiver)
        _receiver(items);
}

}  // namespace tavelo::host
