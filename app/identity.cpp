/*
 * Finds the local user's network identity. HardwareInterfaces gathers interfaces from getifaddrs
 * and joins them with default-route metrics from /proc/net/route, ChooseInterface picks one, and
 * UserIdFromMac turns its MAC text into the 32-bit user id. MakeUserRecord then packs the id,
 * display name, MAC and IPv4 text into a zeroed record.
 */
#include "app/identity.h"

#include "base/ini_file.h"
#include "base/text_codec.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <net/route.h>
#include <netpacket/packet.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

namespace quorlux {

std::string FormatMac(const unsigned char (&mac)[6]) {
  // Seventeen characters plus the terminating null.
  char buf[18];
  std::snprintf(buf, sizeof buf, "%02X-%02X-%02X-%02X-%02X-%02X", mac[0], mac[1], mac[2], mac[3],
                mac[4], mac[5]);
  return buf;
}

std::optional<uint32_t> UserIdFromMac(std::string_view macText) {
  std::string digits;
  for (char c : macText) {
    if (c == '-') continue;
    bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex) return std::nullopt;
    digits += c;
  }
  // Dashes are skipped wherever they appear, so "001A2B3C4D5E" is accepted as well. The last eight
  // of the twelve digits always fit in 32 bits.
  if (digits.size() != 12) return std::nullopt;
  return static_cast<uint32_t>(std::stoul(digits.substr(4), nullptr, 16));
}

std::optional<InterfaceAddress> ChooseInterface(const std::vector<InterfaceAddress>& candidates) {
  const InterfaceAddress* best = nullptr;
  for (const InterfaceAddress& c : candidates) {
    if (!c.up || c.ipText.empty()) continue;
    if (!best) {
      best = &c;
      continue;
    }
    // A default route beats none; a lower metric beats a higher one; the
    // earlier index wins a tie.
    bool cRoute = c.defaultRouteMetric >= 0, bestRoute = best->defaultRouteMetric >= 0;
    // Example: eth0 is up without a route, wlan0 has metric 600 and eth1 has metric 100. eth0 is
    // taken first, wlan0 replaces it for having a route, and eth1 replaces wlan0 for its lower
    // metric. A candidate without a route never replaces the current best.
    if (cRoute && (!bestRoute || c.defaultRouteMetric < best->defaultRouteMetric)) best = &c;
  }
  if (best) return *best;
  // When nobody is up with an address, the first candidate is returned even if it is down.
  if (!candidates.empty()) return candidates.front();
  return std::nullopt;
}

std::map<std::string, long> DefaultRouteMetrics(std::string_view procNetRoute) {
  // Columns: Iface Destination Gateway Flags RefCnt Use Metric Mask ...
  // (hexadecimal addresses and flags); the first line is the header.
  std::map<std::string, long> metrics;
  std::istringstream lines{std::string(procNetRoute)};
  std::string line;
  std::getline(lines, line);
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string iface, destination, gateway, flags, refCnt, use, metric, mask;
    if (!(fields >> iface >> destination >> gateway >> flags >> refCnt >> use >> metric >> mask)) continue;
    if (destination != "00000000" || mask != "00000000") continue;
    char* end = nullptr;
    unsigned long f = std::strtoul(flags.c_str(), &end, 16);
    // Flags that are not clean hexadecimal, or routes not marked up, are skipped.
    if (*end != '\0' || !(f & RTF_UP)) continue;
    long m = std::strtol(metric.c_str(), &end, 10);
    if (*end != '\0' || m < 0) continue;
    auto [it, fresh] = metrics.emplace(iface, m);
    // When several default routes go through one interface, the lowest metric is kept.
    if (!fresh && m < it->second) it->second = m;
  }
  return metrics;
}

std::vector<InterfaceAddress> HardwareInterfaces() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return {};

  struct Found {
    InterfaceAddress addr;
    bool hasMac = false;
  };
  // getifaddrs lists an interface once per address family, so its entries are merged by index.
  std::map<unsigned, Found> byIndex;  // ordered by interface index
  for (ifaddrs* it = list; it; it = it->ifa_next) {
    if (!it->ifa_addr || (it->ifa_flags & IFF_LOOPBACK)) continue;
    unsigned index = if_nametoindex(it->ifa_name);
    if (index == 0) continue;
    Found& f = byIndex[index];
    f.addr.name = it->ifa_name;
    f.addr.up = (it->ifa_flags & IFF_UP) != 0;
    if (it->ifa_addr->sa_family == AF_PACKET) {
      auto* ll = reinterpret_cast<sockaddr_ll*>(it->ifa_addr);
      if (ll->sll_halen == 6) {
        unsigned char mac[6];
        std::memcpy(mac, ll->sll_addr, 6);
        bool zero = true;
        for (unsigned char b : mac) zero = zero && b == 0;
        // An all-zero hardware address leaves hasMac false, and the interface is dropped below.
        if (!zero) {
          f.addr.macText = FormatMac(mac);
          f.hasMac = true;
        }
      }
    } else if (it->ifa_addr->sa_family == AF_INET && f.addr.ipText.empty()) {
      char ip[INET_ADDRSTRLEN] = {};
      inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(it->ifa_addr)->sin_addr, ip, sizeof ip);
      f.addr.ipText = ip;
    }
  }
  freeifaddrs(list);

  std::ifstream routeFile("/proc/net/route");
  std::stringstream routes;
  routes << routeFile.rdbuf();
  // An unreadable route file gives empty text and so no metrics: every interface then keeps -1.
  std::map<std::string, long> metrics = DefaultRouteMetrics(routes.str());

  std::vector<InterfaceAddress> result;
  for (auto& [index, f] : byIndex) {
    if (!f.hasMac) continue;
    if (auto m = metrics.find(f.addr.name); m != metrics.end()) f.addr.defaultRouteMetric = m->second;
    result.push_back(f.addr);
  }
  return result;
}

std::optional<InterfaceAddress> LocalInterface() { return ChooseInterface(HardwareInterfaces()); }

std::string DisplayNameFor(std::string_view hostName, std::string_view iniPath) {
  std::string configured = IniFile(iniPath).Read(kIdentitySection, hostName);
  return configured.empty() ? std::string(hostName) : configured;
}

UserRecord MakeUserRecord(uint32_t userId, std::string_view displayName,
                          std::string_view macText, std::string_view ipText) {
  UserRecord r;
  // Zeroed first, so every byte that the fields and the padding leave unset is zero.
  std::memset(&r, 0, sizeof r);
  r.userId = userId;
  SetField(r.displayName, displayName);
  SetField(r.macText, macText);
  SetField(r.ipText, ipText);
  SetField(r.groupName, kLobbyName);
  return r;
}

}  // namespace quorlux
