#include "http/http_server.h"

#include "http/http_connection.h"
#include "tavelo_http_log.h"

#include <QHash>
#include <QSocketNotifier>
#include <QSslSocket>
#include <QTcpSocket>

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <tuple>

namespace tavelo::http {

namespace {

// The counts of connections cut or dropped, logged at most this often.
constexpr qint64 kLimitLogIntervalMs = 1'000;
// Accepted connections admitted per turn of the event loop, so that a flood of them (each refused or making room
// for the next, whose client comes straight back) cannot keep the event loop from everything else.
constexpr int kAdmitPerTurn = 16;
// Accepted connections waiting for admission, past which the address with the most waiting gives up one for a new
// one; and at most this share of the descriptors the process may open, so that the admitted connections, the
// files they send and the rest of the process keep the others; at least kMinTaken all the same.
constexpr std::size_t kMaxTaken = 1024;
constexpr rlim_t kTakenShareOfDescriptors = 4;
constexpr std::size_t kMinTaken = 16;
// Waiting connections looked at per turn of the event loop, those found closed included.
constexpr int kLookAtPerTurn = 256;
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

std::size_t waitingLimit()
{
    rlimit descriptors{};
    if (::getrlimit(RLIMIT_NOFILE, &descriptors) != 0 || descriptors.rlim_cur == RLIM_INFINITY)
        return kMaxTaken;
    return std::clamp(std::size_t(descriptors.rlim_cur / kTakenShareOfDescriptors), kMinTaken, kMaxTaken);
}

// The client's address, read once when its connection is taken; none when the client has already reset it.
std::optional<WaitingConnections::Address> peerOf(qintptr descriptor)
{
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    if (::getpeername(int(descriptor), reinterpret_cast<sockaddr*>(&peer), &length) != 0)
        return std::nullopt;
    return WaitingConnections::addressOf(QHostAddress(reinterpret_cast<const sockaddr*>(&peer)));
}

// The client closed or reset the connection before it was admitted, sending nothing: serving it would only cost.
bool clientGone(qintptr descriptor)
{
    pollfd p{int(descriptor), POLLIN | POLLRDHUP, 0};
    if (::poll(&p, 1, 0) != 1)
        return false;
    if (p.revents & (POLLERR | POLLHUP | POLLNVAL))
        return true;
    int pending = 0;
    return (p.revents & POLLRDHUP) && ::ioctl(int(descriptor), FIONREAD, &pending) == 0 && pending == 0;
}

} // namespace

HttpServer::HttpServer(HttpHandler handler, HttpServerOptions options, QObject* parent)
    : QObject(parent)
    , m_handler(std::move(handler))
    , m_options(options)
{
    m_limitLogTimer.setSingleShot(true);
    connect(&m_limitLogTimer, &QTimer::timeout, this, &HttpServer::logLimitReached);
    if (m_taken.watchDescriptor() >= 0) {
        m_spokeNotifier = std::make_unique<QSocketNotifier>(m_taken.watchDescriptor(), QSocketNotifier::Read);
        connect(m_spokeNotifier.get(), &QSocketNotifier::activated, this, [this] {
            m_taken.collectSpoken();
            queueAdmission();
        });
    }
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
    m_maxTaken = waitingLimit();
    listener->onDescriptor = [this](qintptr descriptor) { takeAccepted(descriptor); };
    listener->onOutOfDescriptors = [this] { return dropWaiting(); };
    m_listener = std::move(listener);
    qCInfo(lcTaveloHttp) << "listening on" << serverAddress().toString() << serverPort() << (m_tls ? "(TLS)" : "");
    return true;
}

// The listener takes every connection the system holds in one go, and a flood's clients come back as fast as they
// are cut: here they only wait, and are admitted a few per turn, the addresses in turn. A full queue lets go of the
// oldest silent one of the address that has the most waiting: the newest arrival may be a real client behind a flood.
void HttpServer::takeAccepted(qintptr descriptor)
{
    const auto peer = peerOf(descriptor);
    if (!peer) {
        ::close(int(descriptor));
        return;
    }
    if (m_taken.size() >= m_maxTaken)
        dropWaiting();
    m_taken.push(descriptor, *peer);
    queueAdmission();
}

void HttpServer::queueAdmission()
{
    if (!std::exchange(m_admitQueued, true))
        QMetaObject::invokeMethod(this, &HttpServer::admitTaken, Qt::QueuedConnection);
}

bool HttpServer::dropWaiting()
{
    const auto victim = m_taken.takeFromFullest();
    if (!victim)
        return false;
    ++m_dropped;
    logLimitReached();
    cutDescriptor(*victim);
    return true;
}

// The addresses in turn: of each, its oldest connection whose client has spoken, else its oldest silent one when it
// finds a free place. A silent connection pushes no other out: were it to, a flood's silent connections would push out
// each other without end, each costing a handshake's set-up. One whose client is already gone costs a look and
// nothing else. When no address has one to give, admission rests until a client speaks, a place frees or a connection
// comes.
void HttpServer::admitTaken()
{
    m_admitQueued = false;
    std::erase_if(m_connections, [](const auto& c) { return c.isNull(); });
    const auto hasFreePlace = [this](const WaitingConnections::Address& peer) { return hasPlaceFor(peer); };
    int admitted = 0;
    for (int looked = 0; admitted < kAdmitPerTurn && looked < kLookAtPerTurn; ++looked) {
        const std::optional<qintptr> next = m_taken.takeNext(hasFreePlace);
        if (!next)
            return;
        if (clientGone(*next)) {
            ::close(int(*next));
            continue;
        }
        admit(*next);
        ++admitted;
    }
    if (!m_taken.empty())
        queueAdmission();
}

bool HttpServer::hasPlaceFor(const WaitingConnections::Address& peer) const
{
    if (int(m_connections.size()) >= m_options.maxConnections)
        return false;
    const auto fromPeer = [&peer](const auto& c) { return c && WaitingConnections::addressOf(c->peer()) == peer; };
    return std::count_if(m_connections.begin(), m_connections.end(), fromPeer) < m_options.maxConnectionsPerAddress;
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
        ++m_cutOnArrival;
        logLimitReached();
        cutWithReset(socket);
        return;
    }
    if (m_tls)
        static_cast<QSslSocket*>(socket)->setSslConfiguration(*m_tls);
    auto connection = std::make_shared<HttpConnection>(socket, m_options, m_handler);
    QPointer<HttpConnection> watched = connection.get();
    m_connections.push_back(watched);
    connect(connection.get(), &HttpConnection::finished, this, [this, watched] {
        std::erase(m_connections, watched);
        if (!m_taken.empty())
            queueAdmission(); // a place is free
    });
    auto detached = HttpConnection::serve(std::move(connection));
}

