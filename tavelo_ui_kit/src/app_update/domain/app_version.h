#pragma once

// One published release as the update server describes it, with the files it offers.
//
//   const AppVersion release = AppVersion::fromJson(nlohmann::ordered_json::parse(body));
//   for (const DownloadInfo& file : release.downloadsFor(InstallContext::current())) ...
//
// Reading is strict about types: a value of the wrong JSON type (a text where a boolean belongs, a fraction for a
// size, a missing "url") raises UpdateTypeError; a date-time text that does not parse raises UpdateFormatError.
// Absent or null optional keys take their defaults. The order of the "downloads" object is kept.

#include "app_update/domain/install_context.h"

#include <nlohmann/json_fwd.hpp>

#include <QDateTime>
#include <QString>

#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace tavelo::kit {

// A JSON value of the wrong type, or a required key that is missing.
class UpdateTypeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A text that does not have its expected format (a date-time that is none).
class UpdateFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct DownloadInfo {
    QString platform; // always the key of the entry in AppVersion::downloads
    QString url;
    QString filename;
    qint64 fileSize = 0; // bytes; 0 when unknown
    QString checksum; // SHA-256 as hex, optionally "sha256:"-prefixed; "" = not verified
    QString installerType;
    std::optional<QString> architecture;

    static DownloadInfo fromJson(const nlohmann::ordered_json& json);
    nlohmann::ordered_json toJson() const;

    // "512 B", "1.5 KB", "12.0 MB", "1.1 GB" ("." whatever the language).
    QString fileSizeFormatted() const;

    bool operator==(const DownloadInfo&) const = default;
};

struct AppVersion {
    QString version;
    std::optional<QString> releaseName;
    std::optional<QString> releaseNotes; // Markdown
    QDateTime releasedAt;
    bool isStable = true;
    bool isPreRelease = false;
    bool isCritical = false;
    std::optional<QString> minUpgradeVersion;
    std::vector<std::pair<QString, DownloadInfo>> downloads; // in the order of the JSON object

    static AppVersion fromJson(const nlohmann::ordered_json& json);
    nlohmann::ordered_json toJson() const;

    // The entry under a download key, or none.
    const DownloadInfo* download(const QString& key) const;
    // The downloads offered to a copy running in `context`, in offer order; none when the system manages updates.
    std::vector<DownloadInfo> downloadsFor(const InstallContext& context) const;
    std::vector<DownloadInfo> currentPlatformDownloads() const { return downloadsFor(InstallContext::current()); }
};

} // namespace tavelo::kit
