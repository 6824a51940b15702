#pragma once

#include <QHostAddress>
#include <QString>

namespace tavelo::lan {

// An address as logs, tables and answers show it: an IPv4 address that arrived mapped into IPv6
// ("::ffff:192.168.1.20") as plain IPv4, any other address in Qt's text form.
inline QString addressText(const QHostAddress& address)
{
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    return isV4 ? QHostAddress(v4).toString() : address.toString();
}

} // namespace tavelo::lan
