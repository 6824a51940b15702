/*
 * Lists the machine's IPv4 addresses as dotted text. lanInterfaces fetches the system list,
 * lanInterfacesFrom filters it and copies what is needed into strings, and the list is then freed
 * with nothing pointing into it.
 */
#include "api_net.h"

#include "text_util.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

namespace tavelo::core {

namespace {

const sockaddr_in* ipv4(const sockaddr* a)
{
    return a && a->sa_family == AF_INET ? reinterpret_cast<const sockaddr_in*>(a) : nullptr;
}

std::string dotted(const sockaddr_in* a)
{
    char buf[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &a->sin_addr, buf, sizeof buf);
    return buf;
}

} // namespace

std::vector<LanInterface> lanInterfacesFrom(const ifaddrs* list)
{
    std::vector<LanInterface> out;
    for (const ifaddrs* e = list; e; e = e->ifa_next) {
        const sockaddr_in* address = ipv4(e->ifa_addr);
        if (!address)
            continue;
        if ((ntohl(address->sin_addr.s_addr) >> 24) == 127)
            continue;
        LanInterface item;
        item.name = toUtf8Lossy(e->ifa_name ? e->ifa_name : "");
        item.address = dotted(address);
        const sockaddr_in* mask = ipv4(e->ifa_netmask);
        item.netmask = mask ? dotted(mask) : "0.0.0.0";
        // ifa_broadaddr shares its storage with the peer address of point-to-point links, so it is
        // a broadcast address only under this flag.
        if (e->ifa_flags & IFF_BROADCAST) {
            if (const sockaddr_in* broadcast = ipv4(e->ifa_broadaddr))
                item.broadcast = dotted(broadcast);
        }
        out.push_back(std::move(item));
    }
    return out;
}

std::vector<LanInterface> lanInterfaces()
{
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return {};
    std::vector<LanInterface> out;
    try {
        out = lanInterfacesFrom(list);
    } catch (...) {
        ::freeifaddrs(list);
        throw;
    }
    ::freeifaddrs(list);
    return out;
}

} // namespace tavelo::core
