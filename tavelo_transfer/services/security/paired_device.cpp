/*
 * Converts a paired device to and from the JSON form kept in the paired list, and guards actions
 * that need a pairing. Reading is strict about the identifying texts and the date, but lenient
 * about the two enum fields.
 */
#include "paired_device.h"

#include "services/records/json_fields.h"

#include "services/records/errors.h"

namespace tavelo::lan {

namespace {

using json::requireText;

template <typename E> E enumOrUnknown(const Json& j, const char* key)
{
    return json::enumOr(j, key, E::unknown);
}

QString isoLocal(const QDateTime& t)
{
    // The text carries no zone offset, and Qt reads such ISO text as local time, which matches the
    // conversion made here.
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
    // Checked before the fields are read, so a wrong element type surfaces as the DecodeError that
    // the list loader catches.
    if (!j.is_object())
        throw DecodeError("paired device is not an object");
    PairedDevice d;
    d.id = requireText(j, "id");
    d.name = requireText(j, "name");
    d.deviceType = enumOrUnknown<DeviceType>(j, "deviceType");
    d.os = enumOrUnknown<DeviceOS>(j, "os");
    d.fingerprint = requireText(j, "fingerprint");
    const QString seen = requireText(j, "lastSeen");
    d.lastSeen = QDateTime::fromString(seen, Qt::ISODateWithMs);
    if (!d.lastSeen.isValid())
        throw DecodeError("\"lastSeen\" is not a date: " + seen.toStdString());
    return d;
}

void requirePaired(const std::function<bool(const QString&)>& isPaired, const QString& deviceId)
{
    // The lookup is passed in as a callable, which keeps this check independent of the store; an
    // empty function would throw std::bad_function_call.
    if (!isPaired(deviceId))
        throw StateError(QStringLiteral("Device %1 is not paired").arg(deviceId));
}

} // namespace tavelo::lan
