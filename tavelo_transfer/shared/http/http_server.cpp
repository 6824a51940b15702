/*
 * Accepts TCP or TLS connections and starts an HttpConnection for each one it takes. Both listen()
 * overloads build their listener and pass it to startListening(), which ties its signal to
 * acceptPending(). The server holds only weak pointers to its connections, enough to count them
 * against the limit and to abort them in close().
 */
#include "shared/http/http_server.h"

#include "shared/http/http_connection.h"
#include "tavelo_http_log.h"

#include <QSslServer>
#include <QTcpSocket>

namespace tavelo::http {

HttpServer::HttpServer(HttpHandler handler, HttpServerOptions options, QObject* parent)
    : QObject(parent)
    , m_handler(std::move(handler))
    , m_options(options)
{
}

HttpServer::~HttpServer()
{
    close();
}

bool HttpServer::listen(const QHostAddress& address, quint16 port)
{
    return startListening(std::make_unique<QTcpServer>(), address, port);
}

bool HttpServer::listen(const QHostAddress& address, quint16 port, const QSslConfiguration& tls)
{
    auto listener = std::make_unique<QSslServer>();
    listener->setSslConfiguration(tls);
    // The idle timeout also bounds the TLS handshake, so a peer that never completes it does not
    // hold its socket for good.
    listener->setHandshakeTimeout(int(m_options.idleTimeout.count()));
    return startListening(std::move(listener), address, port);
}

bool HttpServer::startListening(std::unique_ptr<QTcpServer> listener, const QHostAddress& address, quint16 port)
{
    // The old listener goes first, which frees its port for reuse. Its open connections are
    // aborted too, and if the new listen fails the server is left not listening.
    if (m_listener)
        close();
    // Connections are taken as they arrive; the limit on open connections is ours.
    listener->setMaxPendingConnections(m_options.maxConnections);
    if (!listener->listen(address, port)) {
        m_error = listener->errorString();
        qCWarning(lcTaveloHttp) << "cannot listen on" << address.toString() << port << ":" << m_error;
        return false;
    }
    m_error.clear();
    connect(listener.get(), &QTcpServer::pendingConnectionAvailable, this, &HttpServer::acceptPending);
    m_listener = std::move(listener);
    qCInfo(lcTaveloHttp) << "listening on" << serverAddress().toString() << serverPort()
                         << (qobject_cast<QSslServer*>(m_listener.get()) ? "(TLS)" : "");
    return true;
}

void HttpServer::acceptPending()
{
    // Takes everything that is waiting. The listener is checked again on each turn, in case the
    // server was closed meanwhile.
    while (m_listener && m_listener->hasPendingConnections()) {
        QTcpSocket* socket = m_listener->nextPendingConnection();
        if (!socket)
            break;
        // With a limit of 2 and two connections open, the third is dropped without an HTTP answer.
        if (connectionCount() >= m_options.maxConnections) {
            qCWarning(lcTaveloHttp) << "too many open connections; closing a new one";
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // The connection may move the socket to a thread of its own: nothing of the listener stays connected to it.
        QObject::disconnect(socket, nullptr, m_listener.get(), nullptr);
        auto connection = std::make_shared<HttpConnection>(socket, m_options, m_handler);
        // The shared pointer moves into serve() below, so the server keeps a weak one. The signal
        // is connected before serve() starts, so an early finish is not missed.
        QPointer<HttpConnection> watched = connection.get();
        m_connections.push_back(watched);
        // Should `watched` be null by then, it equals the null entries, and only those are erased.
        connect(
            connection.get(), &HttpConnection::finished, this, [this, watched] { std::erase(m_connections, watched); });
        auto detached = HttpConnection::serve(std::move(connection));
    }
}

bool HttpServer::isListening() const
{
    return m_listener && m_listener->isListening();
}

QHostAddress HttpServer::serverAddress() const
{
    return m_listener ? m_listener->serverAddress() : QHostAddress{};
}

quint16 HttpServer::serverPort() const
{
    return m_listener ? m_listener->serverPort() : 0;
}

QString HttpServer::errorString() const
{
    return m_error;
}

void HttpServer::close()
{
    if (m_listener) {
        m_listener->close();
        m_listener.reset();
    }
    // The list is emptied before the loop: a `finished` signal raised by abort() then erases from
    // m_connections and not from the list being walked.
    const auto open = std::exchange(m_connections, {});
    for (const auto& connection : open) {
        if (connection)
            connection->abort();
    }
}

int HttpServer::connectionCount() const
{
    // Entries whose connection is already gone do not count against the limit.
    return int(std::count_if(m_connections.begin(), m_connections.end(), [](const auto& c) { return !c.isNull(); }));
}

} // namespace tavelo::http
