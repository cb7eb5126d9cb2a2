#pragma once
// A LAN of our own for end-to-end tests: one network namespace per host,
// each with a veth "eth0" (10.231.0.<i+2>/24, own MAC, default route) whose
// other end sits on a bridge inside a separate switch namespace. Nothing of
// it touches the machine's own network.
//
// Every host knows every other host's MAC from the start (permanent
// neighbour entries). The kernel keeps the ARP entries of all namespaces in
// one table whose default limit (1,024 learnt entries) some 32 hosts that
// all talk to each other exhaust; past that, datagrams to unresolved
// neighbours are dropped, and a LAN of 50 hosts would fall apart in a way
// no real classroom, each machine with its own table, ever does. Everything is removed by the
// destructor, also when a test fails.

#include <string>
#include <vector>

namespace quorlux::test {

class VirtualLan {
 public:
  // Empty when the LAN can be built here, else the reason (e.g. not root).
  static std::string Unavailable();

  explicit VirtualLan(int hosts);
  ~VirtualLan();
  VirtualLan(const VirtualLan&) = delete;
  VirtualLan& operator=(const VirtualLan&) = delete;

  // Adds one more host and returns its index.
  int AddHost();

  int size() const { return static_cast<int>(hosts_.size()); }
  const std::string& Namespace(int host) const { return hosts_[host].ns; }
  const std::string& Address(int host) const { return hosts_[host].ip; }
  // A fresh QUORLUX_HOME for the host (removed with the LAN).
  const std::string& Home(int host) const { return hosts_[host].home; }

  // Takes the host's cable out of the switch and puts it back. The host's
  // own interface stays up, so it still reaches itself.
  bool Unplug(int host);
  bool Plug(int host);

  // Gives the host's interface another MAC address ("02:..."), so a copy
  // started afterwards gets the id of its low four bytes.
  bool SetMac(int host, const std::string& mac);

 private:
  struct Host {
    std::string ns, ip, home, mac;
  };
  // Makes `host` and every other host know each other's MAC for good.
  bool Introduce(int host);
  std::string prefix_, switchNs_, tmpRoot_;
  std::vector<Host> hosts_;
};

// Runs a shell command; true on exit status 0.
bool RunCommand(const std::string& command);

}  // namespace quorlux::test
