#include "virtual_lan.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace quorlux::test {

bool RunCommand(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

std::string VirtualLan::Unavailable() {
  if (geteuid() != 0) return "the virtual LAN needs root (network namespaces)";
  if (!RunCommand("command -v ip")) return "the virtual LAN needs iproute2 (ip)";
  return {};
}

VirtualLan::VirtualLan(int hosts) {
  // Short, unique names: interface names are limited to 15 characters.
  prefix_ = "qx" + std::to_string(getpid() % 100000);
  switchNs_ = prefix_ + "sw";
  char tmpl[] = "/tmp/quorlux-lan-XXXXXX";
  tmpRoot_ = mkdtemp(tmpl);
  if (!RunCommand("ip netns add " + switchNs_) ||
      !RunCommand("ip netns exec " + switchNs_ + " ip link add br0 type bridge") ||
      !RunCommand("ip netns exec " + switchNs_ + " ip link set br0 up"))
    throw std::runtime_error("cannot build the switch namespace " + switchNs_);
  for (int i = 0; i < hosts; ++i) AddHost();
}

int VirtualLan::AddHost() {
  int i = size();
  Host h;
  h.ns = prefix_ + "h" + std::to_string(i);
  h.ip = "10.231.0." + std::to_string(i + 2);
  h.home = tmpRoot_ + "/host" + std::to_string(i);
  std::filesystem::create_directories(h.home);
  std::string outer = prefix_ + "p" + std::to_string(i);
  char mac[32];
  std::snprintf(mac, sizeof mac, "02:51:%02x:%02x:%02x:%02x", (getpid() >> 8) & 0xff,
                getpid() & 0xff, (i >> 8) & 0xff, (i + 2) & 0xff);
  std::string inNs = "ip netns exec " + h.ns + " ";
  bool ok = RunCommand("ip netns add " + h.ns) &&
            RunCommand("ip link add " + outer + " netns " + switchNs_ + " type veth peer name eth0 netns " +
                h.ns) &&
            RunCommand("ip netns exec " + switchNs_ + " ip link set " + outer + " master br0 up") &&
            RunCommand(inNs + "ip link set eth0 address " + mac) &&
            RunCommand(inNs + "ip addr add " + h.ip + "/24 broadcast 10.231.0.255 dev eth0") &&
            RunCommand(inNs + "ip link set eth0 up") && RunCommand(inNs + "ip link set lo up") &&
            RunCommand(inNs + "ip route add default dev eth0");
  h.mac = mac;
  hosts_.push_back(h);
  if (!ok || !Introduce(i)) throw std::runtime_error("cannot build host namespace " + h.ns);
  return i;
}

bool VirtualLan::Unplug(int host) {
  return RunCommand("ip netns exec " + switchNs_ + " ip link set " + prefix_ + "p" +
                    std::to_string(host) + " nomaster");
}

bool VirtualLan::Plug(int host) {
  return RunCommand("ip netns exec " + switchNs_ + " ip link set " + prefix_ + "p" +
                    std::to_string(host) + " master br0 up");
}

bool VirtualLan::SetMac(int host, const std::string& mac) {
  if (!RunCommand("ip netns exec " + hosts_[host].ns + " ip link set eth0 address " + mac)) return false;
  hosts_[host].mac = mac;
  return Introduce(host);
}

bool VirtualLan::Introduce(int host) {
  const Host& h = hosts_[host];
  auto entry = [](const Host& of) { return "neigh replace " + of.ip + " lladdr " + of.mac + " dev eth0 nud permanent"; };
  // All of the host's own entries in one batch, then its entry on each other host.
  std::string batch = tmpRoot_ + "/neigh-" + std::to_string(host);
  {
    std::ofstream out(batch);
    for (const Host& other : hosts_)
      if (&other != &h) out << entry(other) << "\n";
  }
  bool ok = RunCommand("ip -n " + h.ns + " -batch " + batch);
  std::filesystem::remove(batch);
  for (const Host& other : hosts_)
    if (&other != &h) ok = RunCommand("ip -n " + other.ns + " " + entry(h)) && ok;
  return ok;
}

VirtualLan::~VirtualLan() {
  for (const Host& h : hosts_) RunCommand("ip netns delete " + h.ns);
  RunCommand("ip netns delete " + switchNs_);
  std::error_code ec;
  std::filesystem::remove_all(tmpRoot_, ec);
}

}  // namespace quorlux::test
