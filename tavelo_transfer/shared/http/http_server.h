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
// Bad input is answered by the layer and closes the connection: malformed request 400, header larger than
// maxHeaderBytes 431, body larger than maxBodyBytes 413, no complete request head within the idle time-out 408 (a
// silent idle connection is just closed). "Expect: 100-continue" is answered when the handler first reads the body.
// The layer never logs request targets or header values: they may carry tokens and secret path prefixes.

#include "shared/http/http_exchange.h"

#include <qcoro/qcorotask.h>

#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QSslConfiguration>
#include <QTcpServer>

#include <chrono>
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
// Open connections per server; further ones are closed on arrival.
inline constexpr int kDefaultMaxConnections = 64;
// Response bytes queued on a socket above which writes wait for the client.
inline constexpr qint64 kDefaultWriteHighWaterBytes = 2 * 1024 * 1024;
// Block size of writeFrom and of the socket's read buffer.
inline constexpr qint64 kIoBlockBytes = 1024 * 1024;

struct HttpServerOptions {
    quint32 maxHeaderBytes = kDefaultMaxHeaderBytes;
    quint64 maxBodyBytes = kDefaultMaxBodyBytes;
    std::chrono::milliseconds idleTimeout = kDefaultIdleTimeout;
    int maxConnections = kDefaultMaxConnections;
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
    int connectionCount() const;

private:
    bool startListening(std::unique_ptr<QTcpServer> listener, const QHostAddress& address, quint16 port);
    void acceptPending();

    HttpHandler m_handler;
    HttpServerOptions m_options;
    std::unique_ptr<QTcpServer> m_listener;
    QString m_error;
    std::vector<QPointer<HttpConnection>> m_connections;
};

} // namespace tavelo::http
