/*
 * Decides whether a launch becomes the listening instance or hands its items to the one already
 * running. claim() checks the folder, takes the lock, tries forwardToRunning() and, when that
 * finds no instance, calls listen(). On the listening side, _onNewConnection() admits and counts
 * clients, and _onReadyRead() gathers one length-prefixed message from each, decodes it and passes
 * its texts to the receiver on the event loop. Both sides check the peer's user before they send
 * or read a message.
 */
#include "single_instance.h"

#include "channels/method_codec.h"
#include "tavelo_host_log.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTimer>
#include <QtEndian>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavelo::host {

namespace {

constexpr int kHeaderBytes = 4;
const QString kLockName = QStringLiteral("tavelo-transfer.lock");

// The kernel supplies this user id, so it does not depend on anything the peer sends. An empty
// result counts as a refusal in _trusted().
std::optional<uid_t> peerCredentialUid(qintptr descriptor)
{
    ucred cred{};
    socklen_t len = sizeof(cred);
    if (getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0)
        return std::nullopt;
    return cred.uid;
}

// An exclusive lock on a file in the (checked) socket folder, held while this object lives.
class FolderLock {
public:
    explicit FolderLock(const QString& path)
    {
        // O_NOFOLLOW makes the open fail when the lock's name is a symbolic link. The file is not
        // deleted afterwards, so that launches keep locking the same one.
        _fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (_fd < 0)
            return;
        // Waits without a time limit for the launch that holds the lock. A signal can interrupt
        // the wait, which is then taken up again; another error leaves the lock not held.
        while (::flock(_fd, LOCK_EX) != 0) {
            if (errno != EINTR) {
                ::close(_fd);
                _fd = -1;
                return;
            }
        }
    }
    ~FolderLock()
    {
        if (_fd >= 0)
            ::close(_fd); // releases the lock
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    bool held() const { return _fd >= 0; }

private:
    int _fd = -1;
};

} // namespace

QString preparePrivateFolder(const QString& dir)
{
    const QByteArray path = QFile::encodeName(dir);
    // A plain mkdir gives the folder its owner-only mode from the start. One that exists already
    // is not changed, only put through the checks below.
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) {
        // A missing parent: make the parents as usual, the folder itself owner-only.
        QDir().mkpath(QFileInfo(dir).absolutePath());
        // Another launch may have made the folder since the first attempt, so EEXIST is accepted
        // here too.
        if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
            return QStringLiteral("cannot make %1: %2").arg(dir, QString::fromLocal8Bit(std::strerror(errno)));
    }
    struct stat st { };
    // lstat() describes the entry itself; stat() would follow a link and the link test below could
    // not match.
    if (::lstat(path.constData(), &st) != 0)
        return QStringLiteral("cannot read %1: %2").arg(dir, QString::fromLocal8Bit(std::strerror(errno)));
    if (S_ISLNK(st.st_mode))
        return QStringLiteral("%1 is a symbolic link").arg(dir);
    if (!S_ISDIR(st.st_mode))
        return QStringLiteral("%1 is not a folder").arg(dir);
    if (st.st_uid != ::getuid())
        return QStringLiteral("%1 belongs to user %2").arg(dir).arg(st.st_uid);
    // The mask keeps the group and other bits: mode 0755 leaves 055 and is refused, 0700 leaves 0
    // and passes.
    if ((st.st_mode & 077) != 0)
        return QStringLiteral("%1 is open to others (mode %2)").arg(dir).arg(st.st_mode & 0777, 3, 8, QLatin1Char('0'));
    return {};
}

QStringList absoluteItems(const QStringList& items, const QString& dir)
{
    static const QRegularExpression kScheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+:"));
    const QDir base(dir);
    QStringList out;
    for (const QString& item : items) {
        // An empty item stays as it is, since joining it to the base would name the folder itself.
        // With dir "/data", "a/../b.txt" becomes "/data/b.txt".
        if (item.isEmpty() || item.startsWith(u'-') || kScheme.match(item).hasMatch() || QDir::isAbsolutePath(item))
            out.append(item);
        else
            out.append(QDir::cleanPath(base.absoluteFilePath(item)));
    }
    return out;
}

SingleInstance::SingleInstance(QString socketPath, QObject* parent)
    : QObject(parent)
    , _path(std::move(socketPath))
    , _peerUid(peerCredentialUid)
{
}

SingleInstance::~SingleInstance()
{
    delete _server; // its clients go first, while the count they keep is still there
}

QString SingleInstance::defaultSocketPath()
{
    QString dir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // A relative runtime folder would mean a different place for each working folder, so it is
    // ignored. The user id in the fallback name keeps users who share a temporary folder apart.
    if (dir.isEmpty() || !QDir::isAbsolutePath(dir))
        dir = QDir::tempPath() + QStringLiteral("/tavelo-transfer-") + QString::number(::getuid());
    return dir + QStringLiteral("/tavelo-transfer.socket");
}

bool SingleInstance::_trusted(qintptr descriptor) const
{
    const std::optional<uid_t> uid = _peerUid(descriptor);
    return uid && *uid == ::getuid();
}

