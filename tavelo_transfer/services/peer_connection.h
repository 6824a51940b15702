#pragma once

#include "services/line_reader.h"

#include <QObject>
#include <QPointer>
#include <QSslSocket>

#include <functional>
#include <memory>
#include <optional>

namespace tavelo::lan {

// One TLS connection to a peer with what the service knows of it: the client certificate's fingerprint and
// PEM (when one was presented), whether it is unauthenticated, and its line reader. Destroying it closes it.
class PeerConnection : public QObject {
    Q_OBJECT
public:
    // Takes ownership of the socket.
    explicit PeerConnection(QSslSocket* socket, QObject* parent = nullptr);
    ~PeerConnection() override;

    QSslSocket* socket() const { return _socket; }
    QString address() const;

    std::optional<QString> certFingerprint;
    std::optional<QString> certPem;
    bool unauthenticated = false;
    // Set when the service has let go of the connection (it is deleted later); nothing more is read.
    bool dropped = false;
    LineReader reader;

    // From now on every received byte goes to `handler` and no more lines are read; text still waiting for
    // its line feed is dropped. Install it before writing the message after which the peer sends raw bytes.
    void takeOverForRawBytes(std::function<void(const QByteArray&)> handler);
    bool takenOver() const { return bool(_rawHandler); }
    // Bytes received: to the raw-bytes handler, or cut into lines for `onLine` one by one (stopping when a
    // line's handler closed the connection or took it over). Past the size limit, `onOverflow` runs instead.
    void deliver(const QByteArray& bytes);
    std::function<void(PeerConnection*, const QString& line)> onLine;
    std::function<void(PeerConnection*)> onOverflow;

    // Leaves received bytes in the socket, at most `limit` of them and the rest in the system's buffers so that the
    // peer has to wait, until resumeReading(), which delivers what waited. The server reads only while not paused.
    void pauseReading(qint64 limit);
    void resumeReading();
    bool readingPaused() const { return _readingPaused; }

private:
    QPointer<QSslSocket> _socket;
    std::function<void(const QByteArray&)> _rawHandler;
    bool _readingPaused = false;
};

// Lets go of an outgoing connection: nothing more is read, the socket is closed and the object deleted later (it
// may be in the middle of delivering the bytes being handled).
void releaseConnection(std::unique_ptr<PeerConnection>& connection);

} // namespace tavelo::lan
