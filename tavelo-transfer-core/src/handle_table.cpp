#include "handle_table.h"

#include <mutex>

namespace tavelo::core {

HandleTable& HandleTable::instance()
{
    // Never destroyed: worker threads may still use it while static destructors run at exit.
    static auto* table = new HandleTable;
    return *table;
}

std::uint64_t HandleTable::insert(std::shared_ptr<HasherObject> object)
{
    std::unique_lock guard(_lock);
    if (_entries.size() >= kLastId)
        throw Panic("the handle table is full");
    std::uint64_t id = _next;
    while (_entries.contains(id))
        id = id >= kLastId ? 1 : id + 1;
    _next = id >= kLastId ? 1 : id + 1;
    _entries.emplace(id, Entry{std::move(object), 1});
    return id;
}

std::shared_ptr<HasherObject> HandleTable::lookup(std::uint64_t id) const
{
    std::shared_lock guard(_lock);
    const auto it = _entries.find(id);
    if (it == _entries.end())
        throw Panic("FileHasher handle " + std::to_string(id) + " is not in the handle table");
    return it->second.object;
}

void HandleTable::retain(std::uint64_t id)
{
    std::unique_lock guard(_lock);
    // An id that is not in the table is ignored: the App never passes one, and nothing may stop the process.
    if (const auto it = _entries.find(id); it != _entries.end() && it->second.count < INT32_MAX)
        ++it->second.count;
}

void HandleTable::release(std::uint64_t id)
{
    std::shared_ptr<HasherObject> last; // destroyed outside the lock
    {
        std::unique_lock guard(_lock);
        const auto it = _entries.find(id);
        if (it == _entries.end())
            return;
        if (--it->second.count <= 0) {
            last = std::move(it->second.object);
            _entries.erase(it);
        }
    }
}

std::size_t HandleTable::size() const
{
    std::shared_lock guard(_lock);
    return _entries.size();
}

void HandleTable::setNextIdForTesting(std::uint64_t next)
{
    std::unique_lock guard(_lock);
    _next = next;
}

} // namespace tavelo::core
