/*
 * Remembers accepted nonces by acceptance time and mirrors them into one JSON preference. The hash
 * answers lookups while a vector keeps insertion order, and both must name the same nonces.
 * Changes set a flag that persist consults, so a timer firing without changes costs no write.
 * Recording does not schedule a save; the caller does that, or the periodic prune once it has been
 * started.
 */
#include "nonce_cache.h"

#include "services/records/models.h"

#include <algorithm>

namespace tavelo::lan {

namespace {

// The widest span of times that a stored acceptance time may name (±100,000,000 days around 1970).
constexpr qint64 kMaxRepresentableMs = 8'640'000'000'000'000;

} // namespace

// The clock is held by reference and must outlive the cache.
NonceCache::NonceCache(std::shared_ptr<PreferenceStore> prefs, const Clock& clock, QObject* parent)
    : QObject(parent)
    , _prefs(std::move(prefs))
    , _clock(clock)
{
    _saveTimer.setSingleShot(true);
    _saveTimer.setInterval(kSaveDelay);
    connect(&_saveTimer, &QTimer::timeout, this, &NonceCache::persist);
    connect(&_pruneTimer, &QTimer::timeout, this, [this] {
        prune();
        scheduleSave();
    });
}

std::unique_ptr<NonceCache> NonceCache::load(std::shared_ptr<PreferenceStore> prefs, const Clock& clock)
{
    auto cache = std::make_unique<NonceCache>(prefs, clock);
    if (const std::optional<QString> stored = prefs->getString(kPreferenceKey)) {
        const Json j = Json::parse(stored->toStdString(), nullptr, false);
        if (j.is_object()) {
            for (const auto& [nonce, value] : j.items()) {
                if (!value.is_number_integer())
                    continue;
                // Unsigned values are compared as unsigned first, because one above the signed
                // 64-bit maximum would turn negative when read as qint64 and could pass the range
                // test. An out-of-range time ends the reading, while a value that is not an
                // integer skips just its own entry.
                const bool inRange = value.is_number_unsigned()
                    ? value.get<quint64>() <= quint64(kMaxRepresentableMs)
                    : value.get<qint64>() >= -kMaxRepresentableMs && value.get<qint64>() <= kMaxRepresentableMs;
                if (!inRange)
                    break;
                cache->record(QString::fromStdString(nonce), value.get<qint64>());
            }
        }
    }
    cache->_changed = false; // as stored, until the prune drops something
    cache->prune();
    return cache;
}

void NonceCache::record(const QString& nonce, qint64 acceptedMs)
{
    // Recording a known nonce again renews its time but not its position, so the order vector
    // holds no duplicates and is not necessarily sorted by age.
    if (!_seen.contains(nonce))
        _order.push_back(nonce);
    _seen.insert(nonce, acceptedMs);
    _changed = true;
}

void NonceCache::prune()
{
    const qint64 cutoff = _clock.nowMs() - kTtlMs;
    std::vector<QString> kept;
    kept.reserve(_order.size());
    for (const QString& nonce : _order) {
        // An entry exactly at the cutoff stays: with the clock at 1,000,000 the cutoff is 700,000,
        // so 700,000 is kept and 699,999 dropped.
        if (_seen.value(nonce) < cutoff)
            _seen.remove(nonce);
        else
            kept.push_back(nonce);
    }
    if (kept.size() > size_t(kMaxEntries)) {
        std::vector<QString> byAge = kept;
        // Sorting a copy finds the oldest without disturbing insertion order. With 5,003 entries
        // the loop removes the first three by age, and equal times fall in insertion order.
        std::stable_sort(byAge.begin(), byAge.end(),
            [this](const QString& a, const QString& b) { return _seen.value(a) < _seen.value(b); });
        for (size_t i = 0; i < byAge.size() - size_t(kMaxEntries); ++i)
            _seen.remove(byAge[i]);
        std::erase_if(kept, [this](const QString& n) { return !_seen.contains(n); });
    }
    _changed = _changed || kept.size() != _order.size();
    _order = std::move(kept);
}

void NonceCache::persist()
{
    if (!_changed)
        return;
    _changed = false;
    Json j = Json::object();
    for (const QString& nonce : _order)
        j[nonce.toStdString()] = _seen.value(nonce);
    _prefs->setString(kPreferenceKey, QString::fromStdString(j.dump()));
    _prefs->sync();
}

void NonceCache::scheduleSave()
{
    _saveTimer.start();
}

void NonceCache::startPeriodicPrune(std::chrono::milliseconds interval)
{
    _pruneTimer.setInterval(interval);
    _pruneTimer.start();
}

} // namespace tavelo::lan
