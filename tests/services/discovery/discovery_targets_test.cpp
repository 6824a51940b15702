/*
 * Checks the rules that decide where discovery announcements go and which addresses are believed,
 * using plain values without opening a socket. The tests follow the path of an address: interfaces
 * are scored and one is picked, its broadcast address and subnet are derived, and the address of a
 * peer is chosen from what it announced and where the packet came from. The results are then
 * merged into lists of destinations. Most rules are written as tables of inputs and expected
 * results, so a new case is usually one more row. The tests share no changing state and can run in
 * any order.
 */
#include "services/discovery/discovery_targets.h"

#include <gtest/gtest.h>

using namespace tavelo::lan;
using namespace tavelo::lan::discovery_targets;

namespace {

// An empty netmask and a missing broadcast stand for an interface that did not report them, which
// is what makes the functions fall back to their defaults.
LanInterface iface(const QString& name, const QString& address, const QString& netmask = {},
    std::optional<QString> broadcast = std::nullopt)
{
    return LanInterface{.name = name, .address = address, .netmask = netmask, .broadcast = std::move(broadcast)};
}

std::optional<QString> none = std::nullopt;

} // namespace

TEST(DiscoveryTargets, LanScoreTable)
{
    struct Case {
        const char* name;
        const char* address;
        int score;
    };
    const Case cases[] = {
        {"en0", "192.168.1.20", 30}, {"utun3", "100.101.2.3", -80}, {"bridge100", "192.168.64.1", -10},
        {"awdl0", "169.254.3.4", -130}, {"en5", "10.0.0.7", 30}, {"docker0", "172.17.0.1", -70},
        {"eth0", "172.16.4.4", 30}, {"eth1", "172.31.0.9", 30}, {"wlp2s0", "172.32.0.1", 10},
        {"enp3s0", "100.63.0.1", 10}, {"x", "100.128.0.1", 0}, {"br-1a2b", "10.1.1.1", -10},
        {"veth12", "10.2.2.2", -10}, {"virbr0", "192.168.122.1", -10}, {"Wi-Fi", "8.8.8.8", 10},
        {"Ethernet 2", "1.2.3.4", 10}, {"VPN-office", "10.9.9.9", -10}, {"ZeroTier One", "10.3.3.3", -10},
        {"ENP0S3", "192.168.0.2", 30}, {"eth0", "192.168.1", -1000}, {"eth0", "a.b.c.d", -1000}, {"eth0", "", -1000},
        {"vethernet (wsl)", "172.20.0.1", 0}, // virtual and, through "ethernet", physical
    };
    for (const Case& c : cases)
        EXPECT_EQ(lanScore(iface(c.name, c.address)), c.score) << c.name << " " << c.address;
}

TEST(DiscoveryTargets, PickLanInterface)
{
    EXPECT_EQ(pickLanInterface({iface("en0", "192.168.1.20"), iface("utun3", "100.101.2.3")})->name, "en0");
    EXPECT_EQ(pickLanInterface({iface("awdl0", "169.254.3.4"), iface("en5", "10.0.0.7")})->name, "en5");
    // Equal scores: the first listed wins.
    EXPECT_EQ(pickLanInterface({iface("eth0", "10.0.0.1"), iface("eth1", "10.0.0.2")})->name, "eth0");
    // Even an address that is not four numbers is picked when it is the only one.
    EXPECT_EQ(pickLanInterface({iface("eth0", "garbage")})->address, "garbage");
    EXPECT_FALSE(pickLanInterface({}).has_value());
}

