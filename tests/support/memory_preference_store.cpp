/*
 * Lookups give nullopt for an absent key, which keeps it apart from a stored JSON null; each
 * writeRaw() call is counted.
 */
#include "memory_preference_store.h"

namespace tavelo::test {

std::optional<nlohmann::ordered_json> MemoryPreferenceStore::readRaw(const QString& key) const
{
    auto it = _values.constFind(key);
    if (it == _values.constEnd())
        return std::nullopt;
    return *it;
}

void MemoryPreferenceStore::writeRaw(const QString& key, const nlohmann::ordered_json& value)
{
    ++_writes;
    _values.insert(key, value);
}

} // namespace tavelo::test