SingleInstance::Claim SingleInstance::claim(const QStringList& items, Receiver receiver)
{
    const QString dir = QFileInfo(_path).absolutePath();
    if (const QString refused = preparePrivateFolder(dir); !refused.isEmpty()) {
        qCWarning(lcTaveloHost).noquote() << "[SingleInstance] not using the instance socket:" << refused;
        return Claim::failed;
    }
    // Held until claim() returns, so it spans both the attempt to forward and the start of
    // listening. Of two launches at once, the second waits here and then finds the first one
    // listening; with a shorter lock both could find nobody.
    const FolderLock lock(dir + u'/' + kLockName);
    if (!lock.held()) {
        qCWarning(lcTaveloHost).noquote() << "[SingleInstance] cannot lock" << dir << "- not using the instance socket";
        return Claim::failed;
    }
    if (forwardToRunning(items))
        return Claim::forwarded;
    return listen(std::move(receiver)) ? Claim::listening : Claim::failed;
}

bool SingleInstance::forwardToRunning(const QStringList& items) const
{
    QLocalSocket socket;
    socket.connectToServer(_path);
    if (!socket.waitForConnected(kForwardTimeoutMs))
        return false;
    if (!_trusted(socket.socketDescriptor())) {
        qCWarning(lcTaveloHost).noquote()
            << "[SingleInstance] the listener on" << _path << "runs as another user; nothing sent";
        socket.abort();
        return false;
    }
    // Relative paths have to be resolved on this side, because the message does not carry this
    // process's working folder.
    const auto body = method_codec::encodeValue(absoluteItems(items, QDir::currentPath()));
    // The listener applies the same limit to the body, so a larger message would be dropped there
    // anyway.
    if (!body || body->size() > kMaxMessageBytes) {
        qCWarning(lcTaveloHost) << "too many items to hand to the running instance";
        return true; // an instance runs; starting a second one would not help
    }
    char header[kHeaderBytes];
    qToBigEndian<quint32>(quint32(body->size()), header);
    socket.write(header, kHeaderBytes);
    socket.write(*body);
    // The time limit applies to each wait, not to the whole message. Giving up still returns true,
    // which tells claim() that an instance runs and that this launch must not listen.
    while (socket.bytesToWrite() > 0)
        if (!socket.waitForBytesWritten(kForwardTimeoutMs))
            break;
    socket.disconnectFromServer();
    // With nothing left to write, the socket may be unconnected already, and then there is nothing
    // to wait for.
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(kForwardTimeoutMs);
    return true;
}

bool SingleInstance::listen(Receiver receiver)
{
    // claim() has done this check, but listen() can also be called directly, and then without the
    // lock.
    if (const QString refused = preparePrivateFolder(QFileInfo(_path).absolutePath()); !refused.isEmpty()) {
        qCWarning(lcTaveloHost).noquote() << "[SingleInstance] not listening:" << refused;
        return false;
    }
    _receiver = std::move(receiver);
    _server = new QLocalServer(this);
    _server->setSocketOptions(QLocalServer::UserAccessOption);
    _server->setMaxPendingConnections(kMaxClients);
    if (!_server->listen(_path)) {
        // Nobody (of this user) answered, so a socket file left there belongs to an instance that is gone.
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
        // A refused client is dropped before it is counted or connected to anything, so its
        // destruction does not lower the count.
        if (_clients >= kMaxClients || !_trusted(client->socketDescriptor())) {
            client->abort();
            client->deleteLater();
            continue;
        }
        ++_clients;
        // The count falls when the client is destroyed, not when it disconnects, so a client
        // waiting for its deferred deletion still takes up a place.
        connect(client, &QObject::destroyed, this, [this] { --_clients; });
        // The timer is the client's child and goes with it. It is not restarted when data arrives,
        // so sending a few bytes at a time gains a client no extra time.
        auto* timer = new QTimer(client);
        timer->setSingleShot(true);
        connect(timer, &QTimer::timeout, client, [client] {
            client->abort();
            client->deleteLater();
        });
        timer->start(kClientTimeoutMs);
        connect(client, &QLocalSocket::readyRead, this, [this, client] { _onReadyRead(client); });
        connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
        // Bytes that arrived before readyRead was connected might bring no further signal, so what
        // is there is looked at once now.
        _onReadyRead(client);
    }
}

void SingleInstance::_onReadyRead(QLocalSocket* client)
{
    if (client->bytesAvailable() < kHeaderBytes)
        return;
    char header[kHeaderBytes];
    // Peeking leaves the length in the buffer, so each call starts from the same place until the
    // message is complete. A body of 300 bytes has the header 00 00 01 2C and is read once 304
    // bytes are available.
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
    // One message per connection: with the signal cut and the client closed before the receiver
    // runs, later bytes cannot deliver a second one.
    disconnect(client, &QLocalSocket::readyRead, this, nullptr);
    client->abort();
    client->deleteLater();
    QStringList items;
    if (!value || value->typeId() != QMetaType::QVariantList) {
        qCWarning(lcTaveloHost) << "dropped a malformed message on the instance socket";
        return;
    }
    // Elements that are not texts are skipped. An empty list still reaches the receiver, as when a
    // launch had no arguments.
    for (const QVariant& v : value->toList())
        if (v.typeId() == QMetaType::QString)
            items.append(v.toString());
    if (_receiver)
        _receiver(items);
}

} // namespace tavelo::host
