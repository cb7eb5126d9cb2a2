#pragma once
// Shared pieces of the lobby and group end-to-end tests: copies with their
// own display names on a virtual LAN, and waits on their roster events.

#include "peer_process.h"
#include "virtual_lan.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace quorlux::test {

using Json = nlohmann::json;
using namespace std::chrono_literals;

// Connection time-out the copies run with in tests (QUORLUX_PEER_TIMEOUT_MS).
inline constexpr int kTestPeerTimeoutMs = 1500;

struct Copy {
  std::unique_ptr<PeerProcess> proc;
  uint32_t id = 0;
  std::string name;
  std::string ip;
};

class LanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::string why = VirtualLan::Unavailable(); !why.empty()) GTEST_SKIP() << why;
  }

  // Starts a copy on `host` named `name` (through its identity file) and
  // waits for its ready event.
  Copy Start(VirtualLan& lan, int host, const std::string& name,
             std::vector<std::string> env = {});

  // Waits until `c`'s roster lists exactly `ids` (in any order).
  static std::optional<Json> WaitUsers(Copy& c, const std::set<uint32_t>& ids,
                                       std::chrono::milliseconds timeout = 10s);
  // Waits for a roster event that satisfies `match`.
  static std::optional<Json> WaitRoster(Copy& c, const std::function<bool(const Json&)>& match,
                                        std::chrono::milliseconds timeout = 10s);
  static std::optional<Json> WaitNotice(Copy& c, const std::string& text,
                                        std::chrono::milliseconds timeout = 10s);
  static std::optional<Json> WaitMsgbox(Copy& c, const std::string& text,
                                        std::chrono::milliseconds timeout = 10s);
  // Every notice text the copy has shown so far (waits `settle` for more).
  static std::vector<std::string> Notices(Copy& c, std::chrono::milliseconds settle = 0ms);
  static std::set<uint32_t> UserIds(const Json& roster);
  // The group the roster event shows for user `id` ("" when not listed).
  static std::string GroupOf(const Json& roster, uint32_t id);
};

}  // namespace quorlux::test
