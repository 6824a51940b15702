#pragma once

// Internal to the HTTP layer: accepted connections waiting for admission, one queue per client address.
//
//   WaitingConnections waiting;
//   if (waiting.size() >= limit)
//       cut(*waiting.takeFromFullest());
//   waiting.push(descriptor, peer);                 // the peer's address, read once when the connection was accepted
//   while (const auto next = waiting.takeNext())
//       admit(*next);
//
// takeNext() takes the addresses in turn, the oldest connection of each: however many connections one address has
// waiting, one of another address waits at most a round of the addresses. takeFromFullest() gives up the oldest
// connection of the address that has the most waiting, so that in a full queue no address holds more than its share
// and a newcomer from an address with few waiting is not the one dropped. Every step finds its address directly
// (logarithmic in the number of addresses): nothing looks at every waiting connection.

#include <QtGlobal>

#include <array>
#include <cstddef>
#include <deque>
#include <list>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace tavelo::http {

class WaitingConnections {
public:
    // A client address as 16 bytes: an IPv6 address, or an IPv4 address in its IPv4-mapped IPv6 form.
    using Address = std::array<quint8, 16>;

    void push(qintptr descriptor, const Address& peer);
    // The next to admit: the oldest connection of the address whose turn it is; none when nothing waits.
    std::optional<qintptr> takeNext();
    // The oldest connection of the address with the most waiting; none when nothing waits.
    std::optional<qintptr> takeFromFullest();
    // Every waiting connection; the queue is empty afterwards.
    std::vector<qintptr> takeAll();
    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }

private:
    struct Queue {
        std::deque<qintptr> descriptors; // oldest first, never empty
        std::list<Address>::iterator turn; // its place in m_turns
    };
    using Queues = std::map<Address, Queue>;

    qintptr takeOldest(Queues::iterator queue);

    Queues m_queues; // the addresses with connections waiting
    std::set<std::pair<std::size_t, Address>> m_bySize; // the same addresses by how many they have waiting
    std::list<Address> m_turns; // the same addresses, the next to admit first
    std::size_t m_size = 0;
};

} // namespace tavelo::http
