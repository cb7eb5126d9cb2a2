// File transfer on the virtual LAN against a plain TCP socket, in one run:
// for an unshaped veth link and for the sender's link shaped to 1 Gbit/s
// (tc tbf), one receiver and many receivers at once, the time from the
// start to the moment every receiver's file is complete (under its final
// name, after the content check), the ratio Quorlux / TCP, and the peak
// resident memory of the sending and the receiving copies. For reference,
// also TCP with both ends computing the file's SHA-256 on the way (what a
// checked transfer costs at the least) and Quorlux's ratio to that. Needs
// root:
//   sudo build/bench/net_file_transfer [MiB for one receiver=256] [receivers=30] [MiB each for many=64]
//        [unshaped|shaped: that link only] [sealed]
// With "sealed", one receiver on the 1 Gbit/s link follows, sent once on
// the clear wire and once in a private classroom (both copies restarted
// with one passphrase, docs/private-classroom.md), with the ratio of the
// two rates beside its goal (>= 0.95).

#include "base/content_hash.h"
#include "base/sha256.h"
#include "peer_process.h"
#include "virtual_lan.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace quorlux::test;
using Json = nlohmann::json;
using SteadyClock = std::chrono::steady_clock;

namespace {

constexpr uint16_t kTcpPort = 9400;

bool IsEvent(const Json& e, const char* name) { return e.value("event", "") == name; }

using Peers = std::vector<std::unique_ptr<PeerProcess>>;

// Brings every copy's events so far into its History(), which the waits
// below look at.
void PumpAll(Peers& peers) {
  for (auto& p : peers) p->Pump();
}

// Waits until `done` holds (true) or `limit` has passed (false), reading
// every copy's output meanwhile; `done` is asked about once a millisecond.
bool WaitPumping(Peers& peers, const std::function<bool()>& done, std::chrono::milliseconds limit) {
  auto end = SteadyClock::now() + limit;
  for (;;) {
    PumpAll(peers);
    if (done()) return true;
    if (SteadyClock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

double CpuSeconds(const rusage& ru) {
  return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
         static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

// Wall time of one run and the CPU time the sending and the receiving side
// used for it (every receiver together).
struct Timing {
  double seconds = -1;
  double senderCpu = 0, receiverCpu = 0;
};

long PeakKiB(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

void WriteRandomFile(const std::string& path, long mib) {
  std::ofstream out(path, std::ios::binary);
  std::vector<uint64_t> block((1 << 20) / 8);
  uint64_t x = 0x9E3779B97F4A7C15ull;
  for (long i = 0; i < mib; ++i) {
    for (auto& v : block) {
      x ^= x << 13, x ^= x >> 7, x ^= x << 17;
      v = x;
    }
    out.write(reinterpret_cast<const char*>(block.data()), 1 << 20);
  }
}

std::string DigestOf(const std::string& path) {
  quorlux::ContentHash h(quorlux::DigestKind::Sha256);
  std::error_code ec;
  auto size = std::filesystem::file_size(path, ec);
  if (ec || !quorlux::HashFilePrefix(path, size, h)) return "missing";
  return quorlux::HexOf(h.Peek());
}

// Runs `body` in a child process inside network namespace `ns`.
pid_t InNamespace(const std::string& ns, const std::function<int()>& body) {
  pid_t pid = fork();
  if (pid != 0) return pid;
  int fd = open(("/var/run/netns/" + ns).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0 || setns(fd, CLONE_NEWNET) != 0) _exit(90);
  _exit(body());
}

// The baseline: one plain TCP connection per receiver, the sender reading
// the file and writing it to each socket, each receiver writing to disk.
// `hash`: both ends also compute the SHA-256 of what passes.
Timing TcpSeconds(VirtualLan& lan, Peers& peers, int receivers, const std::string& path, long bytes,
                  bool hash = false) {
  Timing t;
  std::vector<pid_t> sinks;
  for (int r = 1; r <= receivers; ++r) {
    // As for Quorlux, the file of an earlier run goes outside the clock.
    std::string out = lan.Home(r) + "/tcp.bin";
    std::filesystem::remove(out);
    sinks.push_back(InNamespace(lan.Namespace(r), [out, hash] {
      int l = socket(AF_INET, SOCK_STREAM, 0);
      int one = 1;
      setsockopt(l, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
      sockaddr_in sa{};
      sa.sin_family = AF_INET;
      sa.sin_port = htons(kTcpPort);
      if (bind(l, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || listen(l, 1) != 0) return 1;
      int c = accept(l, nullptr, nullptr);
      int f = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      std::vector<char> buf(1 << 21);
      quorlux::Sha256 digest;
      for (ssize_t n; (n = read(c, buf.data(), buf.size())) > 0;) {
        if (hash) digest.Update(buf.data(), static_cast<std::size_t>(n));
        if (write(f, buf.data(), static_cast<std::size_t>(n)) != n) return 2;
      }
      close(f);
      return 0;
    }));
  }
  WaitPumping(peers, [] { return false; }, std::chrono::milliseconds(300));  // listeners up
  // What earlier runs wrote goes to the disk now, not during this run.
  sync();
  auto start = SteadyClock::now();
  std::vector<pid_t> sources;
  for (int r = 1; r <= receivers; ++r) {
    std::string ip = lan.Address(r);
    sources.push_back(InNamespace(lan.Namespace(0), [ip, path, bytes, hash] {
      int s = socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in sa{};
      sa.sin_family = AF_INET;
      sa.sin_port = htons(kTcpPort);
      inet_pton(AF_INET, ip.c_str(), &sa.sin_addr);
      if (connect(s, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) return 1;
      int f = open(path.c_str(), O_RDONLY);
      std::vector<char> buf(1 << 21);
      quorlux::Sha256 digest;
      for (long off = 0; off < bytes;) {
        ssize_t n = pread(f, buf.data(), buf.size(), off);
        if (n <= 0) return 2;
        if (hash) digest.Update(buf.data(), static_cast<std::size_t>(n));
        for (ssize_t w = 0; w < n;) {
          ssize_t k = write(s, buf.data() + w, static_cast<std::size_t>(n - w));
          if (k <= 0) return 3;
          w += k;
        }
        off += n;
      }
      close(s);
      return 0;
    }));
  }
  int failures = 0;
  std::size_t exited = 0;
  WaitPumping(
      peers,
      [&] {
        for (pid_t& p : sinks) {
          int status = 0;
          rusage ru{};
          if (p <= 0 || wait4(p, &status, WNOHANG, &ru) != p) continue;
          t.receiverCpu += CpuSeconds(ru);
          failures += !(WIFEXITED(status) && WEXITSTATUS(status) == 0);
          p = 0, ++exited;
        }
        return exited == sinks.size();
      },
      std::chrono::minutes(10));
  t.seconds = std::chrono::duration<double>(SteadyClock::now() - start).count();
  for (pid_t p : sources) {
    rusage ru{};
    wait4(p, nullptr, 0, &ru);
    t.senderCpu += CpuSeconds(ru);
  }
  if (failures) std::fprintf(stderr, "TCP baseline: %d receivers failed\n", failures);
  return t;
}

struct QuorluxRun : Timing {
  int identical = 0;
  long senderKiB = 0, receiverKiB = 0;
};

QuorluxRun QuorluxSeconds(VirtualLan& lan, Peers& peers,
                          const std::vector<uint32_t>& ids, int receivers, const std::string& path,
                          const std::string& digest) {
  QuorluxRun run;
  PeerProcess& sender = *peers[0];
  for (int r = 1; r <= receivers; ++r) {
    std::filesystem::remove(lan.Home(r) + "/got.bin");
    sender.Send({{"cmd", "tick"}, {"id", ids[r]}, {"on", true}});
  }
  // A file just written: the sender hashes it for this run, as for a file
  // never sent before (it reuses the digest of an unchanged file).
  utimensat(AT_FDCWD, path.c_str(), nullptr, 0);
  sync();
  std::vector<double> cpuBefore;
  for (int r = 0; r <= receivers; ++r) cpuBefore.push_back(ProcessCpuSeconds(peers[r]->pid()));
  auto start = SteadyClock::now();
  sender.Send({{"cmd", "send_file"}, {"path", path}});
  std::vector<bool> asked(receivers + 1, false);
  int unasked = receivers;
  WaitPumping(
      peers,
      [&] {
        for (int r = 1; r <= receivers; ++r) {
          if (asked[r]) continue;
          auto offer = peers[r]->WaitFor([](const Json& e) { return IsEvent(e, "popup") && e["kind"] == 3; },
                                         std::chrono::milliseconds(0));
          if (!offer) continue;
          peers[r]->Send({{"cmd", "answer"}, {"id", (*offer)["id"]}, {"button", "agree"},
                          {"path", lan.Home(r) + "/got.bin"}});
          asked[r] = true, --unasked;
        }
        return unasked == 0;
      },
      std::chrono::seconds(20));
  for (int r = 1; r <= receivers; ++r) {
    if (!asked[r]) {
      std::fprintf(stderr, "no offer reached receiver %d\n", r);
      // What the two sides last said, to tell a lost offer from a stuck copy.
      for (PeerProcess* p : {&sender, peers[r].get()}) {
        const auto& h = p->History();
        for (std::size_t i = h.size() > 10 ? h.size() - 10 : 0; i < h.size(); ++i)
          std::fprintf(stderr, "  %s: %s\n", p == &sender ? "sender" : "receiver", h[i].dump().c_str());
      }
      return run;
    }
  }
  // The final name appears only once the file is complete and checked.
  std::vector<bool> done(receivers + 1, false);
  std::vector<double> doneAt(receivers + 1, 0);
  const double askedAt = std::chrono::duration<double>(SteadyClock::now() - start).count();
  int left = receivers;
  WaitPumping(
      peers,
      [&] {
        for (int r = 1; r <= receivers; ++r)
          if (!done[r] && std::filesystem::exists(lan.Home(r) + "/got.bin")) {
            done[r] = true, --left;
            doneAt[r] = std::chrono::duration<double>(SteadyClock::now() - start).count();
          }
        return left == 0;
      },
      std::chrono::minutes(10));
  if (left > 0) return std::fprintf(stderr, "%d receivers did not complete\n", left), run;
  // When each receiver had its file, to tell one late receiver (a fallback,
  // a missed round) from a slow transmission.
  if (receivers > 1) {
    std::fprintf(stderr, "  %d receivers: every offer answered at %.2f s; done at", receivers, askedAt);
    for (int r = 1; r <= receivers; ++r) std::fprintf(stderr, " %.2f", doneAt[r]);
    std::fprintf(stderr, " s\n");
    int viaGroup = 0, fallbacks = 0;
    for (int r = 1; r <= receivers; ++r) {
      peers[r]->Send({{"cmd", "stats"}});
      if (auto st = peers[r]->WaitForEvent("stats", std::chrono::seconds(10))) {
        viaGroup += (*st).value("files_via_group", 0);
        fallbacks += (*st).value("group_fallbacks", 0);
      }
    }
    std::fprintf(stderr, "  so far: %d files by multicast, %d fell back to their own stream\n", viaGroup, fallbacks);
  }
  run.seconds = std::chrono::duration<double>(SteadyClock::now() - start).count();
  run.senderCpu = ProcessCpuSeconds(sender.pid()) - cpuBefore[0];
  for (int r = 1; r <= receivers; ++r) run.receiverCpu += ProcessCpuSeconds(peers[r]->pid()) - cpuBefore[r];
  for (int r = 1; r <= receivers; ++r) run.identical += DigestOf(lan.Home(r) + "/got.bin") == digest;
  run.senderKiB = PeakKiB(sender.pid());
  for (int r = 1; r <= receivers; ++r) run.receiverKiB = std::max(run.receiverKiB, PeakKiB(peers[r]->pid()));
  // Close the finished dialogs so that the next offer is not refused as busy,
  // once the dialogs' one-second ticks have shown the end.
  WaitPumping(peers, [] { return false; }, std::chrono::milliseconds(1200));
  for (int r = 0; r <= receivers; ++r) peers[r]->Send({{"cmd", "transfer_close"}, {"all", true}});
  for (int r = 1; r <= receivers; ++r) sender.Send({{"cmd", "tick"}, {"id", ids[r]}, {"on", false}});
  return run;
}

void Shape(VirtualLan& lan, bool on) {
  if (on)
    RunCommand("ip netns exec " + lan.Namespace(0) +
               " tc qdisc replace dev eth0 root tbf rate 1gbit burst 1mb latency 50ms");
  else
    RunCommand("ip netns exec " + lan.Namespace(0) + " tc qdisc del dev eth0 root 2>/dev/null");
}

}  // namespace

int main(int argc, char** argv) {
  if (std::string why = VirtualLan::Unavailable(); !why.empty()) {
    std::fprintf(stderr, "skipped: %s\n", why.c_str());
    return 0;
  }
  const long mibOne = argc > 1 ? std::atol(argv[1]) : 256;
  const int many = argc > 2 ? std::atoi(argv[2]) : 30;
  const long mibMany = argc > 3 ? std::atol(argv[3]) : 64;
  // "unshaped" or "shaped" measures that link only (for profiling one case).
  const std::string only = argc > 4 ? argv[4] : "";

  VirtualLan lan(many + 1);
  Peers peers;
  std::vector<uint32_t> ids;
  for (int i = 0; i <= many; ++i) peers.push_back(std::make_unique<PeerProcess>(lan.Namespace(i), lan.Home(i)));
  for (auto& p : peers) {
    auto ready = p->WaitForEvent("ready", std::chrono::seconds(30));
    if (!ready) return std::fprintf(stderr, "a copy did not start\n"), 1;
    ids.push_back((*ready)["id"]);
  }
  if (!peers[0]->WaitFor([&](const Json& e) { return IsEvent(e, "roster") && e["users"].size() == ids.size(); },
                         std::chrono::seconds(60)))
    return std::fprintf(stderr, "copies did not find each other\n"), 1;

  std::string one = lan.Home(0) + "/one.bin", more = lan.Home(0) + "/many.bin";
  WriteRandomFile(one, mibOne);
  WriteRandomFile(more, mibMany);
  const std::string oneDigest = DigestOf(one), manyDigest = DigestOf(more);

  // One run of each, not shown, first: the first pages a run writes into can
  // cost a virtual machine several times what reused ones do, and the
  // first row would pay for that.
  TcpSeconds(lan, peers, 1, one, mibOne << 20);
  if (QuorluxSeconds(lan, peers, ids, 1, one, oneDigest).seconds < 0) return 1;

  std::printf("%-19s %4s %10s %14s %6s %10s %15s %13s %13s %10s %6s\n", "link", "rcv", "TCP MiB/s",
              "Quorlux MiB/s", "ratio", "identical", "peak RSS KiB", "TCP CPU s", "Quorlux CPU s", "TCP+SHA", "ratio");
  std::printf("%-19s %4s %10s %14s %6s %10s %15s %13s %13s %10s %6s\n", "", "", "", "", "", "", "send / recv",
              "send / recv", "send / recv", "MiB/s", "to it");
  for (bool shaped : {false, true}) {
    if ((only == "unshaped" && shaped) || (only == "shaped" && !shaped)) continue;
    Shape(lan, shaped);
    for (int receivers : {1, many}) {
      const std::string& path = receivers == 1 ? one : more;
      long mib = receivers == 1 ? mibOne : mibMany;
      double total = static_cast<double>(mib) * receivers;
      Timing tcp = TcpSeconds(lan, peers, receivers, path, mib << 20);
      Timing tcpSha = TcpSeconds(lan, peers, receivers, path, mib << 20, true);
      QuorluxRun q = QuorluxSeconds(lan, peers, ids, receivers, path, receivers == 1 ? oneDigest : manyDigest);
      if (q.seconds < 0) return 1;
      std::printf("%-19s %4d %10.1f %14.1f %6.2f %7d/%-2d %7ld/%-7ld %6.2f/%-6.2f %6.2f/%-6.2f %10.1f %6.2f\n",
                  shaped ? "veth, tbf 1 Gbit/s" : "veth, unshaped", receivers, total / tcp.seconds,
                  total / q.seconds, tcp.seconds / q.seconds, q.identical, receivers, q.senderKiB, q.receiverKiB,
                  tcp.senderCpu, tcp.receiverCpu, q.senderCpu, q.receiverCpu, total / tcpSha.seconds,
                  tcpSha.seconds / q.seconds);
      std::fflush(stdout);
    }
  }
  if (argc > 5 && std::string(argv[5]) == "sealed") {
    Shape(lan, true);
    QuorluxRun clear = QuorluxSeconds(lan, peers, ids, 1, one, oneDigest);
    for (int i : {0, 1}) {
      peers[i]->Send({{"cmd", "quit"}});
      peers[i].reset();
      std::filesystem::create_directories(lan.Home(i) + "/Logininfo");
      std::ofstream(lan.Home(i) + "/Logininfo/quorlini.INI", std::ios::binary)
          << "[Classroom]\r\nPassphrase=bench classroom passphrase\r\n";
      peers[i] = std::make_unique<PeerProcess>(lan.Namespace(i), lan.Home(i));
      if (!peers[i]->WaitForEvent("ready", std::chrono::seconds(30)))
        return std::fprintf(stderr, "a sealed copy did not start\n"), 1;
    }
    auto listsOther = [&](const Json& e) {
      if (!IsEvent(e, "roster")) return false;
      for (const Json& u : e["users"])
        if (u["id"] == ids[1]) return true;
      return false;
    };
    if (!peers[0]->WaitFor(listsOther, std::chrono::seconds(60)))
      return std::fprintf(stderr, "the sealed copies did not find each other\n"), 1;
    QuorluxRun sealed = QuorluxSeconds(lan, peers, ids, 1, one, oneDigest);
    if (clear.seconds < 0 || sealed.seconds < 0) return 1;
    const double ratio = clear.seconds / sealed.seconds;
    std::printf("veth, tbf 1 Gbit/s, 1 receiver, %ld MiB: clear %.1f MiB/s, sealed %.1f MiB/s (identical %d), "
                "sealed/clear %.3f (goal >= 0.95: %s), CPU send/recv clear %.2f/%.2f s, sealed %.2f/%.2f s\n",
                mibOne, mibOne / clear.seconds, mibOne / sealed.seconds, sealed.identical, ratio,
                ratio >= 0.95 ? "met" : "MISSED", clear.senderCpu, clear.receiverCpu, sealed.senderCpu,
                sealed.receiverCpu);
  }
  Shape(lan, false);
  for (auto& p : peers) p->Send({{"cmd", "quit"}});
  return 0;
}
