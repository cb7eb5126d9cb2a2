/*
 * Builds and removes the namespaced LAN by running iproute2 through the shell. Must turns a failed
 * step into an exception that carries the command's output. The constructor first clears what dead
 * processes left behind, then builds a switch namespace holding a bridge, then calls AddHost for
 * each host; each host's veth is joined to the bridge, and Introduce sets permanent neighbour
 * entries in both directions. hosts_ and switchMade_ record what exists, so TearDown deletes only
 * that, whether from the destructor or from a constructor that failed.
 */
#include "virtual_lan.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>

namespace quorlux::test {

// std::system returns a wait status, so a command killed by a signal also counts as a failure
// here.
bool RunCommand(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

int RunCommandOutput(const std::string& command, std::string& output) {
  output.clear();
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return -1;
  char buf[512];
  while (std::size_t n = std::fread(buf, 1, sizeof buf, pipe)) output.append(buf, n);
  int status = pclose(pipe);
  // A command killed by a signal gives -1, the same as a pipe that could not be closed.
  if (status == -1 || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

std::string MakeOwnTempDir(const std::string& stem) {
  // mkdtemp replaces the XXXXXX in place, giving for example "/tmp/quorlux-lan-4321-a1B2c3".
  std::string tmpl = "/tmp/" + stem + "-" + std::to_string(getpid()) + "-XXXXXX";
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("cannot create " + tmpl + ": " + std::strerror(errno));
  return tmpl;
}

namespace {

// Whether a process that may have named something after `pid` still runs.
// Names made before they carried the whole id cut it to five digits, so a
// running process whose id ends in those digits counts as the owner too.
bool OwnerMayRun(long pid) {
  // A missing or non-positive id counts as running, so such names are never removed.
  if (pid <= 0) return true;
  // Signal 0 only probes: EPERM means the process exists but belongs to another user.
  if (kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM) return true;
  // An id of six or more digits cannot be a cut-down one, so /proc is not scanned.
  if (pid >= 100000) return false;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    // For example, a name carrying 4321 is kept while process 104321 runs, since 104321 % 100000 =
    // 4321.
    if (std::stol(name) % 100000 == pid) return true;
  }
  return false;
}

}  // namespace

void VirtualLan::RemoveLeftovers() {
  std::string list;
  if (RunCommandOutput("ip netns list", list) == 0) {
    static const std::regex ours("^qx([0-9]{1,7})(sw|bare|h[0-9]+)$");
    std::istringstream lines(list);
    for (std::string line; std::getline(lines, line);) {
      // ip netns list may print " (id: N)" after the name, so the line is cut at its first space.
      std::string name = line.substr(0, line.find(' '));
      std::smatch m;
      if (!std::regex_match(name, m, ours) || OwnerMayRun(std::stol(m[1]))) continue;
      std::string pids;
      // Skipped when the pids cannot be listed or any process is still inside the namespace.
      if (RunCommandOutput("ip netns pids " + name, pids) != 0 || !pids.empty()) continue;
      RunCommand("ip netns delete " + name);
    }
  }
  // Folders: "<stem>-<pid>-XXXXXX"; those of the older form "<stem>-XXXXXX"
  // name no owner and go once nothing has changed in them for two hours.
  static const std::regex withPid("^quorlux-(lan|bare)-([0-9]{1,7})-[A-Za-z0-9]{6}$");
  static const std::regex withoutPid("^quorlux-(lan|bare)-[A-Za-z0-9]{6}$");
  const auto stale = std::filesystem::file_time_type::clock::now() - std::chrono::hours(2);
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/tmp", ec)) {
    const std::string name = entry.path().filename().string();
    std::smatch m;
    bool gone = false;
    if (std::regex_match(name, m, withPid)) {
      gone = !OwnerMayRun(std::stol(m[2]));
    } else if (std::regex_match(name, withoutPid)) {
      std::error_code timeError;
      auto changed = std::filesystem::last_write_time(entry.path(), timeError);
      // A folder whose time cannot be read is kept.
      gone = !timeError && changed < stale;
    }
    // Only real directories are removed, never a symlink that matches the pattern.
    if (gone && entry.is_directory(ec) && !entry.is_symlink(ec)) {
      std::error_code removeError;
      std::filesystem::remove_all(entry.path(), removeError);
    }
  }
}

void VirtualLan::Must(const std::string& command, const std::string& what) {
  std::string output;
  int status = RunCommandOutput(command, output);
  if (status == 0) return;
  while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) output.pop_back();
  throw std::runtime_error(what + ": `" + command + "` exited with " + std::to_string(status) +
                           (output.empty() ? std::string(" and printed nothing") : ": " + output));
}

std::string VirtualLan::Unavailable() {
  if (geteuid() != 0) return "the virtual LAN needs root (network namespaces)";
  if (!RunCommand("command -v ip")) return "the virtual LAN needs iproute2 (ip)";
  return {};
}

VirtualLan::VirtualLan(int hosts) {
  RemoveLeftovers();
  // Short, unique names: interface names are limited to 15 characters
  // ("qx" + at most 7 digits + "p" + the host index).
  prefix_ = "qx" + std::to_string(getpid());
  switchNs_ = prefix_ + "sw";
  tmpRoot_ = MakeOwnTempDir("quorlux-lan");
  // A constructor that throws gets no destructor call, so this catch tears down what was made and
  // rethrows.
  try {
    const std::string what = "cannot build the switch namespace " + switchNs_;
    Must("ip netns add " + switchNs_, what);
    // Set right after the add, so TearDown deletes the switch even when a later step fails.
    switchMade_ = true;
    Must("ip netns exec " + switchNs_ + " ip link add br0 type bridge", what);
    // The switch floods multicast to every port, as an unmanaged classroom
    // switch does (no IGMP snooping to learn from).
    Must("ip netns exec " + switchNs_ + " ip link set br0 type bridge mcast_snooping 0", what);
    Must("ip netns exec " + switchNs_ + " ip link set br0 up", what);
    for (int i = 0; i < hosts; ++i) AddHost();
  } catch (...) {
    TearDown();
    throw;
  }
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
  // The first byte, 02, marks a locally administered address; pid 4321 (0x10e1) and host 0 give
  // "02:51:10:e1:00:02".
  std::snprintf(mac, sizeof mac, "02:51:%02x:%02x:%02x:%02x", (getpid() >> 8) & 0xff,
                getpid() & 0xff, (i >> 8) & 0xff, (i + 2) & 0xff);
  std::string inNs = "ip netns exec " + h.ns + " ";
  const std::string what = "cannot build host namespace " + h.ns;
  h.mac = mac;
  Must("ip netns add " + h.ns, what);
  // Recorded before the veth is made, so a throw in any later step still deletes this namespace.
  hosts_.push_back(h);  // from here on removed with the LAN
  Must("ip link add " + outer + " netns " + switchNs_ + " type veth peer name eth0 netns " + h.ns, what);
  Must("ip netns exec " + switchNs_ + " ip link set " + outer + " master br0 up", what);
  Must(inNs + "ip link set eth0 address " + mac, what);
  Must(inNs + "ip addr add " + h.ip + "/24 broadcast 10.231.0.255 dev eth0", what);
  Must(inNs + "ip link set eth0 up", what);
  Must(inNs + "ip link set lo up", what);
  // The route names only the device, with no gateway, so every address is sent straight onto the
  // LAN.
  Must(inNs + "ip route add default dev eth0", what);
  if (!Introduce(i)) throw std::runtime_error(what + ": the neighbour entries cannot be set");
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

bool VirtualLan::BlockMulticast(int host) {
  // With snooping off the bridge floods all multicast, but only to ports
  // that allow flooding.
  return RunCommand("ip netns exec " + switchNs_ + " bridge link set dev " + prefix_ + "p" + std::to_string(host) +
                    " mcast_flood off");
}

bool VirtualLan::SetMac(int host, const std::string& mac) {
  // The neighbour entries of every host are rewritten afterwards, since they hold the old address
  // as permanent.
  if (!RunCommand("ip netns exec " + hosts_[host].ns + " ip link set eth0 address " + mac)) return false;
  hosts_[host].mac = mac;
  return Introduce(host);
}

bool VirtualLan::Introduce(int host) {
  const Host& h = hosts_[host];
  // "replace" adds the entry or overwrites an existing one, so running this again for a host is
  // harmless.
  auto entry = [](const Host& of) { return "neigh replace " + of.ip + " lladdr " + of.mac + " dev eth0 nud permanent"; };
  // All of the host's own entries in one batch, then its entry on each other host.
  std::string batch = tmpRoot_ + "/neigh-" + std::to_string(host);
  {
    // This scope closes the file so its contents are flushed before ip reads the batch.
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

VirtualLan::~VirtualLan() { TearDown(); }

// Clearing hosts_, switchMade_ and tmpRoot_ makes a second call do nothing; the hosts' home
// folders go with tmpRoot_.
void VirtualLan::TearDown() {
  for (const Host& h : hosts_) RunCommand("ip netns delete " + h.ns);
  hosts_.clear();
  if (switchMade_) RunCommand("ip netns delete " + switchNs_);
  switchMade_ = false;
  std::error_code ec;
  if (!tmpRoot_.empty()) std::filesystem::remove_all(tmpRoot_, ec);
  tmpRoot_.clear();
}

}  // namespace quorlux::test
