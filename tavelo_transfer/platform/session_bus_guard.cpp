#include "platform/session_bus_guard.h"

#include <QDir>
#include <QFileInfo>

namespace tavelo {

QString sessionBusAddressToSet(const QString& address, const QString& runtimeDir)
{
    if (!address.trimmed().isEmpty())
        return {};
    if (!runtimeDir.isEmpty() && QFileInfo::exists(QDir(runtimeDir).filePath(QStringLiteral("bus"))))
        return {}; // clients find the user's bus there themselves
    return QString::fromLatin1(kNoSessionBusAddress);
}

bool noPrivateSessionBus()
{
    const QString address = sessionBusAddressToSet(
        qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"), qEnvironmentVariable("XDG_RUNTIME_DIR"));
    if (address.isEmpty())
        return false;
    qputenv("DBUS_SESSION_BUS_ADDRESS", address.toLatin1());
    return true;
}

} // namespace tavelo
