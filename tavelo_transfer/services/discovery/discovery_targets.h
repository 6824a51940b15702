#pragma once

#include "services/discovery/lan_interface.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace tavelo::lan {

// An ordered text map (insertion order kept), used for the devices-to-address view and the address tables.
using OrderedTextMap = QList<std::pair<QString, QString>>;

// Pure rules on addresses and interfaces: which interface to announce on, where announcements go, which address
// to record for a peer, and what a typed address may look like.
namespace discovery_targets {

inline constexpr int kInvalidAddressScore = -1000;

// Score of one interface: private LAN ranges first, link-local, carrier-grade NAT and container bridges last;
// virtual interface names lose 30, physical ones gain 10.
int lanScore(const LanInterface& iface);
// The first interface with the highest score; nothing for an empty list.
std::optional<LanInterface> pickLanInterface(const QList<LanInterface>& interfaces);
// The directed broadcast address of an interface: from the netmask, else the reported broadcast, else x.y.z.255.
std::optional<QString> directedBroadcastOf(const LanInterface& iface);
// True when the address lies in the interface's subnet (mask 255.255.255.0 when the interface has none).
bool onSameSubnet(const LanInterface& iface, const QString& address);

// Not empty, not "0.0.0.0", not "127.0.0.1".
bool isUsableAnnounceAddress(const QString& address);
// The announced address is replaced when the new one is usable and differs.
bool shouldAdoptAddress(const QString& current, const QString& next);

// 169.254.0.0/16 or fe80::/10.
bool isLinkLocal(const QString& address);
// The address to record for a peer whose announcement came from `source`: the source address, unless it is
// link-local and the peer announced a routable IPv4 address.
QString peerAddress(const QString& announced, const QString& source);

// The known addresses, then the remembered ones, then the manual ones; without empty texts, "0.0.0.0" and the
// local address; each address once.
QStringList unicastTargets(
    const QStringList& known, const QStringList& manual, const QStringList& remembered, const QString& localAddress);

struct Destinations {
    QStringList broadcast;
    QStringList unicast;
    bool operator==(const Destinations&) const = default;
};

struct AnnouncementInputs {
    OrderedTextMap deviceAddresses; // device id -> address, in table order
    OrderedTextMap manual; // address -> device id
    QStringList pairedIds;
    bool pairedOnly = false;
    OrderedTextMap remembered; // device id -> address
    QString localAddress;
    std::optional<QString> directedBroadcast;
};
// The broadcast list and the unicast list of one announcement.
Destinations announcementDestinations(const AnnouncementInputs& in);

// A typed address or host name, trimmed; nothing when it can be neither.
std::optional<QString> parsePeerAddress(const QString& text);

// The device id a datagram announces ("device"."id", else "id"), without decoding the rest; nothing when the
// datagram is not strict UTF-8 JSON with such a text.
std::optional<QString> peekAnnouncedDeviceId(const QByteArray& datagram);

// Whether a new attempt to bind the discovery socket is due: discovery on, none in progress, and the last attempt
// absent or at least `cooldownMs` old.
bool discoveryRebindDue(
    std::optional<qint64> lastAttemptMs, bool discovering, qint64 nowMs, bool inProgress, qint64 cooldownMs = 5000);

} // namespace discovery_targets
} // namespace tavelo::lan
