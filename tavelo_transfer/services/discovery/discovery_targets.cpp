/*
 * Turns interface records, address texts and stored tables into decisions on where announcements
 * go, with no state kept between calls except regular expressions built once. Parsing has three
 * levels: fourIntegers accepts any numbers and serves scoring, octets adds the byte range for mask
 * arithmetic, and parseIpv4 adds a digit pattern for announced or typed texts. An interface passes
 * from lanScore through pickLanInterface to directedBroadcastOf; announcementDestinations filters
 * the address tables and lets unicastTargets merge them. Unusable input gives an empty optional,
 * false or a fallback value.
 */
#include "discovery_targets.h"

#include <nlohmann/json.hpp>

#include <QHostAddress>
#include <QRegularExpression>

#include <array>

namespace tavelo::lan::discovery_targets {

namespace {

constexpr int kVirtualNamePenalty = 30;
constexpr int kPhysicalNameBonus = 10;
constexpr qsizetype kMaxHostNameLength = 253;

const QRegularExpression& virtualName()
{
    // Only the first group is anchored: short prefixes such as "tun" count at the start of a name,
    // while words such as "vpn" match anywhere in it.
    static const QRegularExpression re(
        QStringLiteral("^(docker|br-|veth|virbr|vmnet|vboxnet|utun|tun|tap|tailscale|zt|wg|bridge|awdl|llw|ppp|ipsec|"
                       "gif|stf|anpi|lxc|lxd|cni|flannel|podman)|vethernet|virtualbox|vmware|hyper-v|loopback|vpn|"
                       "tailscale|zerotier"),
        QRegularExpression::CaseInsensitiveOption);
    return re;
}

const QRegularExpression& physicalName()
{
    // "ethernet" matches anywhere, so "vEthernet" hits this pattern and virtualName() alike and
    // ends up with a net -20.
    static const QRegularExpression re(
        QStringLiteral("^(en|eth|wl)|wi-?fi|ethernet"), QRegularExpression::CaseInsensitiveOption);
    return re;
}

// Four "."-separated integers (any range); nothing otherwise.
std::optional<std::array<int, 4>> fourIntegers(const QString& text)
{
    // Empty parts are kept, so "1..2.3" passes the count of four and is rejected by toInt instead.
    const QStringList parts = text.split(u'.');
    if (parts.size() != 4)
        return std::nullopt;
    std::array<int, 4> out{};
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        out[std::size_t(i)] = parts[i].toInt(&ok);
        if (!ok)
            return std::nullopt;
    }
    return out;
}

// Four integers each 0 to 255.
std::optional<std::array<int, 4>> octets(const QString& text)
{
    auto parts = fourIntegers(text);
    if (!parts)
        return std::nullopt;
    for (int v : *parts)
        if (v < 0 || v > 255)
            return std::nullopt;
    return parts;
}

// A strict dotted IPv4 address: four groups of 1 to 3 digits, each 0 to 255.
std::optional<QHostAddress> parseIpv4(const QString& text)
{
    static const QRegularExpression dotted(QStringLiteral("^\\d{1,3}\\.\\d{1,3}\\.\\d{1,3}\\.\\d{1,3}$"));
    if (!dotted.match(text).hasMatch() || !octets(text))
        return std::nullopt;
    QHostAddress a;
    if (!a.setAddress(text) || a.protocol() != QAbstractSocket::IPv4Protocol)
        return std::nullopt;
    return a;
}

QString joinOctets(const std::array<int, 4>& o)
{
    return QStringLiteral("%1.%2.%3.%4").arg(o[0]).arg(o[1]).arg(o[2]).arg(o[3]);
}

} // namespace

int lanScore(const LanInterface& iface)
{
    const auto n = fourIntegers(iface.address);
    if (!n)
        return kInvalidAddressScore;
    const int a = (*n)[0], b = (*n)[1];
    int score = 0;
    // The first matching range decides, so 172.17 has to be tested before 172.16 to 172.31, or it
    // would score 20 instead of -40. Addresses outside these ranges stay at 0.
    if (a == 169 && b == 254)
        score = -100;
    else if (a == 100 && b >= 64 && b <= 127)
        score = -50;
    else if (a == 172 && b == 17)
        score = -40;
    else if (a == 10 || (a == 172 && b >= 16 && b <= 31) || (a == 192 && b == 168))
        score = 20;
    if (virtualName().match(iface.name).hasMatch())
        score -= kVirtualNamePenalty;
    if (physicalName().match(iface.name).hasMatch())
        score += kPhysicalNameBonus;
    return score;
}

std::optional<LanInterface> pickLanInterface(const QList<LanInterface>& interfaces)
{
    std::optional<LanInterface> best;
    // Starts below kInvalidAddressScore, so a non-empty list yields an interface even when no
    // address in it parses.
    int bestScore = -(1 << 30);
    for (const LanInterface& i : interfaces) {
        const int s = lanScore(i);
        if (s > bestScore) {
            bestScore = s;
            best = i;
        }
    }
    return best;
}

