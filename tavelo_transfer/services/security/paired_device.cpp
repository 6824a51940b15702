#include "paired_device.h"

#include "services/records/errors.h"

namespace tavelo::lan {

namespace {

QString requiredText(const Json& j, const char* key)
{
    const auto it = j.find(key);
    if (it == j.end() || !it->is_string())
        throw DecodeError(std::string("\"") + key + "\" is not a text");
    return QString::fromStdString(it->get<std::string>());
}

template <typename E> E enumOrUnknown(const Json& j, const char* key)
{
    const auto it = j.find(key);
    if (it == j.end() || !it->is_string())
        return E::unknown;
    return enumFromName<E>(it->get_ref<const std::string&>()).value_or(E::unknown);
}

QString isoLocal(const QDateTime& t)
{
    return t.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

} // namespace

Json PairedDevice::toJson() const
{
    return Json{{"id", id.toStdString()}, {"name", name.toStdString()},
        {"deviceType", std::string(enumName(deviceType))}, {"os", std::string(enumName(os))},
        {"fingerprint", fingerprint.toStdString()}, {"lastSeen", isoLocal(lastSeen).toStdString()}};
}

PairedDevice PairedDevice::fromJson(const Json& j)
{
    if (!j.is_object())
        throw DecodeError("paired device is not an object");
    PairedDevice d;
    d.id = requiredText(j, "id");
    d.name = requiredText(j, "name");
    d.deviceType = enumOrUnknown<DeviceType>(j, "deviceType");
    d.os = enumOrUnknown<DeviceOS>(j, "os");
    d.fingerprint = requiredText(j, "fingerprint");
    const QString seen = requiredText(j, "lastSeen");
    d.lastSeen = QDateTime::fromString(seen, Qt::ISODateWithMs);
    if (!d.lastSeen.isValid())
        throw DecodeError("\"lastSeen\" is not a date: " + seen.toStdString());
    return d;
}

} // namespace tavelo::lan
