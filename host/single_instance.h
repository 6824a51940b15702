#pragma once

#include <QHash>
#include <QObject>
#include <QStringList>

#include <functional>

class QLocalServer;
class QLocalSocket;
class QTimer;

namespace tavelo::host {

// One running application per user: the first launch listens on a local socket that only its user can open;
// a later launch hands its items (launch arguments) to it and ends. A message is one codec-encoded list of
// texts behind a 4-byte big-endian length. Connections from another user, oversized or malformed messages
// and clients that stall are dropped.
class SingleInstance final : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kMaxMessageBytes = 1024 * 1024;
    static constexpr int kMaxClients = 8;
    static constexpr int kClientTimeoutMs = 5000;
    static constexpr int kForwardTimeoutMs = 3000;

    using Receiver = std::function<void(const QStringList& items)>;

    explicit SingleInstance(QString socketPath, QObject* parent = nullptr);
    ~SingleInstance() override;

    // "<runtime folder>/tavelo-transfer.socket".
    static QString defaultSocketPath();

    // Sends the items to a running instance; false when none answers. Relative paths are made absolute
    // against this process's working folder first. Blocks for at most a few seconds; call before listen().
    bool forwardToRunning(const QStringList& items) const;

    // Starts listening; every complete message from a client of this user reaches the receiver.
    bool listen(Receiver receiver);

    const QString& socketPath() const { return _path; }

private:
    void _onNewConnection();
    void _onReadyRead(QLocalSocket* client);

    QString _path;
    Receiver _receiver;
    QLocalServer* _server = nullptr;
};

// Relative paths made absolute against dir; options ("-..."), URLs ("scheme:...") and absolute paths stay.
QStringList absoluteItems(const QStringList& items, const QString& dir);

}  // namespace tavelo::host
