#include "app/identity.h"

#include "base/ini_file.h"
#include "base/text_codec.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netpacket/packet.h>

#include <cstdio>
#include <cstring>
#include <map>

namespace quorlux {

std::string FormatMac(const unsigned char (&mac)[6]) {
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
  if (digits.size() != 12) return std::nullopt;
  return static_cast<uint32_t>(std::stoul(digits.substr(4), nullptr, 16));
}

std::optional<InterfaceAddress> FirstHardwareInterface() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return std::nullopt;

  struct Found {
    InterfaceAddress addr;
    bool hasMac = false;
  };
  std::map<unsigned, Found> byIndex;  // ordered by interface index
  for (ifaddrs* it = list; it; it = it->ifa_next) {
    if (!it->ifa_addr || (it->ifa_flags & IFF_LOOPBACK)) continue;
    unsigned index = if_nametoindex(it->ifa_name);
    if (index == 0) continue;
    Found& f = byIndex[index];
    f.addr.name = it->ifa_name;
    if (it->ifa_addr->sa_family == AF_PACKET) {
      auto* ll = reinterpret_cast<sockaddr_ll*>(it->ifa_addr);
      if (ll->sll_halen == 6) {
        unsigned char mac[6];
        std::memcpy(mac, ll->sll_addr, 6);
        bool zero = true;
        for (unsigned char b : mac) zero = zero && b == 0;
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

  for (auto& [index, f] : byIndex)
    if (f.hasMac) return f.addr;
  return std::nullopt;
}

std::string DisplayNameFor(std::string_view hostName, std::string_view iniPath) {
  std::string configured = IniFile(iniPath).Read(kIdentitySection, hostName);
  return configured.empty() ? std::string(hostName) : configured;
}

UserRecord MakeUserRecord(uint32_t userId, std::string_view displayName,
                          std::string_view macText, std::string_view ipText) {
  UserRecord r;
  std::memset(&r, 0, sizeof r);
  r.userId = userId;
  SetField(r.displayName, displayName);
  SetField(r.macText, macText);
  SetField(r.ipText, ipText);
  SetField(r.groupName, kLobbyName);
  return r;
}

}  // namespace quorlux
