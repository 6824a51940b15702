/*
 * Builds the XML answers of a WebDAV drive server as plain text, and picks values out of request
 * headers and LOCK bodies with patterns and a small hand-written scanner. Text taken from a
 * resource or a lock is escaped at the point where it is written, so values must arrive without
 * XML escaping. The readers report unusable input as an empty or missing result instead of
 * throwing. Apart from constant strings, patterns and tables nothing is kept between calls, so
 * they may come in any order.
 */
#include "dav_xml.h"

#include <QRegularExpression>
#include <QUrl>

#include <limits>

namespace tavelo::usb::DavXml {

namespace {

const QString kXmlDeclaration = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n");

// Writes `text` as it stands, since it normally holds markup; values from outside have to go
// through escape() before they get here.
QString line(int indent, const QString& text)
{
    return QString(indent, QLatin1Char(' ')) + text + QLatin1Char('\n');
}

// Pads to two digits with a leading zero: 7 becomes "07", 12 stays "12".
QString two(int value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

} // namespace

QString escape(const QString& text)
{
    QString out = text;
    // The ampersand has to go first. Replaced after the others, it would hit the entities they had
    // just written and turn "<" into "&amp;lt;".
    out.replace(QLatin1Char('&'), QStringLiteral("&amp;"));
    out.replace(QLatin1Char('<'), QStringLiteral("&lt;"));
    out.replace(QLatin1Char('>'), QStringLiteral("&gt;"));
    out.replace(QLatin1Char('"'), QStringLiteral("&quot;"));
    return out;
}

QString encodeComponent(const QString& text)
{
    // The text is encoded as UTF-8 bytes, so "é" becomes "%C3%A9" and a slash becomes "%2F". The
    // result is pure ASCII, which is why reading it back as Latin-1 loses nothing.
    return QString::fromLatin1(QUrl::toPercentEncoding(text, "!~*'()"));
}

QString encodeHref(const QString& path)
{
    // Splitting first keeps the separators out of the encoding. Empty segments are kept, so
    // leading, trailing and doubled slashes survive: "/DCIM/a b.jpg" splits into "", "DCIM" and "a
    // b.jpg" and comes back as "/DCIM/a%20b.jpg".
    QStringList segments = path.split(QLatin1Char('/'));
    for (QString& segment : segments)
        segment = encodeComponent(segment);
    return segments.join(QLatin1Char('/'));
}

// The block uses the prefix D without declaring it, so it is well-formed only inside the root
// element that multistatus() writes.
QString _response(const DavResource& r)
{
    QString out;
    out += line(2, QStringLiteral("<D:response>"));
    // The href is escaped for XML but not percent-encoded here, unlike the lock path in
    // lockDiscovery().
    out += line(4, QStringLiteral("<D:href>") + escape(r.href) + QStringLiteral("</D:href>"));
    out += line(4, QStringLiteral("<D:propstat>"));
    out += line(6, QStringLiteral("<D:prop>"));
    out += line(8, QStringLiteral("<D:displayname>") + escape(r.displayName) + QStringLiteral("</D:displayname>"));
    out += line(
        8, QStringLiteral("<D:getlastmodified>") + httpDate(r.modified) + QStringLiteral("</D:getlastmodified>"));
    // Both dates come from the modification time; only their format differs.
    out += line(8, QStringLiteral("<D:creationdate>") + isoDate(r.modified) + QStringLiteral("</D:creationdate>"));
    // Length, content type and entity tag are written for files alone; a collection is marked by
    // its resourcetype instead.
    if (r.isCollection) {
        out += line(8, QStringLiteral("<D:resourcetype><D:collection/></D:resourcetype>"));
    } else {
        out += line(8, QStringLiteral("<D:resourcetype/>"));
        out += line(8,
            QStringLiteral("<D:getcontentlength>") + QString::number(r.size) + QStringLiteral("</D:getcontentlength>"));
        out += line(
            8, QStringLiteral("<D:getcontenttype>") + escape(r.contentType) + QStringLiteral("</D:getcontenttype>"));
        // An entity tag carries its own quotes, which escape() turns into &quot;. Without a tag
        // the element is left out rather than written empty.
        if (!r.etag.isEmpty())
            out += line(8, QStringLiteral("<D:getetag>") + escape(r.etag) + QStringLiteral("</D:getetag>"));
    }
    out += line(8, QStringLiteral("<D:supportedlock>"));
    out += line(10, QStringLiteral("<D:lockentry>"));
    out += line(12, QStringLiteral("<D:lockscope><D:exclusive/></D:lockscope>"));
    out += line(12, QStringLiteral("<D:locktype><D:write/></D:locktype>"));
    out += line(10, QStringLiteral("</D:lockentry>"));
    out += line(8, QStringLiteral("</D:supportedlock>"));
    out += line(8, QStringLiteral("<D:lockdiscovery/>"));
    out += line(6, QStringLiteral("</D:prop>"));
    out += line(6, QStringLiteral("<D:status>HTTP/1.1 200 OK</D:status>"));
    out += line(4, QStringLiteral("</D:propstat>"));
    out += line(2, QStringLiteral("</D:response>"));
    return out;
}

// An empty list still gives a complete document, with a root element and no response blocks.
QString multistatus(const QList<DavResource>& resources)
{
    QString out = kXmlDeclaration;
    out += line(0, QStringLiteral("<D:multistatus xmlns:D=\"DAV:\">"));
    for (const DavResource& resource : resources)
        out += _response(resource);
    out += line(0, QStringLiteral("</D:multistatus>"));
    return out;
}

QString lockDiscovery(const DavLock& lock, const QDateTime& now)
{
    QString out = kXmlDeclaration;
    out += line(0, QStringLiteral("<D:prop xmlns:D=\"DAV:\">"));
    out += line(2, QStringLiteral("<D:lockdiscovery>"));
    out += line(4, QStringLiteral("<D:activelock>"));
    out += line(6, QStringLiteral("<D:locktype><D:write/></D:locktype>"));
    out += line(6, QStringLiteral("<D:lockscope><D:exclusive/></D:lockscope>"));
    out += line(6,
        QStringLiteral("<D:depth>") + (lock.deep ? QStringLiteral("infinity") : QStringLiteral("0"))
            + QStringLiteral("</D:depth>"));
    out += line(6, QStringLiteral("<D:owner>") + escape(lock.owner) + QStringLiteral("</D:owner>"));
    // The time left is worked out at `now`, so the same lock gives a smaller number in a later
    // answer.
    out += line(6,
        QStringLiteral("<D:timeout>Second-") + QString::number(lock.secondsRemainingAt(now))
            + QStringLiteral("</D:timeout>"));
    out += line(
        6, QStringLiteral("<D:locktoken><D:href>") + escape(lock.token) + QStringLiteral("</D:href></D:locktoken>"));
    // Percent-encoding already turns & < > and the double quote into %XX, so "/a&b" is written as
    // "/a%26b" and escape() finds nothing more to change.
    out += line(6,
        QStringLiteral("<D:lockroot><D:href>") + escape(encodeHref(lock.path))
            + QStringLiteral("</D:href></D:lockroot>"));
    out += line(4, QStringLiteral("</D:activelock>"));
    out += line(2, QStringLiteral("</D:lockdiscovery>"));
    out += line(0, QStringLiteral("</D:prop>"));
    return out;
}

QString ownerFromLockBody(const QString& body)
{
    // The namespace prefix is optional and may be any word, as the body is not parsed. The lazy
    // group stops at the first closing owner tag, and the dot also matches line feeds, so an owner
    // spread over several lines is found.
    static const QRegularExpression kOwner(QStringLiteral("<(?:\\w+:)?owner[^>]*>(.*?)</(?:\\w+:)?owner>"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch match = kOwner.match(body);
    // "<D:owner> <D:href>me</D:href> </D:owner>" gives "<D:href>me</D:href>". lockDiscovery()
    // escapes that text, so it goes back to the client as characters, not as elements.
    return match.hasMatch() ? match.captured(1).trimmed() : QString();
}

QStringList tokensFromIfHeader(const std::optional<QString>& header)
{
    static const QRegularExpression kTagged(QStringLiteral("<([^>]+)>"));
    QStringList tokens;
    if (!header)
        return tokens;
    // A flat scan that ignores parentheses and "Not"; parseIfHeader() is the reader that keeps
    // that structure. From "</a> (<opaquelocktoken:1>)" it takes only "opaquelocktoken:1".
    auto it = kTagged.globalMatch(*header);
    while (it.hasNext()) {
        const QString inner = it.next().captured(1);
        if (inner.startsWith(QLatin1String("opaquelocktoken:")))
            tokens.append(inner);
    }
    return tokens;
}

// A single pass with one cursor, `at`, that the two lambdas move. The outer loop reads resource
// tags and lists, the inner one the conditions of a list. Any syntax error drops the whole header,
// including lists already read.
std::optional<QList<IfList>> parseIfHeader(const QString& header)
{
    QList<IfList> lists;
    // The latest resource tag stays in force for every list after it until another tag replaces
    // it: in "</a> (<t1>) (<t2>)" both lists carry "/a".
    std::optional<QString> resource;
    qsizetype at = 0;
    const qsizetype end = header.size();
    const auto skipBlanks = [&] {
        while (at < end && header.at(at).isSpace())
            ++at;
    };
    // The text up to `close`, after the opening character at `at`; none when it never closes.
    const auto enclosed = [&](QChar close) -> std::optional<QString> {
        // For "<ab>" with `at` at 0, the closing character is found at 3, the text is "ab" and
        // `at` moves to 4. When nothing closes, the cursor stays where it was.
        const qsizetype stop = header.indexOf(close, at + 1);
        if (stop < 0)
            return std::nullopt;
        const QString inner = header.mid(at + 1, stop - at - 1);
        at = stop + 1;
        return inner;
    };
    for (skipBlanks(); at < end; skipBlanks()) {
        if (header.at(at) == QLatin1Char('<')) {
            // A last list without a resource means the header began untagged, so a tag can no
            // longer follow.
            if (!lists.isEmpty() && !lists.last().resource && !resource)
                return std::nullopt; // untagged and tagged lists do not mix
            resource = enclosed(QLatin1Char('>'));
            if (!resource || resource->isEmpty())
                return std::nullopt;
            continue;
        }
        if (header.at(at) != QLatin1Char('('))
            return std::nullopt;
        ++at;
        IfList list{resource, {}};
        for (skipBlanks(); at < end && header.at(at) != QLatin1Char(')'); skipBlanks()) {
            IfCondition condition;
            // mid() returns fewer characters near the end of the header, so this comparison needs
            // no length check. No blank is required after the word: "Not<x>" is read like "Not
            // <x>".
            if (header.mid(at, 3).compare(QLatin1String("not"), Qt::CaseInsensitive) == 0) {
                condition.negated = true;
                at += 3;
                skipBlanks();
                // The checks below read the character at `at`, which must exist; "(Not" ends here.
                if (at >= end)
                    return std::nullopt;
            }
            std::optional<QString> value;
            if (header.at(at) == QLatin1Char('<')) {
                value = enclosed(QLatin1Char('>'));
            } else if (header.at(at) == QLatin1Char('[')) {
                condition.isEntityTag = true;
                value = enclosed(QLatin1Char(']'));
            }
            // `value` is still none when the condition opens with neither bracket, as with a bare
            // word or "(Not)", and when its bracket never closes.
            if (!value || value->trimmed().isEmpty())
                return std::nullopt;
            condition.value = value->trimmed();
            list.conditions.append(condition);
        }
        // The inner loop also ends when the header runs out, so a missing ")" is caught here,
        // together with the empty list "()".
        if (at >= end || list.conditions.isEmpty())
            return std::nullopt;
        ++at; // ")"
        lists.append(list);
    }
    if (lists.isEmpty())
        return std::nullopt;
    return lists;
}

std::optional<std::chrono::seconds> parseTimeout(const std::optional<QString>& header)
{
    static const QRegularExpression kSeconds(
        QStringLiteral("^Second-(\\d+)$"), QRegularExpression::CaseInsensitiveOption);
    if (!header)
        return std::nullopt;
    // The parts are tried in the client's order and unknown ones are skipped. "Infinite,
    // Second-60" gives none, "Second-60, Infinite" gives 60 seconds, and "Foo, Second-60" gives 60
    // as well. A caller cannot tell "Infinite" from a missing header.
    for (const QString& raw : header->split(QLatin1Char(','))) {
        const QString part = raw.trimmed();
        if (part.compare(QLatin1String("infinite"), Qt::CaseInsensitive) == 0)
            return std::nullopt;
        const QRegularExpressionMatch match = kSeconds.match(part);
        if (!match.hasMatch())
            continue;
        // The pattern admits digits only, so the conversion can fail only because the number is
        // too large.
        bool ok = false;
        const qint64 seconds = match.captured(1).toLongLong(&ok);
        // More digits than fit are a time-out longer than any lock may last.
        return std::chrono::seconds(ok ? seconds : std::numeric_limits<qint64>::max());
    }
    return std::nullopt;
}

QString httpDate(const QDateTime& dateTime)
{
    // Fixed English names, as the header format demands. dayOfWeek() counts from 1 for Monday and
    // month() from 1 for January, hence the order of the tables and the "- 1" below.
    static const char* const kDays[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    static const char* const kMonths[]
        = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const QDateTime utc = dateTime.toUTC();
    const QDate d = utc.date();
    const QTime t = utc.time();
    return QStringLiteral("%1, %2 %3 %4 %5:%6:%7 GMT")
        .arg(QLatin1String(kDays[d.dayOfWeek() - 1]), two(d.day()), QLatin1String(kMonths[d.month() - 1]),
            QString::number(d.year()), two(t.hour()), two(t.minute()), two(t.second()));
}

QString isoDate(const QDateTime& dateTime)
{
    // A date-time here holds milliseconds at most, so the microsecond digits (written only when not zero) never
    // appear.
    const QDateTime utc = dateTime.toUTC();
    // The quoted T is copied literally. The Z is appended as text, which is correct only because
    // the value was converted to UTC first.
    return utc.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz")) + QLatin1Char('Z');
}

} // namespace tavelo::usb::DavXml
