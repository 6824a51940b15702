#pragma once

#include "file_hasher.h"

#include <cstdint>
#include <memory>
#include <shared_mutex>
#include <unordered_map>

namespace tavelo::core {

// A FileHasher together with its own lock: shared while finishing, exclusive while reading.
struct HasherObject {
    explicit HasherObject(std::unique_ptr<FileHasher> h)
        : hasher(std::move(h))
    {
    }
    std::shared_mutex lock;
    std::unique_ptr<FileHasher> hasher;
};

// The process-wide table of FileHasher handles: object id -> {object, reference count}.
// An object outlives its entry while a call still holds it.
class HandleTable {
public:
    // Ids run from 1 to kLastId and then start again at 1, skipping ids still in the table.
    static constexpr std::uint64_t kLastId = 0x7FFFFFD0;

    // The table of the process; made at its first use, never destroyed.
    static HandleTable& instance();

    // Stores a new object with count 1 and returns its id.
    std::uint64_t insert(std::shared_ptr<HasherObject> object);
    // The object under `id`, held for the caller; throws Panic when the id is not in the table.
    std::shared_ptr<HasherObject> lookup(std::uint64_t id) const;
    void retain(std::uint64_t id);
    void release(std::uint64_t id);

    std::size_t size() const;
    // Where the next id search starts (tests of the wrap-around).
    void setNextIdForTesting(std::uint64_t next);

private:
    struct Entry {
        std::shared_ptr<HasherObject> object;
        std::int32_t count;
    };
    mutable std::shared_mutex _lock;
    std::unordered_map<std::uint64_t, Entry> _entries;
    std::uint64_t _next = 1;
};

// The reference that came with a call that passes a handle: holds the object for the call and gives the
// reference back (as file_hasher_release does) when the call is over, on every path.
class HandleArg {
public:
    explicit HandleArg(std::uint64_t id)
        : _id(id)
        , _object(HandleTable::instance().lookup(id))
    {
    }
    ~HandleArg() { done(); }
    HandleArg(const HandleArg&) = delete;
    HandleArg& operator=(const HandleArg&) = delete;

    HasherObject& object() const { return *_object; }
    void done()
    {
        if (_object) {
            _object.reset();
            HandleTable::instance().release(_id);
        }
    }

private:
    std::uint64_t _id;
    std::shared_ptr<HasherObject> _object;
};

} // namespace tavelo::core