std::optional<QString> directedBroadcastOf(const LanInterface& iface)
{
    const auto addr = octets(iface.address);
    if (!addr)
        return std::nullopt;
    if (const auto mask = octets(iface.netmask)) {
        std::array<int, 4> out{};
        for (std::size_t i = 0; i < 4; ++i)
            out[i] = (*addr)[i] | (~(*mask)[i] & 255);
        return joinOctets(out);
    }
    if (iface.broadcast && !iface.broadcast->isEmpty())
        return *iface.broadcast;
    return QStringLiteral("%1.%2.%3.255").arg((*addr)[0]).arg((*addr)[1]).arg((*addr)[2]);
}

bool onSameSubnet(const LanInterface& iface, const QString& address)
{
    const auto a = octets(iface.address);
    const auto b = octets(address);
    if (!a || !b)
        return false;
    const std::array<int, 4> mask = octets(iface.netmask).value_or(std::array<int, 4>{255, 255, 255, 0});
    for (std::size_t i = 0; i < 4; ++i)
        if (((*a)[i] & mask[i]) != ((*b)[i] & mask[i]))
            return false;
    return true;
}

bool isUsableAnnounceAddress(const QString& address)
{
    return !address.isEmpty() && address != QLatin1String("0.0.0.0") && address != QLatin1String("127.0.0.1");
}

bool shouldAdoptAddress(const QString& current, const QString& next)
{
    return isUsableAnnounceAddress(next) && next != current;
}

bool isLinkLocal(const QString& address)
{
    QHostAddress a;
    if (!a.setAddress(address))
        return false;
    return a.isInSubnet(QHostAddress(QStringLiteral("169.254.0.0")), 16)
        || a.isInSubnet(QHostAddress(QStringLiteral("fe80::")), 10);
}

QString peerAddress(const QString& announced, const QString& source)
{
    if (!isLinkLocal(source))
        return source;
    // A host name or IPv6 text in the announcement fails this parse, and the link-local source is
    // kept.
    const auto a = parseIpv4(announced);
    if (a && !a->isLoopback() && !isLinkLocal(announced) && !a->isMulticast() && announced != QLatin1String("0.0.0.0")
        && announced != QLatin1String("255.255.255.255"))
        return announced;
    return source;
}

QStringList unicastTargets(
    const QStringList& known, const QStringList& manual, const QStringList& remembered, const QString& localAddress)
{
    QStringList out;
    // The list order differs from the parameter order and sets the order of the result; an address
    // found in several lists keeps its earliest place.
    for (const QStringList* list : {&known, &remembered, &manual})
        for (const QString& a : *list)
            if (!a.isEmpty() && a != QLatin1String("0.0.0.0") && a != localAddress && !out.contains(a))
                out.append(a);
    return out;
}

Destinations announcementDestinations(const AnnouncementInputs& in)
{
    Destinations out;
    // Broadcasts reach every device on the network, so paired-only mode leaves them out and relies
    // on unicast alone.
    if (!in.pairedOnly) {
        out.broadcast.append(QStringLiteral("255.255.255.255"));
        if (in.directedBroadcast)
            out.broadcast.append(*in.directedBroadcast);
    }
    QStringList known;
    for (const auto& [id, address] : in.deviceAddresses)
        if (!in.pairedOnly || in.pairedIds.contains(id))
            known.append(address);
    QStringList manual;
    for (const auto& [address, id] : in.manual)
        if (!in.pairedOnly || in.pairedIds.contains(id))
            manual.append(address);
    // These are not checked against pairedIds, so in paired-only mode the table is expected to
    // hold paired devices already.
    QStringList remembered;
    for (const auto& entry : in.remembered)
        remembered.append(entry.second);
    out.unicast = unicastTargets(known, manual, remembered, in.localAddress);
    return out;
}

std::optional<QString> parsePeerAddress(const QString& text)
{
    static const QRegularExpression digitsAndDots(QStringLiteral("^[\\d.]+$"));
    static const QRegularExpression hostName(QStringLiteral(
        "^[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?(?:\\.[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?)*\\.?$"));
    const QString t = text.trimmed();
    if (t.isEmpty() || t.size() > kMaxHostNameLength)
        return std::nullopt;
    if (digitsAndDots.match(t).hasMatch())
        return parseIpv4(t) ? std::optional<QString>(t) : std::nullopt;
    if (hostName.match(t).hasMatch())
        return t;
    return std::nullopt;
}

std::optional<QString> peekAnnouncedDeviceId(const QByteArray& datagram)
{
    // With exceptions turned off, malformed input gives a discarded value, which is_object()
    // rejects below.
    const auto j = nlohmann::ordered_json::parse(datagram.cbegin(), datagram.cend(), nullptr, false);
    if (!j.is_object())
        return std::nullopt;
    const auto device = j.find("device");
    // A "device" object takes precedence even when it has no "id": the top-level "id" is then not
    // consulted.
    const auto& holder = (device != j.end() && device->is_object()) ? *device : j;
    const auto id = holder.find("id");
    if (id == holder.end() || !id->is_string())
        return std::nullopt;
    return QString::fromStdString(id->get<std::string>());
}

bool discoveryRebindDue(
    std::optional<qint64> lastAttemptMs, bool discovering, qint64 nowMs, bool inProgress, qint64 cooldownMs)
{
    // The test for an absent attempt must precede the dereference. With a cooldown of 5000 and a
    // last attempt at 10000, 14999 is too early and 15000 is due.
    return discovering && !inProgress && (!lastAttemptMs || nowMs - *lastAttemptMs >= cooldownMs);
}

} // namespace tavelo::lan::discovery_targets
