/*
 * Maps each updater option onto one typed entry of the key-value store. Nothing is cached here, so
 * each read asks the store and each write goes straight to it. Defaults are applied on reading and
 * never written back.
 */
#include "app_update/services/update_preferences.h"

#include "platform/preference_store.h"

namespace tavelo::kit {

namespace {
QString key(const char* name)
{
    return QString::fromLatin1(name);
}
} // namespace

PreferenceStoreUpdatePreferences::PreferenceStoreUpdatePreferences(std::shared_ptr<PreferenceStore> store)
    : _store(std::move(store))
{
}

std::optional<QDateTime> PreferenceStoreUpdatePreferences::readLastChecked()
{
    // The stored number is an instant in UTC; only the returned value is turned to local time, so
    // 0 reads as 01:00 on 1970-01-01 in a zone then one hour ahead.
    const std::optional<qint64> ms = _store->getInt(key(update_keys::kLastCheck));
    if (!ms)
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(*ms, Qt::UTC).toLocalTime();
}

void PreferenceStoreUpdatePreferences::writeLastChecked(const QDateTime& at)
{
    // The milliseconds count from the UTC epoch whatever zone the given time is in, which matches
    // the reading side.
    _store->setInt(key(update_keys::kLastCheck), at.toMSecsSinceEpoch());
}

bool PreferenceStoreUpdatePreferences::readAutoCheck()
{
    return _store->getBool(key(update_keys::kAutoCheck)).value_or(true);
}

void PreferenceStoreUpdatePreferences::writeAutoCheck(bool on)
{
    _store->setBool(key(update_keys::kAutoCheck), on);
}

bool PreferenceStoreUpdatePreferences::readIncludePreRelease()
{
    return _store->getBool(key(update_keys::kIncludePreRelease)).value_or(false);
}

std::optional<QString> PreferenceStoreUpdatePreferences::readSkippedVersion()
{
    return _store->getString(key(update_keys::kDismissedVersion));
}

void PreferenceStoreUpdatePreferences::writeSkippedVersion(const std::optional<QString>& version)
{
    // Removing the key makes the next read give none, which an empty text would not.
    if (version)
        _store->setString(key(update_keys::kDismissedVersion), *version);
    else
        _store->remove(key(update_keys::kDismissedVersion));
}

std::optional<QString> PreferenceStoreUpdatePreferences::readDownloadFolder()
{
    return _store->getString(key(update_keys::kDownloadFolder));
}

void PreferenceStoreUpdatePreferences::writeDownloadFolder(const QString& folder)
{
    _store->setString(key(update_keys::kDownloadFolder), folder);
}

std::optional<QString> PreferenceStoreUpdatePreferences::readDownloadFormat()
{
    return _store->getString(key(update_keys::kDownloadFormat));
}

// The trailing underscore keeps the parameter from hiding the key() helper called in the body.
void PreferenceStoreUpdatePreferences::writeDownloadFormat(const QString& key_)
{
    _store->setString(key(update_keys::kDownloadFormat), key_);
}

} // namespace tavelo::kit
