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
// destructor, also when a test fails, and by the constructor when the LAN
// cannot be built (the exception then carries the failing command's output).
//
// Names carry the owning process's id: namespaces "qx<pid>sw", "qx<pid>h<i>",
// "qx<pid>bare" and folders "/tmp/quorlux-lan-<pid>-*". What a process that
// is gone left behind (killed test, crash) is removed by the next LAN built.

#include <string>
#include <vector>

namespace quorlux::test {

class VirtualLan {
 public:
  // Empty when the LAN can be built here, else the reason (e.g. not root).
  static std::string Unavailable();

  // Throws std::runtime_error naming the command and its output when a step
  // fails; nothing of the LAN is left then.
  explicit VirtualLan(int hosts);
  ~VirtualLan();
  VirtualLan(const VirtualLan&) = delete;
  VirtualLan& operator=(const VirtualLan&) = delete;

  // Adds one more host and returns its index. Throws like the constructor;
  // what was made is removed with the LAN.
  int AddHost();

  // Deletes the namespaces and temporary folders of earlier processes that
  // are no longer running (our own names only; a namespace that still holds
  // a process is left alone).
  static void RemoveLeftovers();

  int size() const { return static_cast<int>(hosts_.size()); }
  const std::string& Namespace(int host) const { return hosts_[host].ns; }
  const std::string& Address(int host) const { return hosts_[host].ip; }
  // A fresh QUORLUX_HOME for the host (removed with the LAN).
  const std::string& Home(int host) const { return hosts_[host].home; }

  // Takes the host's cable out of the switch and puts it back. The host's
  // own interface stays up, so it still reaches itself.
  bool Unplug(int host);
  bool Plug(int host);
  // The switch stops forwarding multicast to `host` (as a switch or a
  // firewall that drops it); unicast still flows.
  bool BlockMulticast(int host);

  // Gives the host's interface another MAC address ("02:..."), so a copy
  // started afterwards gets the id of its low four bytes.
  bool SetMac(int host, const std::string& mac);

 private:
  struct Host {
    std::string ns, ip, home, mac;
  };
  // Makes `host` and every other host know each other's MAC for good.
  bool Introduce(int host);
  // Runs `command`; on failure throws with `what`, the command and its output.
  static void Must(const std::string& command, const std::string& what);
  void TearDown();
  std::string prefix_, switchNs_, tmpRoot_;
  bool switchMade_ = false;
  std::vector<Host> hosts_;
};

// Runs a shell command; true on exit status 0.
bool RunCommand(const std::string& command);

// Runs a shell command with its standard output and error caught in
// `output`; the exit status (-1 when it could not be run).
int RunCommandOutput(const std::string& command, std::string& output);

// A fresh folder "/tmp/<stem>-<pid>-XXXXXX" (so RemoveLeftovers knows its owner).
std::string MakeOwnTempDir(const std::string& stem);

}  // namespace quorlux::test
