#include "http/http_server.h"

#include "http/http_connection.h"
#include "tavelo_http_log.h"

#include <QHash>
#include <QSslSocket>
#include <QTcpSocket>

#include <sys/socket.h>
#include <unistd.h>

namespace tavelo::http {

namespace {

// A line saying that the connection limits were reached, at most this often.
constexpr qint64 kLimitLogIntervalMs = 60'000;
// Accepted connections admitted per turn of the event loop, so that a flood of them (each refused or making room
// for the next, whose client comes straight back) cannot keep the event loop from everything else.
constexpr int kAdmitPerTurn = 16;
// Accepted connections waiting for admission, past which new ones are cut at once.
constexpr std::size_t kMaxTaken = 1024;
// Connections the system may hold for us between two turns of the event loop (Qt's default is 50): past it a
// client's connection attempt is dropped and retried a second later.
constexpr int kListenBacklog = 1024;

// Closes an accepted descriptor with a reset.
void cutDescriptor(qintptr descriptor)
{
    const linger reset{1, 0};
    ::setsockopt(int(descriptor), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    ::close(int(descriptor));
}

} // namespace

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
    m_tls.reset();
    return startListening(address, port);
}

bool HttpServer::listen(const QHostAddress& address, quint16 port, const QSslConfiguration& tls)
{
    m_tls = tls;
    return startListening(address, port);
}

bool HttpServer::startListening(const QHostAddress& address, quint16 port)
{
    if (m_listener)
        close();
    auto listener = std::make_unique<AcceptingServer>();
    listener->setListenBacklogSize(kListenBacklog);
    if (!listener->listen(address, port)) {
        m_error = listener->errorString();
        qCWarning(lcTaveloHttp) << "cannot listen on" << address.toString() << port << ":" << m_error;
        return false;
    }
    m_error.clear();
    listener->onDescriptor = [this](qintptr descriptor) { takeAccepted(descriptor); };
    m_listener = std::move(listener);
    qCInfo(lcTaveloHttp) << "listening on" << serverAddress().toString() << serverPort() << (m_tls ? "(TLS)" : "");
    return true;
}

// The listener takes every connection the system holds in one go, and a flood's clients come back as fast as they
// are cut: here they only wait, and are admitted a few per turn.
void HttpServer::takeAccepted(qintptr descriptor)
{
    if (m_taken.size() >= kMaxTaken) {
        logLimitReached();
        cutDescriptor(descriptor);
        return;
    }
    m_taken.push_back(descriptor);
    if (!std::exchange(m_admitQueued, true))
        QMetaObject::invokeMethod(this, &HttpServer::admitTaken, Qt::QueuedConnection);
}

void HttpServer::admitTaken()
{
    m_admitQueued = false;
    for (int i = 0; i < kAdmitPerTurn && !m_taken.empty(); ++i) {
        const qintptr descriptor = m_taken.front();
        m_taken.pop_front();
        admit(descriptor);
    }
    if (!m_taken.empty() && !std::exchange(m_admitQueued, true))
        QMetaObject::invokeMethod(this, &HttpServer::admitTaken, Qt::QueuedConnection);
}

void HttpServer::admit(qintptr descriptor)
{
    QTcpSocket* socket = m_tls ? new QSslSocket : new QTcpSocket;
    if (!socket->setSocketDescriptor(descriptor)) {
        ::close(int(descriptor));
        delete socket;
        return;
    }
    if (!makeRoomFor(socket->peerAddress())) {
        logLimitReached();
        cutWithReset(socket);
        return;
    }
    if (m_tls)
        static_cast<QSslSocket*>(socket)->setSslConfiguration(*m_tls);
    auto connection = std::make_shared<HttpConnection>(socket, m_options, m_handler);
    QPointer<HttpConnection> watched = connection.get();
    m_connections.push_back(watched);
    connect(connection.get(), &HttpConnection::finished, this, [this, watched] { std::erase(m_connections, watched); });
    auto detached = HttpConnection::serve(std::move(connection));
}

bool HttpServer::makeRoomFor(const QHostAddress& peer)
{
    std::erase_if(m_connections, [](const auto& c) { return c.isNull(); });
    const auto evict = [this](HttpConnection* victim) {
        qCDebug(lcTaveloHttp) << "closing an idle connection to make room for a new one";
        std::erase(m_connections, QPointer<HttpConnection>(victim));
        victim->abort();
        logLimitReached();
    };

    const auto fromPeer = [&peer](const auto& c) { return c->peer() == peer; };
    if (std::count_if(m_connections.begin(), m_connections.end(), fromPeer) >= m_options.maxConnectionsPerAddress) {
        // The oldest that never heard from its client, else the oldest idle one.
        auto victim = std::find_if(m_connections.begin(), m_connections.end(),
            [&](const auto& c) { return fromPeer(c) && !c->busy() && !c->heardFrom(); });
        if (victim == m_connections.end())
            victim = std::find_if(
                m_connections.begin(), m_connections.end(), [&](const auto& c) { return fromPeer(c) && !c->busy(); });
        if (victim == m_connections.end())
            return false;
        evict(victim->data());
    }
    if (int(m_connections.size()) < m_options.maxConnections)
        return true;

    // Fair shares: the oldest idle connection of the address that holds the most gives way to a newcomer whose
    // address holds clearly fewer (at least two fewer, or none), and to one of its own address. A crowd from a few
    // addresses thus makes room for the one connection of another, while a newcomer of a crowd that holds its even
    // share is cut at once, before any handshake, instead of pushing another address's connection out in turn.
    QHash<QHostAddress, int> perAddress;
    for (const auto& c : m_connections)
        ++perAddress[c->peer()];
    HttpConnection* victim = nullptr;
    int victimAddressCount = 0;
    for (const auto& c : m_connections) {
        const int count = perAddress.value(c->peer());
        // Among the heaviest, the newcomer's own address first, then one that never heard from its client, then the
        // oldest.
        const bool heavier = count > victimAddressCount
            || (count == victimAddressCount && c->peer() == peer && victim->peer() != peer)
            || (count == victimAddressCount && c->peer() == victim->peer() && victim->heardFrom() && !c->heardFrom());
        if (!c->busy() && heavier) {
            victim = c.data();
            victimAddressCount = count;
        }
    }
    const int own = perAddress.value(peer);
    if (!victim || (victim->peer() != peer && own > 0 && own + 1 >= victimAddressCount))
        return false;
    evict(victim);
    return true;
}

void HttpServer::logLimitReached()
{
    if (m_sinceLimitLogged.isValid() && m_sinceLimitLogged.elapsed() < kLimitLogIntervalMs)
        return;
    m_sinceLimitLogged.start();
    qCWarning(lcTaveloHttp) << "connection limit reached (" << m_options.maxConnections << "in all,"
                            << m_options.maxConnectionsPerAddress
                            << "per address): idle connections make room for new ones";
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
        m_listener->onDescriptor = nullptr;
        m_listener->close();
        m_listener.reset();
    }
    for (const qintptr descriptor : std::exchange(m_taken, {}))
        cutDescriptor(descriptor);
    const auto open = std::exchange(m_connections, {});
    for (const auto& connection : open) {
        if (connection)
            connection->abort();
    }
}

int HttpServer::connectionCount() const
{
    return int(std::count_if(m_connections.begin(), m_connections.end(), [](const auto& c) { return !c.isNull(); }));
}

} // namespace tavelo::http
