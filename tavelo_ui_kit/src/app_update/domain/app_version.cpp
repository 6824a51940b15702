/*
 * Converts a release to and from JSON, formats file sizes and selects the downloads that suit an
 * install context. The reading side rests on small typed accessors that look keys up through
 * valueOf, so an absent key and a null count as the same thing, while a present value of the wrong
 * type throws instead of falling back. AppVersion::fromJson passes each downloads entry to
 * DownloadInfo::fromJson, so one malformed entry rejects the whole release. Ordered JSON keeps the
 * entries in sequence on the way in and out.
 */
#include "app_update/domain/app_version.h"

#include <nlohmann/json.hpp>

namespace tavelo::kit {

namespace {

using Json = nlohmann::ordered_json;

[[noreturn]] void typeError(const char* key, const char* expected)
{
    throw UpdateTypeError(std::string("\"") + key + "\" must be " + expected);
}

// The result points into `object`, so it holds only while that object lives unchanged.
const Json* valueOf(const Json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return nullptr;
    return &*it;
}

QString requiredText(const Json& object, const char* key)
{
    const Json* value = valueOf(object, key);
    if (!value || !value->is_string())
        typeError(key, "a text");
    return QString::fromStdString(value->get<std::string>());
}

std::optional<QString> optionalText(const Json& object, const char* key)
{
    const Json* value = valueOf(object, key);
    if (!value)
        return std::nullopt;
    if (!value->is_string())
        typeError(key, "a text");
    return QString::fromStdString(value->get<std::string>());
}

bool boolOr(const Json& object, const char* key, bool fallback)
{
    const Json* value = valueOf(object, key);
    if (!value)
        return fallback;
    if (!value->is_boolean())
        typeError(key, "a boolean");
    return value->get<bool>();
}

qint64 integerOr(const Json& object, const char* key, qint64 fallback)
{
    const Json* value = valueOf(object, key);
    if (!value)
        return fallback;
    // The parser stores non-negative integers as unsigned. 9223372036854775808 is one past the
    // qint64 maximum and is refused here; a bare cast would turn it negative.
    if (value->is_number_unsigned()) {
        const auto n = value->get<std::uint64_t>();
        if (n > std::uint64_t(std::numeric_limits<qint64>::max()))
            typeError(key, "a 64-bit integer");
        return qint64(n);
    }
    // From parsed text, negative integers pass this test, while 1.5 and even 1.0 are refused
    // because both are stored as floating point.
    if (!value->is_number_integer())
        typeError(key, "an integer");
    return value->get<std::int64_t>();
}

// Runs before any key lookup: find() on an array or a text just reports no match, which would
// surface as a missing key instead of a wrong type.
const Json& requireObject(const Json& json, const char* what)
{
    if (!json.is_object())
        typeError(what, "an object");
    return json;
}

Json textOrNull(const std::optional<QString>& text)
{
    return text ? Json(text->toStdString()) : Json(nullptr);
}

// ISO-8601: with a zone designator a UTC instant, without one local time.
QDateTime parseDateTime(const QString& text)
{
    QDateTime parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!parsed.isValid())
        throw UpdateFormatError("Invalid date format: " + text.toStdString());
    return parsed;
}

} // namespace

DownloadInfo DownloadInfo::fromJson(const Json& json)
{
    requireObject(json, "a download");
    DownloadInfo info;
    info.platform = optionalText(json, "platform").value_or(QString());
    info.url = requiredText(json, "url");
    info.filename = requiredText(json, "filename");
    info.fileSize = integerOr(json, "fileSize", 0);
    info.checksum = optionalText(json, "checksum").value_or(QString());
    info.installerType = optionalText(json, "installerType").value_or(QString());
    info.architecture = optionalText(json, "architecture");
    return info;
}

Json DownloadInfo::toJson() const
{
    Json json = Json::object();
    json["platform"] = platform.toStdString();
    json["url"] = url.toStdString();
    json["filename"] = filename.toStdString();
    json["fileSize"] = fileSize;
    json["checksum"] = checksum.toStdString();
    json["installerType"] = installerType.toStdString();
    // Left out when unset, where AppVersion::toJson writes null for its optional texts;
    // optionalText reads both back as nullopt.
    if (architecture)
        json["architecture"] = architecture->toStdString();
    return json;
}

