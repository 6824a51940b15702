/*
 * Keeps preferences in one hash that dies with the object. Writes arriving through writeRaw()
 * raise the counter, while setRawJson() and remove() change the same hash without touching it.
 */
#pragma once

#include "platform/preference_store.h"

#include <QHash>

namespace tavelo::test {

// Preferences kept in memory. setRawJson() plants any stored form, including mistyped ones.
class MemoryPreferenceStore final : public PreferenceStore {
public:
    bool contains(const QString& key) const override { return _values.contains(key); }
    void remove(const QString& key) override { _values.remove(key); }
    // The order is unspecified, as QHash keeps none; sort before comparing.
    QStringList keys() const override { return _values.keys(); }

    void setRawJson(const QString& key, const nlohmann::ordered_json& value) { _values.insert(key, value); }
    int writeCount() const { return _writes; }

protected:
    std::optional<nlohmann::ordered_json> readRaw(const QString& key) const override;
    void writeRaw(const QString& key, const nlohmann::ordered_json& value) override;

private:
    QHash<QString, nlohmann::ordered_json> _values;
    int _writes = 0;
};

} // namespace tavelo::test
