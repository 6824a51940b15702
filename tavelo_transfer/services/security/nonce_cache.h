#pragma once

#include "platform/clock.h"
#include "platform/preference_store.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <memory>
#include <vector>

namespace tavelo::lan {

// The nonces of messages accepted in the last five minutes, so a replayed message is refused; kept in the
// preferences across restarts. One cache serves pair requests, text messages and clipboard updates.
class NonceCache : public QObject {
    Q_OBJECT
public:
    static inline const QString kPreferenceKey = QStringLiteral("tavelo_nonce_cache_v1");
    static constexpr qint64 kTtlMs = 300'000;
    static constexpr int kMaxEntries = 5000;
    static constexpr std::chrono::milliseconds kSaveDelay{1000};
    static constexpr std::chrono::milliseconds kPruneInterval{30'000};

    NonceCache(std::shared_ptr<PreferenceStore> prefs, const Clock& clock, QObject* parent = nullptr);

    // The cache as stored, pruned. An unreadable stored form starts empty.
    static std::unique_ptr<NonceCache> load(std::shared_ptr<PreferenceStore> prefs, const Clock& clock);
    // Writes the cache now, when it changed since it was loaded or last written.
    void persist();
    // Asks for a save after kSaveDelay; a later request within that time replaces the earlier one.
    void scheduleSave();
    // Prunes (and saves) every `interval` from now on.
    void startPeriodicPrune(std::chrono::milliseconds interval = kPruneInterval);
    // Drops entries older than the time-to-live, then the oldest beyond kMaxEntries.
    void prune();

    bool contains(const QString& nonce) const { return _seen.contains(nonce); }
    void record(const QString& nonce, qint64 acceptedMs);
    int size() const { return int(_seen.size()); }
    // Acceptance time of a nonce, or -1.
    qint64 acceptedAt(const QString& nonce) const { return _seen.value(nonce, -1); }

    void setSaveDelay(std::chrono::milliseconds delay) { _saveTimer.setInterval(delay); }

private:
    std::shared_ptr<PreferenceStore> _prefs;
    const Clock& _clock;
    QHash<QString, qint64> _seen;
    std::vector<QString> _order; // insertion order, for the stored form
    bool _changed = false; // since it was loaded or last written
    QTimer _saveTimer;
    QTimer _pruneTimer;
};

} // namespace tavelo::lan
