#include "http/waiting_connections.h"

namespace tavelo::http {

void WaitingConnections::push(qintptr descriptor, const Address& peer)
{
    const auto [queue, added] = m_queues.try_emplace(peer);
    if (added)
        queue->second.turn = m_turns.insert(m_turns.end(), peer);
    else
        m_bySize.erase({queue->second.descriptors.size(), peer});
    queue->second.descriptors.push_back(descriptor);
    m_bySize.emplace(queue->second.descriptors.size(), peer);
    ++m_size;
}

std::optional<qintptr> WaitingConnections::takeNext()
{
    if (m_turns.empty())
        return std::nullopt;
    const auto queue = m_queues.find(m_turns.front());
    // The turn passes to the next address; this one's comes again after every other's.
    m_turns.splice(m_turns.end(), m_turns, m_turns.begin());
    return takeOldest(queue);
}

std::optional<qintptr> WaitingConnections::takeFromFullest()
{
    if (m_bySize.empty())
        return std::nullopt;
    return takeOldest(m_queues.find(m_bySize.rbegin()->second));
}

qintptr WaitingConnections::takeOldest(Queues::iterator queue)
{
    auto& [peer, waiting] = *queue;
    m_bySize.erase({waiting.descriptors.size(), peer});
    const qintptr descriptor = waiting.descriptors.front();
    waiting.descriptors.pop_front();
    --m_size;
    if (waiting.descriptors.empty()) {
        m_turns.erase(waiting.turn);
        m_queues.erase(queue);
    } else {
        m_bySize.emplace(waiting.descriptors.size(), peer);
    }
    return descriptor;
}

std::vector<qintptr> WaitingConnections::takeAll()
{
    std::vector<qintptr> all;
    all.reserve(m_size);
    for (const auto& [peer, waiting] : m_queues)
        all.insert(all.end(), waiting.descriptors.begin(), waiting.descriptors.end());
    m_queues.clear();
    m_bySize.clear();
    m_turns.clear();
    m_size = 0;
    return all;
}

} // namespace tavelo::http
