#pragma once

// A small HTTP/1.1 server on the Qt event loop, plain or TLS (a TLS connection encrypts and decrypts on a thread of
// its own).
//
//   HttpServer server([](HttpRequest& request, HttpResponse& response) -> QCoro::Task<void> {
//       co_await response.send(200, "hello", "text/plain");
//   });
//   server.listen(QHostAddress::LocalHost);                 // or listen(address, 0, sslConfiguration)
//
// Each connection serves its requests one after the other, in the order they arrived (pipelined requests wait their
// turn), and stays open between requests unless the client asks otherwise (keep-alive). Connections are served
// concurrently. The handler is one function for every request: it dispatches on method and path itself and answers
// whatever it does not serve. A handler that returns without answering gets 500; one that throws gets 500 when its
// head was not yet sent and a cut connection otherwise; a body shorter than its announced length cuts the connection.
//
// Admission: every connection is taken from the system at once (nothing waits in a queue that could fill), admitted
// a few per turn of the event loop, and a TLS connection runs its handshake here, within handshakeTimeout. Taken
// connections wait in one queue per client address, admitted in turn across the addresses, oldest first and those
// whose clients have spoken before silent ones. One whose client has already closed or reset it by its turn is let go
// without a cost to anyone; when too many wait (at most a quarter of the descriptors the process may open), the
// address with the most waiting gives up its oldest (silent ones first), so no address holds more than its share and
// a newcomer from an address with few waiting is not the one dropped. When the
// process has no descriptor left for a connection, one waiting is dropped in the same way, or the server takes
// connections again a moment later. The limits below count admitted connections. A connection is "busy" while it
// owes its client bytes: from a complete request head until the socket has taken the last byte of its answer. Any
// other (in its handshake, waiting for or receiving a request head, idle between requests, skipping the small unread
// rest of a body, lingering before its close) is "idle" and may make room for a new connection whose client has sent
// its first bytes (one that has sent nothing takes a free place or waits for its bytes or a place): past
// maxConnectionsPerAddress the oldest idle one of its own address (one whose client never sent a byte first); past
// maxConnections an idle one of the new connection's own address, of an address holding at least two more, or of
// any address holding more when the new connection's address holds fewer than two (a browser's second parallel
// connection). Addresses that have had no request answered give way before those that have, then the address that
// holds the most. When nothing may give way the new connection is cut instead. So a flood of connections that never
// complete a request cannot keep a client out, one address cannot take every place, a busy answer is never cut to
// make room, a flood from several addresses that holds its even share is cut on arrival rather than pushing the
// others' connections out in turn, and silent connections do not push each other out without end.
//
// Bad input is answered by the layer and closes the connection: malformed request 400, header larger than
// maxHeaderBytes 431, body larger than maxBodyBytes 413, a request head not complete within headTimeout of its first
// byte or stalled for the idle time-out 408 (a silent idle connection is just closed). Every answer carries
// Cache-Control: no-store, Referrer-Policy: no-referrer and X-Content-Type-Options: nosniff unless the handler set
// them. An answer of 400 or more to a request whose body was not read closes the connection after it (nothing is
// read on behalf of a refused client); after a successful answer a small unread rest is skipped within a short
// time. "Expect: 100-continue" is
// answered when the handler first reads the body. The layer never logs request targets or header values: they may
// carry tokens and secret path prefixes.

#include "http/accepting_server.h"
#include "http/http_exchange.h"
#include "http/waiting_connections.h"

#include <qcoro/qcorotask.h>

#include <QElapsedTimer>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QSocketNotifier>
#include <QSslConfiguration>
#include <QTimer>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>