TEST(DiscoveryTargets, DirectedBroadcast)
{
    struct Case {
        LanInterface i;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        {iface("en0", "192.168.1.20", "255.255.255.0"), QString("192.168.1.255")},
        {iface("en0", "192.168.1.20", "255.255.0.0"), QString("192.168.255.255")},
        {iface("en0", "192.168.1.20"), QString("192.168.1.255")},
        {iface("en0", "192.168.1.20", "", QString("192.168.1.127")), QString("192.168.1.127")},
        {iface("en0", "192.168.1.20", "", QString("")), QString("192.168.1.255")},
        {iface("en0", "10.1.2.3", "255.255.255.252", QString("1.1.1.1")), QString("10.1.2.3")},
        {iface("en0", "10.1.2.3", "255.255.256.0"), QString("10.1.2.255")}, // bad mask: falls through
        {iface("en0", "192.168.1.300", "255.255.255.0"), none},
        {iface("en0", "fe80::1"), none},
        {iface("en0", "010.001.2.3"), QString("10.1.2.255")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(directedBroadcastOf(c.i), c.expected)
            << c.i.address.toStdString() << " " << c.i.netmask.toStdString();
}

TEST(DiscoveryTargets, SameSubnet)
{
    EXPECT_TRUE(onSameSubnet(iface("e", "192.168.1.20"), "192.168.1.99"));
    EXPECT_FALSE(onSameSubnet(iface("e", "192.168.1.20"), "192.168.2.99"));
    EXPECT_TRUE(onSameSubnet(iface("e", "192.168.1.20", "255.255.0.0"), "192.168.2.99"));
    // The mask makes blocks of four: 20 belongs to 20-23 and 30 to 28-31. Without a mask the first
    // three numbers are compared.
    EXPECT_FALSE(onSameSubnet(iface("e", "192.168.1.20", "255.255.255.252"), "192.168.1.30"));
    EXPECT_FALSE(onSameSubnet(iface("e", "bad"), "192.168.1.20"));
    EXPECT_FALSE(onSameSubnet(iface("e", "192.168.1.20"), "nas.local"));
}

TEST(DiscoveryTargets, LinkLocalAndPeerAddress)
{
    EXPECT_TRUE(isLinkLocal("169.254.10.10"));
    EXPECT_TRUE(isLinkLocal("fe80::1"));
    EXPECT_TRUE(isLinkLocal("febf::1"));
    // fe80::/10 ends with febf, so fec0 is the first prefix outside it.
    EXPECT_FALSE(isLinkLocal("fec0::1"));
    EXPECT_FALSE(isLinkLocal("169.255.0.1"));
    EXPECT_FALSE(isLinkLocal("not an address"));

    struct Case {
        const char* announced;
        const char* source;
        const char* recorded;
    };
    const Case cases[] = {
        {"192.168.1.30", "169.254.10.10", "192.168.1.30"}, // link-local source: the announced address
        {"10.0.0.9", "192.168.1.40", "192.168.1.40"}, // routable source always wins
        {"127.0.0.1", "169.254.10.10", "169.254.10.10"},
        {"169.254.1.1", "169.254.10.10", "169.254.10.10"},
        {"224.0.0.1", "169.254.10.10", "169.254.10.10"},
        {"0.0.0.0", "169.254.10.10", "169.254.10.10"},
        {"255.255.255.255", "169.254.10.10", "169.254.10.10"},
        {"nas.local", "169.254.10.10", "169.254.10.10"},
        {"10.0.0.9", "fe80::1", "10.0.0.9"},
    };
    // The announced address is used only when the source is link-local and the announced one is a
    // numeric address that a peer can be reached at; otherwise the source stays, even if
    // link-local.
    for (const Case& c : cases)
        EXPECT_EQ(peerAddress(c.announced, c.source), c.recorded) << c.announced << " from " << c.source;
}

TEST(DiscoveryTargets, AnnouncementDestinations)
{
    AnnouncementInputs in;
    in.deviceAddresses = {{"paired1", "192.168.1.10"}, {"stranger", "192.168.1.11"}, {"self", "192.168.1.5"}};
    in.manual = {{"192.168.1.11", "stranger"}, {"10.0.0.50", "paired2"}, {"192.168.1.12", "other"}};
    in.pairedIds = {"paired1", "paired2"};
    in.remembered = {{"paired2", "10.0.0.50"}, {"paired1", "192.168.1.10"}, {"paired3", "0.0.0.0"}};
    in.localAddress = "192.168.1.5";
    in.directedBroadcast = "192.168.1.255";

    EXPECT_EQ(announcementDestinations(in),
        (Destinations{
            {"255.255.255.255", "192.168.1.255"}, {"192.168.1.10", "192.168.1.11", "10.0.0.50", "192.168.1.12"}}));
    in.directedBroadcast.reset();
    EXPECT_EQ(announcementDestinations(in).broadcast, QStringList{"255.255.255.255"});

    // Paired only: no broadcast, no unpaired targets, but remembered addresses stay.
    in.pairedOnly = true;
    // "paired4" is not in `pairedIds`, yet its address is expected: remembered entries are not
    // filtered by that list.
    in.remembered.append(std::pair<QString, QString>("paired4", "172.16.0.4"));
    EXPECT_EQ(announcementDestinations(in), (Destinations{{}, {"192.168.1.10", "10.0.0.50", "172.16.0.4"}}));
}

TEST(DiscoveryTargets, UnicastTargetsOrderAndFilter)
{
    // The result does not follow the order of the arguments: "r" from the third list comes before
    // "c" from the second. Duplicates keep their first place.
    EXPECT_EQ(unicastTargets({"a", "", "0.0.0.0", "local", "b"}, {"b", "c"}, {"r", "a"}, "local"),
        (QStringList{"a", "b", "r", "c"}));
}

// Text made of numbers and dots must be a complete IPv4 address, so "192.168.1" is not taken for a
// host name. Labels may have 63 characters but not 64; surrounding spaces are removed, a final dot
// is kept.
TEST(DiscoveryTargets, ParsePeerAddress)
{
    struct Case {
        QString text;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        {" 192.168.1.5 ", QString("192.168.1.5")},
        {"192.168.1", none},
        {"192.168.1.256", none},
        {"1.2.3.4.5", none},
        {"nas.local", QString("nas.local")},
        {"NAS-2.example.org.", QString("NAS-2.example.org.")},
        {"-nas.local", none},
        {"nas-.local", none},
        {"nas..local", none},
        {"nas_local", none},
        {"", none},
        {"   ", none},
        {QString(254, 'a'), none},
        {QString(63, 'a') + "." + QString(63, 'b'), QString(63, 'a') + "." + QString(63, 'b')},
        {QString(64, 'a'), none},
        {"fe80::1", none},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parsePeerAddress(c.text), c.expected) << '"' << c.text.toStdString() << '"';
}

TEST(DiscoveryTargets, PeekAnnouncedDeviceId)
{
    EXPECT_EQ(peekAnnouncedDeviceId(R"({"magic":"M","device":{"id":"abc"},"id":"outer"})"), "abc");
    EXPECT_EQ(peekAnnouncedDeviceId(R"({"id":"bare","name":"n"})"), "bare");
    EXPECT_EQ(peekAnnouncedDeviceId(R"({"device":"text","id":"outer"})"), "outer");
    // Once `device` is an object, only its own id counts and there is no fallback to the outer
    // one. The row above falls back because `device` is a string there.
    EXPECT_EQ(peekAnnouncedDeviceId(R"({"device":{"name":"x"},"id":"outer"})"), none);
    EXPECT_EQ(peekAnnouncedDeviceId(R"({"id":5})"), none);
    EXPECT_EQ(peekAnnouncedDeviceId(R"(["id"])"), none);
    EXPECT_EQ(peekAnnouncedDeviceId("{\"id\":\"\xff\"}"), none);
    EXPECT_EQ(peekAnnouncedDeviceId("not json"), none);
}

TEST(DiscoveryTargets, AddressAdoptionAndRebindRules)
{
    EXPECT_TRUE(shouldAdoptAddress("0.0.0.0", "192.168.1.5"));
    EXPECT_FALSE(shouldAdoptAddress("192.168.1.5", "192.168.1.5"));
    for (const char* unusable : {"", "0.0.0.0", "127.0.0.1"})
        EXPECT_FALSE(shouldAdoptAddress("192.168.1.5", unusable)) << unusable;

    EXPECT_TRUE(discoveryRebindDue(std::nullopt, true, 10'000, false));
    // Exactly 5,000 ms since the last re-bind is enough, 4,999 is not. No earlier re-bind counts
    // as due, but either flag can still prevent it.
    EXPECT_TRUE(discoveryRebindDue(5'000, true, 10'000, false));
    EXPECT_FALSE(discoveryRebindDue(5'001, true, 10'000, false));
    EXPECT_FALSE(discoveryRebindDue(std::nullopt, false, 10'000, false));
    EXPECT_FALSE(discoveryRebindDue(std::nullopt, true, 10'000, true));
}
