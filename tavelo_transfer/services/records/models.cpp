/*
 * Validates, copies and converts the device, file and settings records, and decides when a text
 * counts as a web link. Decoding is strict about ids, addresses, paths and sizes, which throw
 * DecodeError, and lenient about descriptive values, where an unknown enum name falls back and a
 * mistyped flag becomes false. The copyWith() methods start from a full copy, so fields outside
 * Changes carry over.
 */
#include "models.h"

#include "errors.h"
#include "json_fields.h"
#include "platform/record_changes.h"

#include <algorithm>

namespace tavelo::lan {

namespace {

constexpr qint64 kOneDayMs = 86'400'000;
// 1980-01-01T00:00:00Z
constexpr qint64 kEarliestSensibleMs = 315'532'800'000;

using namespace json;

// The text "true" or the number 1 gives false without an error, just as a missing key does.
bool isTrue(const Json& j, const char* key)
{
    const Json* v = field(j, key);
    return v && v->is_boolean() && v->get<bool>();
}

template <typename E> std::string name_of(E e)
{
    return std::string(enumName(e));
}

} // namespace

bool isValidDeviceId(const QString& id)
{
    if (id.isEmpty() || id.size() > kMaxDeviceIdLength)
        return false;
    // Explicit ranges keep the set to ASCII; QChar::isLetterOrNumber() would also accept letters
    // such as é.
    return std::all_of(id.begin(), id.end(), [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'.'
            || c == u'_' || c == u'-';
    });
}

DeviceInfo DeviceInfo::copyWith(const Changes& c) const
{
    DeviceInfo d = *this;
    applyChange(d.name, c.name);
    applyChange(d.status, c.status);
    applyChange(d.ipAddress, c.ipAddress);
    applyChange(d.port, c.port);
    applyChange(d.fingerprint, c.fingerprint);
    return d;
}

Json DeviceInfo::toJson() const
{
    return Json{{"id", id.toStdString()}, {"name", name.toStdString()}, {"deviceType", name_of(deviceType)},
        {"os", name_of(os)}, {"status", name_of(status)}, {"ipAddress", ipAddress.toStdString()},
        {"port", std::int64_t(port)}, {"fingerprint", fingerprint.toStdString()}, {"usbTethered", usbTethered},
        {"textMessages", textMessages}};
}

DeviceInfo DeviceInfo::fromJson(const Json& j)
{
    if (!j.is_object())
        throw DecodeError("device info is not an object");
    DeviceInfo d;
    d.id = requireText(j, "id");
    // Being a text is not enough: "a/b" throws here, so decoding never yields a device whose id
    // contains a separator.
    if (!isValidDeviceId(d.id))
        throw DecodeError("device id is not 1 to 64 characters of [A-Za-z0-9._-]");
    d.name = requireText(j, "name");
    // A peer may send a name this build does not know; the fallback keeps the device usable
    // instead of failing the whole record.
    d.deviceType = enumOr(j, "deviceType", DeviceType::unknown);
    d.os = enumOr(j, "os", DeviceOS::unknown);
    d.status = enumOr(j, "status", DeviceStatus::discovered);
    d.ipAddress = requireText(j, "ipAddress");
    d.port = requireInt(j, "port");
    d.fingerprint = optionalText(j, "fingerprint", QString());
    d.usbTethered = isTrue(j, "usbTethered");
    d.textMessages = isTrue(j, "textMessages");
    return d;
}

QString FileEntry::fileName() const
{
    // For "a/b.txt" the slash is at 1 and mid(2) gives "b.txt". Without a slash lastIndexOf()
    // returns -1, so mid(0) keeps the whole text. "a/" leaves an empty segment and comes back
    // unchanged.
    const qsizetype slash = relativePath.lastIndexOf(u'/');
    const QString last = relativePath.mid(slash + 1);
    return last.isEmpty() ? relativePath : last;
}

std::optional<QDateTime> FileEntry::sensibleModified(qint64 nowMs) const
{
    // Both bounds are inclusive. The extra day tolerates a sender's clock that runs ahead: a time
    // 3,600,000 ms past now is kept, one 90,000,000 ms past it is not.
    if (!modified || *modified < kEarliestSensibleMs || *modified > nowMs + kOneDayMs)
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(*modified, Qt::UTC);
}

std::optional<QDateTime> FileEntry::sensibleModified() const
{
    return sensibleModified(QDateTime::currentMSecsSinceEpoch());
}

Json FileEntry::toJson() const
{
    Json j{{"relativePath", relativePath.toStdString()}, {"size", std::int64_t(size)},
        {"mimeType", mimeType.toStdString()}};
    // Unset values are left out rather than written empty; fromJson() turns the missing keys back
    // into an empty text and no time.
    if (!sha256.isEmpty())
        j["sha256"] = sha256.toStdString();
    if (modified)
        j["modified"] = std::int64_t(*modified);
    return j;
}

FileEntry FileEntry::fromJson(const Json& j)
{
    if (!j.is_object())
        throw DecodeError("file entry is not an object");
    FileEntry f;
    f.relativePath = requireText(j, "relativePath");
    f.size = requireInt(j, "size");
    f.mimeType = optionalText(j, "mimeType", QStringLiteral("application/octet-stream"));
    f.sha256 = optionalText(j, "sha256", QString());
    // asInteger() does not throw, so a mistyped or fractional time loses only the time and not the
    // entry.
    f.modified = asInteger(field(j, "modified"));
    return f;
}

TransferConfig TransferConfig::copyWith(const Changes& c) const
{
    TransferConfig t = *this;
    applyChange(t.autoAcceptPaired, c.autoAcceptPaired);
    applyChange(t.downloadDir, c.downloadDir);
    applyChange(t.enableClipboardSync, c.enableClipboardSync);
    applyChange(t.enableResume, c.enableResume);
    applyChange(t.pairedOnly, c.pairedOnly);
    return t;
}

std::optional<QUrl> TextMessage::link() const
{
    const QString trimmed = text.trimmed();
    // Refusing inner white space means a sentence that merely contains an address is not a link.
    if (trimmed.isEmpty() || std::any_of(trimmed.begin(), trimmed.end(), [](QChar c) { return c.isSpace(); }))
        return std::nullopt;
    // StrictMode makes malformed text invalid, where the default tolerant mode would try to repair
    // it. The host test below rejects texts such as "https:notes", which have a scheme but no
    // host.
    const QUrl url(trimmed, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != u"http" && scheme != u"https"))
        return std::nullopt;
    return url;
}

} // namespace tavelo::lan
