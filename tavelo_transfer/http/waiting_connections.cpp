/*
 * Holds accepted sockets until they are admitted or given up. push() files a descriptor under its
 * address and has epoll watch it, collectSpoken() moves reported ones from the silent list to the
 * spoken one, and takeNext() and takeFromFullest() both remove through take(). The queues, turns,
 * size index and descriptor map describe the same connections, so a change to one has to be
 * matched in the others.
 */
#include "http/waiting_connections.h"

#include <sys/epoll.h>
#include <unistd.h>

#include <algorithm>

namespace tavelo::http {

namespace {

// Reports gathered per call of epoll_wait.
constexpr int kSpokenPerCall = 64;

} // namespace

WaitingConnections::WaitingConnections()
    : m_watch(::epoll_create1(EPOLL_CLOEXEC))
{
}

WaitingConnections::~WaitingConnections()
{
    if (m_watch >= 0)
        ::close(m_watch);
}

WaitingConnections::Address WaitingConnections::addressOf(const QHostAddress& peer)
{
    const Q_IPV6ADDR bytes = peer.toIPv6Address(); // IPv4 in its mapped form
    Address address{};
    std::copy(std::begin(bytes.c), std::end(bytes.c), address.begin());
    return address;
}

void WaitingConnections::push(qintptr descriptor, const Address& peer)
{
    // The count is part of the key in m_bySize, so the old pair goes before the list grows and a
    // new one follows: a third connection turns {2, peer} into {3, peer}.
    const auto [queue, added] = m_queues.try_emplace(peer);
    if (added)
        queue->second.turn = m_turns.insert(m_turns.end(), peer);
    else
        m_bySize.erase({queue->second.size(), peer});
    auto& silent = queue->second.silent;
    m_where[descriptor] = Place{peer, silent.insert(silent.end(), descriptor), false};
    m_bySize.emplace(queue->second.size(), peer);
    // Its first bytes, its end or a reset, reported once.
    epoll_event watched{};
    // Nothing here reads the bytes, so without EPOLLONESHOT the same connection would keep the
    // watch readable.
    watched.events = EPOLLIN | EPOLLRDHUP | EPOLLONESHOT;
    watched.data.fd = int(descriptor);
    if (m_watch < 0 || ::epoll_ctl(m_watch, EPOLL_CTL_ADD, int(descriptor), &watched) != 0)
        markSpoke(descriptor); // unwatched: it may push out others as every connection could before
}

void WaitingConnections::collectSpoken()
{
    epoll_event reports[kSpokenPerCall];
    // A full batch may mean more are ready: 130 reports come as 64, 64 and 2, and the short batch
    // ends the loop. An error (-1) ends it too.
    for (int got = kSpokenPerCall; got == kSpokenPerCall && m_watch >= 0;) {
        got = ::epoll_wait(m_watch, reports, kSpokenPerCall, 0);
        for (int i = 0; i < got; ++i)
            markSpoke(reports[i].data.fd);
    }
}

void WaitingConnections::markSpoke(qintptr descriptor)
{
    const auto place = m_where.find(descriptor);
    if (place == m_where.end() || place->second.spoke)
        return;
    Queue& queue = m_queues.at(place->second.peer);
    // Splicing keeps the stored iterator valid, and the address's total is unchanged, so m_bySize
    // needs no update.
    queue.spoke.splice(queue.spoke.end(), queue.silent, place->second.at);
    place->second.spoke = true;
}

std::optional<qintptr> WaitingConnections::takeNext(const std::function<bool(const Address&)>& hasFreePlace)
{
    // The number of addresses is fixed up front, since rotating the list would otherwise never
    // reach an end.
    for (std::size_t looked = 0, addresses = m_turns.size(); looked < addresses; ++looked) {
        const Address peer = m_turns.front();
        // The turn passes to the next address; this one's comes again after every other's.
        m_turns.splice(m_turns.end(), m_turns, m_turns.begin());
        const auto queue = m_queues.find(peer);
        if (!queue->second.spoke.empty())
            return take(queue, true);
        // An address without connections is removed in take(), so with none spoken there is a
        // silent one here.
        if (hasFreePlace(peer))
            return take(queue, false);
    }
    return std::nullopt;
}

std::optional<qintptr> WaitingConnections::takeFromFullest()
{
    if (m_bySize.empty())
        return std::nullopt;
    const auto queue = m_queues.find(m_bySize.rbegin()->second);
    return take(queue, queue->second.silent.empty());
}

qintptr WaitingConnections::take(Queues::iterator queue, bool spoke)
{
    auto& [peer, waiting] = *queue;
    m_bySize.erase({waiting.size(), peer});
    auto& list = spoke ? waiting.spoke : waiting.silent;
    const qintptr descriptor = list.front();
    list.pop_front();
    m_where.erase(descriptor);
    // A connection already reported is still in the epoll set, only disabled, so it is removed as
    // well.
    if (m_watch >= 0)
        ::epoll_ctl(m_watch, EPOLL_CTL_DEL, int(descriptor), nullptr);
    if (waiting.size() == 0) {
        // The turn's iterator lives in the queue entry, so it is used before that entry goes.
        m_turns.erase(waiting.turn);
        m_queues.erase(queue);
    } else {
        m_bySize.emplace(waiting.size(), peer);
    }
    return descriptor;
}

std::vector<qintptr> WaitingConnections::takeAll()
{
    std::vector<qintptr> all;
    all.reserve(m_where.size());
    // The order is the hash map's, not that of arrival.
    for (const auto& [descriptor, place] : m_where)
        all.push_back(descriptor);
    m_queues.clear();
    m_bySize.clear();
    m_turns.clear();
    m_where.clear();
    return all;
}

} // namespace tavelo::http
