#pragma once

#include <nlohmann/json.hpp>

#include <QDateTime>
#include <QHashFunctions>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QUrl>

#include <array>
#include <optional>
#include <string_view>

namespace tavelo::lan {

using Json = nlohmann::ordered_json;

enum class DeviceType { desktop, laptop, phone, tablet, unknown };
// `linux_`: "linux" is a predefined macro in GNU dialects; its wire name is "linux".
enum class DeviceOS { windows, macos, linux_, ios, ipados, android, huawei, unknown };
enum class DeviceStatus { discovered, paired, transferring, sharing, offline };
enum class TransferState { pending, inProgress, paused, completed, failed, cancelled };
enum class TransferDirection { send, receive };

// Wire names of each enum, in declaration order.
template <typename E> struct EnumNames;
template <> struct EnumNames<DeviceType> {
    static constexpr std::string_view type = "DeviceType";
    static constexpr std::array<std::string_view, 5> names{"desktop", "laptop", "phone", "tablet", "unknown"};
};
template <> struct EnumNames<DeviceOS> {
    static constexpr std::string_view type = "DeviceOS";
    static constexpr std::array<std::string_view, 8> names{
        "windows", "macos", "linux", "ios", "ipados", "android", "huawei", "unknown"};
};
template <> struct EnumNames<DeviceStatus> {
    static constexpr std::string_view type = "DeviceStatus";
    static constexpr std::array<std::string_view, 5> names{
        "discovered", "paired", "transferring", "sharing", "offline"};
};
template <> struct EnumNames<TransferState> {
    static constexpr std::string_view type = "TransferState";
    static constexpr std::array<std::string_view, 6> names{
        "pending", "inProgress", "paused", "completed", "failed", "cancelled"};
};
template <> struct EnumNames<TransferDirection> {
    static constexpr std::string_view type = "TransferDirection";
    static constexpr std::array<std::string_view, 2> names{"send", "receive"};
};

// The wire form of an enum value ("desktop").
template <typename E> constexpr std::string_view enumName(E value)
{
    return EnumNames<E>::names.at(std::size_t(value));
}

// The log form of an enum value ("DeviceType.desktop").
template <typename E> QString enumLabel(E value)
{
    const auto t = EnumNames<E>::type;
    const auto n = enumName(value);
    return QString::fromLatin1(t.data(), qsizetype(t.size())) + u'.'
        + QString::fromLatin1(n.data(), qsizetype(n.size()));
}

// The value whose wire name equals `name`, or nothing.
template <typename E> std::optional<E> enumFromName(std::string_view name)
{
    const auto& names = EnumNames<E>::names;
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == name)
            return E(i);
    return std::nullopt;
}

// Device ids go into preference keys and file names: 1 to 64 characters of [A-Za-z0-9._-]. The settings store reads
// "/" and "\" in a key as group separators, so "<id>/" would name another device's entry.
inline constexpr int kMaxDeviceIdLength = 64;
bool isValidDeviceId(const QString& id);

// One device as announced on the LAN and shown on the screens. Equal when the ids are equal.
struct DeviceInfo {
    QString id;
    QString name;
    DeviceType deviceType = DeviceType::unknown;
    DeviceOS os = DeviceOS::unknown;
    DeviceStatus status = DeviceStatus::discovered;
    QString ipAddress = QStringLiteral("0.0.0.0");
    qint64 port = 0;
    QString fingerprint;
    bool usbTethered = false;
    bool textMessages = false;

    struct Changes {
        std::optional<QString> name;
        std::optional<DeviceStatus> status;
        std::optional<QString> ipAddress;
        std::optional<qint64> port;
        std::optional<QString> fingerprint;
    };
    // A copy with the given fields replaced; id, type, os and the two flags always stay.
    DeviceInfo copyWith(const Changes& c) const;

    Json toJson() const;
    // Throws DecodeError when "id", "name", "ipAddress" or "port" is missing or mistyped, or when
    // "fingerprint" is neither text nor null.
    static DeviceInfo fromJson(const Json& j);

    bool operator==(const DeviceInfo& other) const { return id == other.id; }
};

inline size_t qHash(const DeviceInfo& d, size_t seed = 0)
{
    return ::qHash(d.id, seed);
}

// One file of an offer, a resume record or a history record.
struct FileEntry {
    QString relativePath;
    qint64 size = 0;
    QString mimeType = QStringLiteral("application/octet-stream");
    QString sha256;
    std::optional<qint64> modified; // ms since 1970-01-01 UTC

    // The last "/"-separated segment; the whole path when that segment is empty.
    QString fileName() const;
    // `modified` as UTC, when it lies within [1980-01-01, now + 1 day]; otherwise nothing.
    std::optional<QDateTime> sensibleModified(qint64 nowMs) const;
    std::optional<QDateTime> sensibleModified() const;

    Json toJson() const;
    // Throws DecodeError when "relativePath" is not text, "size" not an integer, or "mimeType"/"sha256"
    // neither text nor null.
    static FileEntry fromJson(const Json& j);

    bool operator==(const FileEntry&) const = default;
};

// The service settings.
struct TransferConfig {
    QString deviceName;
    qint64 port = 53317;
    QString downloadDir;
    bool autoAcceptPaired = false;
    bool enableClipboardSync = false;
    bool enableResume = true;
    bool pairedOnly = false;

    struct Changes {
        std::optional<bool> autoAcceptPaired;
        std::optional<QString> downloadDir;
        std::optional<bool> enableClipboardSync;
        std::optional<bool> enableResume;
        std::optional<bool> pairedOnly;
    };
    // A copy with the given fields replaced; deviceName and port always stay.
    TransferConfig copyWith(const Changes& c) const;

    bool operator==(const TransferConfig&) const = default;
};

// One clipboard text event, local or received.
struct ClipboardUpdate {
    QString content;
    QString fromDevice;
    QDateTime time;
};

// Texts between paired devices.
// One text sent to or received from a paired device; `otherDevice` is the sender's name for a received text and the
// receiving device's name for a sent one.
struct TextMessage {
    QString text;
    QString otherDevice;
    QDateTime time; // local clock
    bool received = false;

    // The text, trimmed, as a web address: when it holds no white space and parses as an http or https URL with a
    // host; otherwise nothing.
    std::optional<QUrl> link() const;
};

inline constexpr qint64 kDefaultTransferPort = 53317;

// Sending files and incoming offers.
// An offer of files that waits for the user's answer, as the incoming-transfer dialog shows it.
struct IncomingTransfer {
    QString transferId;
    QString senderName;
    QList<FileEntry> files;
    qint64 totalSize = 0;
    DeviceType deviceType = DeviceType::unknown;

    bool operator==(const IncomingTransfer&) const = default;
};

} // namespace tavelo::lan

Q_DECLARE_METATYPE(tavelo::lan::DeviceInfo)
Q_DECLARE_METATYPE(tavelo::lan::ClipboardUpdate)
Q_DECLARE_METATYPE(tavelo::lan::TextMessage)
Q_DECLARE_METATYPE(tavelo::lan::IncomingTransfer)
