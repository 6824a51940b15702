#pragma once

// The updater's stored options. PreferenceStoreUpdatePreferences keeps them in the application's key-value store:
//
//   "app_update_last_check"          integer, milliseconds since 1970-01-01 UTC (none: never checked)
//   "app_update_auto_check"          boolean (default true)
//   "app_update_include_prerelease"  boolean (default false; read only, the updater never writes it)
//   "app_update_dismissed_version"   text, the skipped version (writing none removes the key)
//   "app_update_download_folder"     text
//   "app_update_download_format"     text, a download key ("linux_deb")
//
// A value stored with another type reads as absent. Failures of the store itself propagate to the caller.

#include <QDateTime>
#include <QString>

#include <memory>
#include <optional>

namespace tavelo {
class PreferenceStore;
}

namespace tavelo::kit {

class UpdatePreferences {
public:
    virtual ~UpdatePreferences() = default;

    virtual std::optional<QDateTime> readLastChecked() = 0;
    virtual void writeLastChecked(const QDateTime& at) = 0;
    virtual bool readAutoCheck() = 0;
    virtual void writeAutoCheck(bool on) = 0;
    virtual bool readIncludePreRelease() = 0;
    virtual std::optional<QString> readSkippedVersion() = 0;
    virtual void writeSkippedVersion(const std::optional<QString>& version) = 0;
    virtual std::optional<QString> readDownloadFolder() = 0;
    virtual void writeDownloadFolder(const QString& folder) = 0;
    virtual std::optional<QString> readDownloadFormat() = 0;
    virtual void writeDownloadFormat(const QString& key) = 0;
};

namespace update_keys {
inline constexpr const char* kLastCheck = "app_update_last_check";
inline constexpr const char* kAutoCheck = "app_update_auto_check";
inline constexpr const char* kIncludePreRelease = "app_update_include_prerelease";
inline constexpr const char* kDismissedVersion = "app_update_dismissed_version";
inline constexpr const char* kDownloadFolder = "app_update_download_folder";
inline constexpr const char* kDownloadFormat = "app_update_download_format";
} // namespace update_keys

class PreferenceStoreUpdatePreferences final : public UpdatePreferences {
public:
    explicit PreferenceStoreUpdatePreferences(std::shared_ptr<PreferenceStore> store);

    std::optional<QDateTime> readLastChecked() override;
    void writeLastChecked(const QDateTime& at) override;
    bool readAutoCheck() override;
    void writeAutoCheck(bool on) override;
    bool readIncludePreRelease() override;
    std::optional<QString> readSkippedVersion() override;
    void writeSkippedVersion(const std::optional<QString>& version) override;
    std::optional<QString> readDownloadFolder() override;
    void writeDownloadFolder(const QString& folder) override;
    std::optional<QString> readDownloadFormat() override;
    void writeDownloadFormat(const QString& key) override;

private:
    std::shared_ptr<PreferenceStore> _store;
};

} // namespace tavelo::kit