namespace tavelo::http {

using HttpHandler = std::function<QCoro::Task<void>(HttpRequest&, HttpResponse&)>;

// Size of the header section (request line and fields) that a request may use.
inline constexpr quint32 kDefaultMaxHeaderBytes = 16 * 1024;
// Body a request may carry; servers that accept uploads raise it (kUnlimitedBody for no limit).
inline constexpr quint64 kDefaultMaxBodyBytes = 1024 * 1024;
inline constexpr quint64 kUnlimitedBody = ~quint64{0};
// How long a connection may wait for the client (request head, body bytes, reading the response) before it closes.
inline constexpr std::chrono::milliseconds kDefaultIdleTimeout{60'000};
// Open connections per server, and from one client address; past either an idle one makes room (see above). By
// default an address may take every place: a server whose clients come from elsewhere sets a lower limit.
inline constexpr int kDefaultMaxConnections = 64;
inline constexpr int kDefaultMaxConnectionsPerAddress = kDefaultMaxConnections;
// How long a TLS connection may take from acceptance to the end of its handshake.
inline constexpr std::chrono::milliseconds kDefaultHandshakeTimeout{10'000};
// How long a request head may take from its first byte to its end, however steadily its bytes come.
inline constexpr std::chrono::milliseconds kDefaultHeadTimeout{5'000};
// Response bytes queued on a socket above which writes wait for the client.
inline constexpr qint64 kDefaultWriteHighWaterBytes = 2 * 1024 * 1024;
// Block size of writeFrom and of the socket's read buffer.
inline constexpr qint64 kIoBlockBytes = 1024 * 1024;

struct HttpServerOptions {
    quint32 maxHeaderBytes = kDefaultMaxHeaderBytes;
    quint64 maxBodyBytes = kDefaultMaxBodyBytes;
    std::chrono::milliseconds idleTimeout = kDefaultIdleTimeout;
    int maxConnections = kDefaultMaxConnections;
    int maxConnectionsPerAddress = kDefaultMaxConnectionsPerAddress;
    std::chrono::milliseconds handshakeTimeout = kDefaultHandshakeTimeout;
    std::chrono::milliseconds headTimeout = kDefaultHeadTimeout;
    qint64 writeHighWaterBytes = kDefaultWriteHighWaterBytes;
};

class HttpServer : public QObject {
    Q_OBJECT
public:
    explicit HttpServer(HttpHandler handler, HttpServerOptions options = {}, QObject* parent = nullptr);
    ~HttpServer() override;

    // Listens for plain HTTP; port 0 lets the system choose. False with errorString() when the bind fails.
    bool listen(const QHostAddress& address, quint16 port = 0);
    // Listens for HTTPS with this configuration (certificate, key, protocols); no client certificate is asked for
    // unless the configuration says so.
    bool listen(const QHostAddress& address, quint16 port, const QSslConfiguration& tls);
    bool isListening() const;
    QHostAddress serverAddress() const;
    quint16 serverPort() const;
    QString errorString() const;

    // Stops listening and cuts every open connection at once; their handlers' next read or write fails.
    void close();
    // Taken connections, those in their TLS handshake included.
    int connectionCount() const;

private:
    bool startListening(const QHostAddress& address, quint16 port);
    void takeAccepted(qintptr descriptor);
    // Cuts the oldest waiting connection (silent ones first) of the address with the most waiting; false when none
    // waits.
    bool dropWaiting();
    void queueAdmission();
    void admitTaken();
    // A free place, in all and for the address: one that pushes no other connection out.
    bool hasPlaceFor(const WaitingConnections::Address& peer) const;
    void admit(qintptr descriptor);
    // Makes room for a connection from `peer`; false when every connection in the way has a request in progress.
    bool makeRoomFor(const QHostAddress& peer);
    void logLimitReached();

    HttpHandler m_handler;
    HttpServerOptions m_options;
    std::optional<QSslConfiguration> m_tls;
    std::unique_ptr<AcceptingServer> m_listener;
    QString m_error;
    std::vector<QPointer<HttpConnection>> m_connections; // oldest first
    WaitingConnections m_taken; // accepted, not yet admitted
    std::size_t m_maxTaken = 0;
    bool m_admitQueued = false;
    std::unique_ptr<QSocketNotifier> m_spokeNotifier; // a waiting connection's client spoke
    QElapsedTimer m_sinceLimitLogged;
    QTimer m_limitLogTimer; // logs the counts that came since the last line
    int m_cutOnArrival = 0;
    int m_madeRoom = 0;
    int m_dropped = 0;
};

} // namespace tavelo::http
