// The WebDAV drive's readers of a client's LOCK: the owner in the request body, the lock tokens and the lists of an
// If header and the Timeout header. Input: the If header, a line feed, the Timeout header, a line feed, then the body.
#include "usb/application/dav_xml.h"

#include <cstdint>
#include <utility>

using namespace tavelo::usb;

namespace {

// The text a client's XML reader takes from character data with the predefined entities; an ampersand that starts
// none of them comes out as a NUL character.
QString unescapedXml(const QString& text)
{
    static const std::pair<QLatin1String, QChar> kEntities[] = {{QLatin1String("&amp;"), QLatin1Char('&')},
        {QLatin1String("&lt;"), QLatin1Char('<')}, {QLatin1String("&gt;"), QLatin1Char('>')},
        {QLatin1String("&quot;"), QLatin1Char('"')}, {QLatin1String("&apos;"), QLatin1Char('\'')}};
    QString out;
    for (qsizetype at = 0; at < text.size();) {
        if (text.at(at) != QLatin1Char('&')) {
            out.append(text.at(at++));
            continue;
        }
        QChar decoded = QChar(0);
        qsizetype length = 1;
        for (const auto& [entity, character] : kEntities) {
            if (QStringView(text).mid(at).startsWith(entity)) {
                decoded = character;
                length = entity.size();
                break;
            }
        }
        out.append(decoded);
        at += length;
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QList<QByteArray> parts = bytes.split('\n');
    const QString ifHeader = QString::fromUtf8(parts.value(0));
    const QString timeoutHeader = QString::fromUtf8(parts.value(1));
    const qsizetype bodyAt = parts.size() > 2 ? parts.at(0).size() + parts.at(1).size() + 2 : bytes.size();
    const QString body = QString::fromUtf8(bytes.mid(bodyAt));

    for (const QString& token : DavXml::tokensFromIfHeader(ifHeader)) {
        if (!token.startsWith(QLatin1String("opaquelocktoken:")) || token.contains(QLatin1Char('>')))
            __builtin_trap();
    }
    // A parsed If header has lists of conditions, each a state token or an entity tag without its closing bracket.
    if (const auto lists = DavXml::parseIfHeader(ifHeader)) {
        if (lists->isEmpty())
            __builtin_trap();
        for (const DavXml::IfList& list : *lists) {
            if (list.conditions.isEmpty() || (list.resource && list.resource->isEmpty()))
                __builtin_trap();
            for (const DavXml::IfCondition& c : list.conditions) {
                if (c.value.isEmpty() || c.value.contains(c.isEntityTag ? QLatin1Char(']') : QLatin1Char('>')))
                    __builtin_trap();
            }
        }
    }
    if (const auto timeout = DavXml::parseTimeout(timeoutHeader); timeout && timeout->count() < 0)
        __builtin_trap();
    // The owner goes back to the client escaped, in the lock's answer: no markup may survive the escaping, and a
    // client's XML reader must get the owner back as it was.
    const QString owner = DavXml::ownerFromLockBody(body);
    const QString escaped = DavXml::escape(owner);
    if (escaped.contains(QLatin1Char('<')) || escaped.contains(QLatin1Char('>')) || escaped.contains(QLatin1Char('"'))
        || unescapedXml(escaped) != owner)
        __builtin_trap();
    // A client that locks again with the owner it was given reads as the same owner.
    const QString again = DavXml::ownerFromLockBody(
        QStringLiteral("<D:lockinfo xmlns:D=\"DAV:\"><D:owner>") + owner + QStringLiteral("</D:owner></D:lockinfo>"));
    if (again != owner)
        __builtin_trap();
    return 0;
}
