// Which system interface entries become LanInterface records.
#include "api_net.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <deque>

namespace tavelo::core {
namespace {

// A hand-made system interface list.
class FakeIfaddrs {
public:
    void add(const char* name, const char* address, const char* netmask, const char* broadcast, unsigned flags,
        int family = AF_INET)
    {
        // The new entry is value-initialized, so its ifa_next is null and it ends the list until
        // another add links it onward.
        ifaddrs& e = _entries.emplace_back();
        e.ifa_name = const_cast<char*>(name);
        e.ifa_flags = flags;
        e.ifa_addr = address ? _addr(address, family) : nullptr;
        e.ifa_netmask = netmask ? _addr(netmask, AF_INET) : nullptr;
        // On Linux this field shares its storage with the peer address of a point-to-point link,
        // so the flags alone tell which of the two it holds.
        e.ifa_broadaddr = broadcast ? _addr(broadcast, AF_INET) : nullptr;
        if (_entries.size() > 1)
            _entries[_entries.size() - 2].ifa_next = &e;
    }
    const ifaddrs* head() const { return _entries.empty() ? nullptr : &_entries.front(); }

private:
    sockaddr* _addr(const char* text, int family)
    {
        // sockaddr_storage is large enough and aligned for both IPv4 and IPv6 addresses.
        sockaddr_storage& s = _addrs.emplace_back();
        if (family == AF_INET) {
            auto* in = reinterpret_cast<sockaddr_in*>(&s);
            in->sin_family = AF_INET;
            ::inet_pton(AF_INET, text, &in->sin_addr);
        } else {
            auto* in6 = reinterpret_cast<sockaddr_in6*>(&s);
            in6->sin6_family = AF_INET6;
            ::inet_pton(AF_INET6, text, &in6->sin6_addr);
        }
        return reinterpret_cast<sockaddr*>(&s);
    }
    // Both lists are deques because emplace_back leaves existing elements in place. In a vector,
    // growth would move them and the stored ifa_next and address pointers would dangle.
    std::deque<ifaddrs> _entries;
    std::deque<sockaddr_storage> _addrs;
};

TEST(LanInterfaces, KeepsIpv4OutsideLoopbackWithBroadcastOnlyWhenFlagged)
{
    FakeIfaddrs list;
    list.add("lo", "127.0.0.1", "255.0.0.0", nullptr, IFF_LOOPBACK | IFF_UP);
    list.add("lo", "127.1.2.3", "255.0.0.0", nullptr, IFF_LOOPBACK | IFF_UP);
    list.add("eth0", "192.168.1.20", "255.255.255.0", "192.168.1.255", IFF_BROADCAST | IFF_UP);
    list.add("eth0", "fe80::1", nullptr, nullptr, IFF_BROADCAST | IFF_UP, AF_INET6);
    list.add("ppp0", "10.64.0.7", "255.255.255.255", "10.64.0.1", IFF_POINTOPOINT | IFF_UP); // peer, not broadcast
    list.add("tun\xFF", "172.20.0.2", nullptr, nullptr, IFF_UP);
    list.add("dummy", nullptr, nullptr, nullptr, IFF_UP);
    list.add("eth0", "192.168.7.9", "255.255.0.0", "192.168.255.255", IFF_BROADCAST | IFF_UP);

    // Of the eight entries, both loopback ones, the IPv6 one and the one without an address drop
    // out. The rest keep their order, and eth0 appears twice because it has two IPv4 addresses.
    // The invalid byte in the tun name becomes the replacement character, and its absent netmask
    // reads as 0.0.0.0.
    const std::vector<LanInterface> expected = {
        {"eth0", "192.168.1.20", "255.255.255.0", std::string("192.168.1.255")},
        {"ppp0", "10.64.0.7", "255.255.255.255", std::nullopt},
        {"tun\xEF\xBF\xBD", "172.20.0.2", "0.0.0.0", std::nullopt},
        {"eth0", "192.168.7.9", "255.255.0.0", std::string("192.168.255.255")},
    };
    EXPECT_EQ(lanInterfacesFrom(list.head()), expected);
}

TEST(LanInterfaces, OnlyLoopbackGivesAnEmptyList)
{
    FakeIfaddrs list;
    list.add("lo", "127.0.0.1", "255.0.0.0", nullptr, IFF_LOOPBACK | IFF_UP);
    EXPECT_TRUE(lanInterfacesFrom(list.head()).empty());
    EXPECT_TRUE(lanInterfacesFrom(nullptr).empty());
}

TEST(LanInterfaces, TheMachinesListHasNoLoopback)
{
    // The real interfaces differ from machine to machine, so the test can only check what must be
    // absent; an empty list passes. rfind with position 0 matches only at the start of the text.
    for (const auto& i : lanInterfaces())
        EXPECT_NE(i.address.rfind("127.", 0), 0u) << i.address;
}

} // namespace
} // namespace tavelo::core