bool HttpServer::makeRoomFor(const QHostAddress& peer)
{
    std::erase_if(m_connections, [](const auto& c) { return c.isNull(); });
    const auto evict = [this](HttpConnection* victim) {
        std::erase(m_connections, QPointer<HttpConnection>(victim));
        victim->abort();
        ++m_madeRoom;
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

    // Fair shares. An idle connection gives way to a newcomer of its own address when that address holds two or more
    // or it never heard from its client (a browser's second connection does not push out its first, still in its
    // handshake); to one of an address that holds
    // clearly fewer (at least two fewer); and to one whose address holds fewer than two, so that a browser's two
    // parallel connections get in among a crowd that holds two per address. Otherwise the newcomer is cut at once,
    // before any handshake, instead of pushing another address's connection out in turn. Among those that may give
    // way: first one that is closing anyway (its last answer out), then those of addresses that have had no request
    // answered (a client that was served keeps its idle connections longest), then those of the address that holds the
    // most, the newcomer's own, one that never heard from its client, one whose request head is coming slowly (a
    // browser's connection in its handshake is about to send a whole head), the oldest.
    struct Address {
        int count = 0;
        bool served = false;
    };
    QHash<QHostAddress, Address> perAddress;
    for (const auto& c : m_connections) {
        auto& address = perAddress[c->peer()];
        ++address.count;
        address.served = address.served || c->completedRequest();
    }
    const int own = perAddress.value(peer).count;
    const auto mayGiveWay = [&](const HttpConnection& c) {
        const int count = perAddress.value(c.peer()).count;
        return !c.busy()
            && ((c.peer() == peer && (own >= 2 || !c.heardFrom())) || own == 0 || count >= own + 2
                || (own < 2 && count > own));
    };
    const auto rank = [&](const HttpConnection& c) {
        const Address& address = perAddress[c.peer()];
        return std::make_tuple(
            c.closing(), !address.served, address.count, c.peer() == peer, !c.heardFrom(), c.headStarted());
    };
    HttpConnection* victim = nullptr;
    for (const auto& c : m_connections) {
        if (mayGiveWay(*c) && (!victim || rank(*c) > rank(*victim)))
            victim = c.data();
    }
    if (!victim)
        return false;
    evict(victim);
    return true;
}

void HttpServer::logLimitReached()
{
    // Counts, at most once per interval: a flood makes thousands of these a second.
    if (m_sinceLimitLogged.isValid() && m_sinceLimitLogged.elapsed() < kLimitLogIntervalMs) {
        if (!m_limitLogTimer.isActive())
            m_limitLogTimer.start(int(kLimitLogIntervalMs - m_sinceLimitLogged.elapsed()));
        return;
    }
    if (m_cutOnArrival + m_madeRoom + m_dropped == 0)
        return;
    m_sinceLimitLogged.start();
    qCWarning(lcTaveloHttp).nospace() << "connection limits (" << m_options.maxConnections << " in all, "
                                      << m_options.maxConnectionsPerAddress << " per address): " << m_cutOnArrival
                                      << " new connections cut, " << m_madeRoom << " idle ones closed to make room, "
                                      << m_dropped << " dropped while waiting";
    m_cutOnArrival = m_madeRoom = m_dropped = 0;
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
    for (const qintptr descriptor : m_taken.takeAll())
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
