/*
 * Keeps two small address tables in memory and mirrors them to the preference store as JSON object
 * texts. load() merges the stored entries in through readTable, and save() writes both tables back
 * through encodeTable. The tables run in opposite directions, remembered from device id to address
 * and manual from address to device id, so finding a manual address by device takes a scan.
 * Storage errors derived from std::exception are logged and go no further than load() and save().
 */
#include "peer_addresses.h"

#include "services/records/errors.h"
#include "services/records/models.h"
#include "tavelo_lan_discovery_log.h"

namespace tavelo::lan {

namespace {

// Sets the value of a key, keeping the key's place, or appends it.
void put(OrderedTextMap& map, const QString& key, const QString& value)
{
    // Updating in place keeps the entry's rank, which manualAddressOf depends on when a device has
    // several addresses.
    for (auto& entry : map)
        if (entry.first == key) {
            entry.second = value;
            return;
        }
    map.append({key, value});
}

// The pointer refers into the list and is valid only until the map is next changed.
const QString* find(const OrderedTextMap& map, const QString& key)
{
    for (const auto& entry : map)
        if (entry.first == key)
            return &entry.second;
    return nullptr;
}

bool erase(OrderedTextMap& map, const QString& key)
{
    return map.removeIf([&](const auto& e) { return e.first == key; }) > 0;
}

// Copies every text entry of the JSON object stored under `key`; throws when the stored text is not one.
void readTable(const PreferenceStore& prefs, const QString& key, OrderedTextMap& into)
{
    const auto text = prefs.getString(key);
    if (!text) {
        // A key that exists without a readable text is an error, whereas an absent key just means
        // an empty table.
        if (prefs.contains(key))
            throw DecodeError("not a text");
        return;
    }
    const Json j = Json::parse(text->toStdString());
    if (!j.is_object())
        throw DecodeError("not an object");
    // Values that are not texts are skipped, so one odd entry does not discard the rest.
    for (const auto& [k, v] : j.items())
        if (v.is_string())
            put(into, QString::fromStdString(k), QString::fromStdString(v.get<std::string>()));
}

std::string encodeTable(const OrderedTextMap& map)
{
    // Starting from an object makes an empty table "{}"; a default null value would be refused by
    // readTable on the next load.
    Json j = Json::object();
    for (const auto& [k, v] : map)
        j[k.toStdString()] = v.toStdString();
    return j.dump();
}

} // namespace

PeerAddressBook::PeerAddressBook(std::shared_ptr<PreferenceStore> prefs)
    : _prefs(std::move(prefs))
{
}

QSet<QString> PeerAddressBook::load(const std::function<bool(const QString&)>& isPaired)
{
    QSet<QString> autoAccept;
    try {
        // Entries are merged into what the tables already hold; nothing is cleared first.
        readTable(*_prefs, kRememberedKey, _remembered);
        readTable(*_prefs, kManualKey, _manual);
        _remembered.removeIf([&](const auto& e) { return !isPaired(e.first); });
        for (const QString& id : _prefs->getStringList(kAutoAcceptKey).value_or(QStringList{}))
            if (isPaired(id))
                autoAccept.insert(id);
    } catch (const std::exception& e) {
        qCDebug(lcTaveloLanDiscovery) << "peer addresses not loaded:" << e.what();
    }
    return autoAccept;
}

void PeerAddressBook::save()
{
    try {
        _prefs->setString(kRememberedKey, QString::fromStdString(encodeTable(_remembered)));
        _prefs->setString(kManualKey, QString::fromStdString(encodeTable(_manual)));
        _prefs->sync();
    } catch (const std::exception& e) {
        qCDebug(lcTaveloLanDiscovery) << "peer addresses not saved:" << e.what();
    }
}

void PeerAddressBook::remember(const QString& deviceId, const QString& address)
{
    const QString* current = find(_remembered, deviceId);
    // A device that keeps announcing from the same address causes no write to the store.
    if (current && *current == address)
        return;
    put(_remembered, deviceId, address);
    save();
}

void PeerAddressBook::forgetRemembered(const QString& deviceId)
{
    if (erase(_remembered, deviceId))
        save();
}

void PeerAddressBook::setManual(const QString& address, const QString& deviceId)
{
    // Changes memory only; the entry is stored by the next save(). Setting a known address again
    // reassigns it to the new device.
    put(_manual, address, deviceId);
}

std::optional<QString> PeerAddressBook::manualAddressOf(const QString& deviceId) const
{
    for (const auto& [address, id] : _manual)
        if (id == deviceId)
            return address;
    return std::nullopt;
}

bool PeerAddressBook::forgetManual(const QString& address)
{
    // An unknown address returns early, without rewriting the tables.
    if (!erase(_manual, address))
        return false;
    save();
    return true;
}

} // namespace tavelo::lan
