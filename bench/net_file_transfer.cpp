// File transfer on the virtual LAN: one copy sends a file of S MiB to
// another; measured from the `send_file` command to the receiver's dialog
// reaching 100 % (the file complete on disk), and the peak resident memory
// of both copies afterwards. Needs root:
//   sudo build/bench/net_file_transfer [MiB=256]

#include "peer_process.h"
#include "virtual_lan.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

using namespace quorlux::test;
using Json = nlohmann::json;
using SteadyClock = std::chrono::steady_clock;

namespace {

bool IsEvent(const Json& e, const char* name) { return e.value("event", "") == name; }

// Peak resident set of a process in KiB, from /proc.
long PeakKiB(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (std::string why = VirtualLan::Unavailable(); !why.empty()) {
    std::fprintf(stderr, "skipped: %s\n", why.c_str());
    return 0;
  }
  const long mib = argc > 1 ? std::atol(argv[1]) : 256;
  VirtualLan lan(2);
  std::unique_ptr<PeerProcess> a = std::make_unique<PeerProcess>(lan.Namespace(0), lan.Home(0));
  std::unique_ptr<PeerProcess> b = std::make_unique<PeerProcess>(lan.Namespace(1), lan.Home(1));
  auto ra = a->WaitForEvent("ready");
  auto rb = b->WaitForEvent("ready");
  if (!ra || !rb) return std::fprintf(stderr, "copies did not start\n"), 1;
  uint32_t bId = (*rb)["id"];
  if (!a->WaitFor([](const Json& e) { return IsEvent(e, "roster") && e["users"].size() == 2; },
                  std::chrono::seconds(20)))
    return std::fprintf(stderr, "copies did not find each other\n"), 1;

  std::string path = lan.Home(0) + "/payload.bin";
  {
    std::ofstream out(path, std::ios::binary);
    std::string block(1 << 20, '\0');
    for (long i = 0; i < mib; ++i) {
      for (std::size_t k = 0; k < block.size(); ++k) block[k] = static_cast<char>((k * 131 + i) & 0xff);
      out << block;
    }
  }
  a->Send({{"cmd", "tick"}, {"id", bId}});
  auto start = SteadyClock::now();
  a->Send({{"cmd", "send_file"}, {"path", path}});
  auto offer = b->WaitFor([](const Json& e) { return IsEvent(e, "popup") && e["kind"] == 3; }, std::chrono::seconds(10));
  if (!offer) return std::fprintf(stderr, "no offer arrived\n"), 1;
  b->Send({{"cmd", "answer"}, {"id", (*offer)["id"]}, {"button", "agree"}, {"path", lan.Home(1) + "/got.bin"}});
  auto done = b->WaitFor([](const Json& e) { return IsEvent(e, "transfer") && e["percent"] == 100; },
                         std::chrono::seconds(600));
  if (!done) return std::fprintf(stderr, "the transfer did not complete\n"), 1;
  // The dialog ticks once a second; the file itself is complete earlier.
  double seconds = std::chrono::duration<double>(SteadyClock::now() - start).count();
  bool same = std::filesystem::file_size(lan.Home(1) + "/got.bin") == static_cast<uintmax_t>(mib) << 20;
  std::printf("%ld MiB in %.2f s (%.1f MiB/s, dialog tick granularity 1 s), size %s\n", mib, seconds,
              static_cast<double>(mib) / seconds, same ? "matches" : "DIFFERS");
  std::printf("peak resident memory: sender %ld KiB, receiver %ld KiB\n", PeakKiB(a->pid()), PeakKiB(b->pid()));
  a->Send({{"cmd", "quit"}});
  b->Send({{"cmd", "quit"}});
  return 0;
}