QString DownloadInfo::fileSizeFormatted() const
{
    constexpr qint64 kKb = 1024;
    constexpr qint64 kMb = 1024 * kKb;
    constexpr qint64 kGb = 1024 * kMb;
    const auto oneDecimal = [](double value) { return QString::number(value, 'f', 1); };
    // The unit is chosen before rounding: 1536 bytes gives "1.5 KB", and 1048575, one byte short
    // of a megabyte, gives "1024.0 KB".
    if (fileSize < kKb)
        return QString::number(fileSize) + QStringLiteral(" B");
    if (fileSize < kMb)
        return oneDecimal(double(fileSize) / kKb) + QStringLiteral(" KB");
    if (fileSize >= kGb)
        return oneDecimal(double(fileSize) / kGb) + QStringLiteral(" GB");
    return oneDecimal(double(fileSize) / kMb) + QStringLiteral(" MB");
}

AppVersion AppVersion::fromJson(const Json& json)
{
    requireObject(json, "a release");
    AppVersion release;
    if (const Json* downloads = valueOf(json, "downloads")) {
        requireObject(*downloads, "downloads");
        for (const auto& [key, value] : downloads->items()) {
            requireObject(value, "a download");
            // A copy, since the input is const. Overwriting the platform before the entry is read
            // also means a server value of the wrong type there cannot raise.
            Json entry = value;
            entry["platform"] = key; // the key wins over whatever the server wrote there
            release.downloads.emplace_back(QString::fromStdString(key), DownloadInfo::fromJson(entry));
        }
    }
    release.version = requiredText(json, "version");
    release.releaseName = optionalText(json, "releaseName");
    release.releaseNotes = optionalText(json, "releaseNotes");
    const std::optional<QString> releasedAt = optionalText(json, "releasedAt");
    // Without a date the release counts as published now, so reading the same JSON twice gives
    // different values.
    release.releasedAt = releasedAt ? parseDateTime(*releasedAt) : QDateTime::currentDateTime();
    release.isStable = boolOr(json, "isStable", true);
    release.isPreRelease = boolOr(json, "isPreRelease", false);
    release.isCritical = boolOr(json, "isCritical", false);
    release.minUpgradeVersion = optionalText(json, "minUpgradeVersion");
    return release;
}

Json AppVersion::toJson() const
{
    Json json = Json::object();
    json["version"] = version.toStdString();
    json["releaseName"] = textOrNull(releaseName);
    json["releaseNotes"] = textOrNull(releaseNotes);
    // Converting to UTC first writes a "Z" suffix, so the instant survives a reader in another
    // time zone: 14:30 at UTC+2 becomes 12:30:00.000Z.
    json["releasedAt"] = releasedAt.toUTC().toString(Qt::ISODateWithMs).toStdString();
    json["isStable"] = isStable;
    json["isPreRelease"] = isPreRelease;
    json["isCritical"] = isCritical;
    json["minUpgradeVersion"] = textOrNull(minUpgradeVersion);
    Json downloadsJson = Json::object();
    for (const auto& [key, info] : downloads)
        downloadsJson[key.toStdString()] = info.toJson();
    json["downloads"] = std::move(downloadsJson);
    return json;
}

// The pointer refers into `downloads` and dangles once that vector changes. Should a key occur
// twice, the first entry wins here, whereas toJson keeps the last.
const DownloadInfo* AppVersion::download(const QString& key) const
{
    for (const auto& [k, info] : downloads) {
        if (k == key)
            return &info;
    }
    return nullptr;
}

// The order comes from the context's keys, not from the release: keys A, B, C against downloads C,
// A yield A, C. Entries are copied, so the result may outlive the release.
std::vector<DownloadInfo> AppVersion::downloadsFor(const InstallContext& context) const
{
    std::vector<DownloadInfo> offered;
    if (context.updatesManagedBySystem())
        return offered;
    for (const QString& key : context.platformDownloadKeys()) {
        if (const DownloadInfo* info = download(key))
            offered.push_back(*info);
    }
    return offered;
}

} // namespace tavelo::kit
