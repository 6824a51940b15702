#pragma once

// Internal to the HTTP layer: accepted connections waiting for admission, in one queue per client address.
//
//   WaitingConnections waiting;                     // watchDescriptor() turns readable when a client speaks
//   if (waiting.size() >= limit)
//       cut(*waiting.takeFromFullest());
//   waiting.push(descriptor, peer);                 // the peer's address, read once when the connection was accepted
//   waiting.collectSpoken();                        // once watchDescriptor() is readable
//   while (const auto next = waiting.takeNext(hasFreePlace))
//       admit(*next);
//
// The system reports which waiting connections' clients have sent their first bytes (or closed them), so that a
// connection that has spoken is found without looking at the silent ones.
//
// takeNext() takes the addresses in turn: of each, its oldest connection whose client has spoken, else its oldest
// silent one when the caller has a free place for it; however many connections one address has waiting, one of
// another address waits at most a round of the addresses. takeFromFullest() gives up a connection of the address
// with the most waiting, its oldest silent one first: in a full queue no address holds more than its share, and a
// newcomer from an address with few waiting is not the one dropped. No step looks at every waiting connection: each
// finds its connection through its address (takeNext() through at most one round of the addresses).

#include <QHostAddress>
#include <QtGlobal>

#include <array>
#include <cstddef>
#include <functional>
#include <list>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tavelo::http {

class WaitingConnections {
public:
    WaitingConnections();
    // Closes the watch; the waiting connections are the owner's to close (takeAll()).
    ~WaitingConnections();
    WaitingConnections(const WaitingConnections&) = delete;
    WaitingConnections& operator=(const WaitingConnections&) = delete;

    // A client address as 16 bytes: an IPv6 address, or an IPv4 address in its IPv4-mapped IPv6 form.
    using Address = std::array<quint8, 16>;
    static Address addressOf(const QHostAddress& peer);

    // Readable when a waiting connection's client has sent bytes or closed it; -1 when the system gave no watch (every
    // connection then counts as having spoken).
    int watchDescriptor() const { return m_watch; }
    // Queues a connection as the newest of its address, silent until the watch reports it.
    void push(qintptr descriptor, const Address& peer);
    // Takes in what the watch reports: those connections go before the silent ones of their addresses.
    void collectSpoken();
    // The next to admit (see above); none when no address has one to give this round.
    std::optional<qintptr> takeNext(const std::function<bool(const Address&)>& hasFreePlace);
    // A connection of the address with the most waiting, its oldest silent one first; none when nothing waits.
    std::optional<qintptr> takeFromFullest();
    // Every waiting connection; the queue is empty afterwards.
    std::vector<qintptr> takeAll();
    std::size_t size() const { return m_where.size(); }
    bool empty() const { return m_where.empty(); }

private:
    struct Queue {
        std::list<qintptr> spoke; // oldest first
        std::list<qintptr> silent; // oldest first
        std::list<Address>::iterator turn; // its place in m_turns
        std::size_t size() const { return spoke.size() + silent.size(); }
    };
    struct Place {
        Address peer;
        std::list<qintptr>::iterator at;
        bool spoke;
    };
    using Queues = std::map<Address, Queue>;

    void markSpoke(qintptr descriptor);
    qintptr take(Queues::iterator queue, bool spoke);

    Queues m_queues; // the addresses with connections waiting
    std::set<std::pair<std::size_t, Address>> m_bySize; // the same addresses by how many they have waiting
    std::list<Address> m_turns; // the same addresses, the next to admit first
    std::unordered_map<qintptr, Place> m_where; // every waiting connection
    int m_watch = -1; // epoll set of the silent ones, each reported once
};

} // namespace tavelo::http
