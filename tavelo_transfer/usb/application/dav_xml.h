#pragma once

// The drive server's request-header readers and XML writers. Requests are never parsed as XML, only searched with
// fixed patterns; answers are written as lines with the "DAV:" namespace bound to the prefix "D", each ended by a
// line feed (the last one included), indented as the writers below show.

#include "usb/domain/dav_lock.h"
#include "usb/domain/dav_resource.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

namespace tavelo::usb::DavXml {

// & < > and the double quote as entities; the apostrophe stays.
QString escape(const QString& text);
// Each "/"-separated segment percent-encoded as a URI component (all but letters, digits and - _ . ! ~ * ' ( )).
QString encodeHref(const QString& path);
// One segment percent-encoded as a URI component.
QString encodeComponent(const QString& text);

// The PROPFIND answer: one response block per resource, in the order given.
QString multistatus(const QList<DavResource>& resources);
QString _response(const DavResource& resource);
// The answer to a granted or refreshed LOCK, its time-out counted from `now`.
QString lockDiscovery(const DavLock& lock, const QDateTime& now);

// The trimmed inner text of the LOCK body's owner element (markup inside it kept as text); empty without one.
QString ownerFromLockBody(const QString& body);
// The lock tokens in angle brackets of an If header, in order; resource tags (URLs) are left out.
QStringList tokensFromIfHeader(const std::optional<QString>& header);
// One condition of an If header: a state token (a lock token, or another URI such as DAV:no-lock) or an entity tag
// in brackets, either of them possibly negated with "Not".
struct IfCondition {
    bool negated = false;
    bool isEntityTag = false;
    QString value; // the URI without its angle brackets, or the entity tag as written (with its quotes, W/ kept)

    bool operator==(const IfCondition&) const = default;
};
// One parenthesised list of an If header, with the resource tag it follows (none: the request's own resource).
struct IfList {
    std::optional<QString> resource;
    QList<IfCondition> conditions;

    bool operator==(const IfList&) const = default;
};
// The lists of an If header (RFC 4918, 10.4) in order; none when the header is malformed or holds no list.
std::optional<QList<IfList>> parseIfHeader(const QString& header);

// The first Second-n of a Timeout header; none without the header, without a usable part, or when "Infinite" comes
// first.
std::optional<std::chrono::seconds> parseTimeout(const std::optional<QString>& header);

// RFC 1123 form in UTC: "Sun, 06 Nov 1994 08:49:37 GMT".
QString httpDate(const QDateTime& dateTime);
// ISO 8601 in UTC with milliseconds: "1994-11-06T08:49:37.000Z".
QString isoDate(const QDateTime& dateTime);

} // namespace tavelo::usb::DavXml
