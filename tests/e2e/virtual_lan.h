#pragma once
// A LAN of our own for end-to-end tests: one network namespace per host,
// each with a veth "eth0" (10.231.0.<i+2>/24, own MAC, default route) whose
// other end sits on a bridge inside a separate switch namespace. Nothing of
// it touches the machine's own network. Everything is removed by the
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
    std::string ns, ip, home;
  };
  std::string prefix_, switchNs_, tmpRoot_;
  std::vector<Host> hosts_;
};

// Runs a shell command; true on exit status 0.
bool RunCommand(const std::string& command);

}  // namespace quorlux::test
