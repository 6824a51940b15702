#pragma once

#include <QObject>
#include <QStringList>

#include <sys/types.h>

#include <functional>
#include <optional>

class QLocalServer;
class QLocalSocket;

namespace tavelo::host {

// One running application per user: the first launch listens on a local socket in a folder that only its user
// can enter; a later launch hands its items (launch arguments) to it and ends.
//   SingleInstance instance(SingleInstance::defaultSocketPath());
//   if (instance.claim(arguments, receiver) == SingleInstance::Claim::forwarded) return 0;
//
// Trust: the socket's folder is made owner-only (0700) and checked before use (a real folder, not a symbolic
// link, of this user, closed to everyone else); a launch sends only to a listener that runs as its own user and
// a listener takes messages only from clients of its user (SO_PEERCRED on both ends). Launches serialise the
// "hand over or listen" step on a lock file beside the socket, so two at once end with one instance; a socket
// left by an instance that is gone (or one whose listener failed the check) is replaced.
// A message is one codec-encoded list of texts behind a 4-byte big-endian length. Oversized or malformed
// messages, clients over the limit and clients that stall are dropped.
class SingleInstance final : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kMaxMessageBytes = 1024 * 1024; // one message's body
    static constexpr int kMaxClients = 8; // connections served at once
    static constexpr int kClientTimeoutMs = 5000; // a client's time to send its message
    static constexpr int kForwardTimeoutMs = 3000; // a launch's time to connect and send

    using Receiver = std::function<void(const QStringList& items)>;
    // The user at the other end of a connected local socket (by descriptor); none when it cannot be told.
    using PeerUid = std::function<std::optional<uid_t>(qintptr descriptor)>;

    enum class Claim {
        listening, // this launch is the instance
        forwarded, // the items went to the running instance
        failed, // the folder failed its check or the socket could not be made; run without one
    };

    explicit SingleInstance(QString socketPath, QObject* parent = nullptr);
    ~SingleInstance() override;

    // "<runtime folder>/tavelo-transfer.socket", else "<temp>/tavelo-transfer-<uid>/tavelo-transfer.socket".
    static QString defaultSocketPath();

    // Under the lock: checks the folder, hands the items to a running instance of this user, else listens.
    Claim claim(const QStringList& items, Receiver receiver);

    // Sends the items to a running instance of this user; false when none answers or the listener is another
    // user's. Relative paths are made absolute against this process's working folder first. Blocks for at most
    // a few seconds.
    bool forwardToRunning(const QStringList& items) const;
    // Checks the folder as claim() does, then starts listening; every complete message from a client of this user
    // reaches the receiver.
    bool listen(Receiver receiver);

    const QString& socketPath() const { return _path; }
    int clientCount() const { return _clients; }
    // Replaces the SO_PEERCRED reading (tests fake another user with it).
    void setPeerUid(PeerUid peerUid) { _peerUid = std::move(peerUid); }

private:
    void _onNewConnection();
    void _onReadyRead(QLocalSocket* client);
    bool _trusted(qintptr descriptor) const;

    QString _path;
    Receiver _receiver;
    PeerUid _peerUid;
    QLocalServer* _server = nullptr;
    int _clients = 0;
};

// Makes the folder (mode 0700) when it is missing, then checks it: a folder, not a symbolic link, owned by this
// user, with no access for group or others. Returns why it is refused, or an empty text.
QString preparePrivateFolder(const QString& dir);

// Relative paths made absolute against dir; options ("-..."), URLs ("scheme:...") and absolute paths stay.
QStringList absoluteItems(const QStringList& items, const QString& dir);

} // namespace tavelo::host
