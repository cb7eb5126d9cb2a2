/*
 * Implements the LanTest helpers. Start writes a per-host name file, launches a PeerProcess in the
 * host's namespace, and reads id, name and address from its ready event. The wait helpers first
 * look at events the copy has already produced and only then wait for new ones. WaitRoster
 * considers only the newest roster, while WaitNotice and WaitMsgbox accept any earlier match.
 * UserIds and GroupOf read the users array of one roster event.
 */
#include "lobby_fixture.h"

#include "base/text_codec.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace quorlux::test {

Copy LanTest::Start(VirtualLan& lan, int host, const std::string& name,
                    std::vector<std::string> env) {
  // The display name comes from [LocalName] <host name> of the identity file.
  char hostName[65] = {};
  // The buffer is zeroed and gethostname may write at most 64 bytes, so the last byte stays zero
  // even if the name is cut.
  gethostname(hostName, sizeof hostName - 1);
  std::filesystem::create_directories(lan.Home(host) + "/Logininfo");
  // The name is written in GBK with CRLF line ends. The file is overwritten on each Start, so a
  // restart on the same host with another name replaces it.
  std::ofstream(lan.Home(host) + "/Logininfo/chat_rec.INI") << "[LocalName]\r\n"
                                                            << hostName << "=" << quorlux::Utf8ToGbk(name) << "\r\n";
  // A test may ask for its own time-out.
  bool ownTimeout = false;
  // rfind(prefix, 0) == 0 is a prefix test, so any value the test gives for this variable wins
  // over the default.
  for (const std::string& e : env) ownTimeout |= e.rfind("QUORLUX_PEER_TIMEOUT_MS=", 0) == 0;
  if (!ownTimeout) env.push_back("QUORLUX_PEER_TIMEOUT_MS=" + std::to_string(kTestPeerTimeoutMs));
  Copy c;
  c.proc = std::make_unique<PeerProcess>(lan.Namespace(host), lan.Home(host), env);
  auto ready = c.proc->WaitForEvent("ready");
  // Without a ready event the Copy keeps its process but default id, name and address; ADD_FAILURE
  // is non-fatal, so the caller goes on.
  if (!ready) {
    ADD_FAILURE() << "copy on host " << host << " not ready: " << c.proc->Stderr();
    return c;
  }
  c.id = (*ready)["id"].get<uint32_t>();
  c.name = (*ready)["name"].get<std::string>();
  c.ip = (*ready)["ip"].get<std::string>();
  // The name must survive the GBK file and come back unchanged in the ready event.
  EXPECT_EQ(c.name, name);
  return c;
}

std::set<uint32_t> LanTest::UserIds(const Json& roster) {
  std::set<uint32_t> ids;
  for (const Json& u : roster["users"]) ids.insert(u["id"].get<uint32_t>());
  return ids;
}

std::string LanTest::GroupOf(const Json& roster, uint32_t id) {
  for (const Json& u : roster["users"])
    if (u["id"].get<uint32_t>() == id) return u["group"];
  // An absent id gives an empty string, which never equals kLobby or a group name.
  return {};
}

std::optional<Json> LanTest::WaitRoster(Copy& c, const std::function<bool(const Json&)>& match,
                                        std::chrono::milliseconds timeout) {
  // The latest roster already seen may satisfy it.
  const auto& h = c.proc->History();
  // Only the newest roster is checked: if an older one matched but the latest does not, the helper
  // waits for a new roster.
  for (auto it = h.rbegin(); it != h.rend(); ++it) {
    if (it->value("event", "") == "roster") {
      if (match(*it)) return *it;
      break;
    }
  }
  return c.proc->WaitFor(
      [&](const Json& e) { return e.value("event", "") == "roster" && match(e); }, timeout);
}

std::optional<Json> LanTest::WaitUsers(Copy& c, const std::set<uint32_t>& ids,
                                       std::chrono::milliseconds timeout) {
  return WaitRoster(c, [&](const Json& r) { return UserIds(r) == ids; }, timeout);
}

std::optional<Json> LanTest::WaitNotice(Copy& c, const std::string& text,
                                        std::chrono::milliseconds timeout) {
  // The whole history is searched, so a matching notice from before the last command already
  // counts.
  for (const Json& e : c.proc->History())
    if (e.value("event", "") == "notice" && e.value("text", "") == text) return e;
  return c.proc->WaitFor(
      [&](const Json& e) { return e.value("event", "") == "notice" && e.value("text", "") == text; },
      timeout);
}

std::optional<Json> LanTest::WaitMsgbox(Copy& c, const std::string& text,
                                        std::chrono::milliseconds timeout) {
  for (const Json& e : c.proc->History())
    if (e.value("event", "") == "msgbox" && e.value("text", "") == text) return e;
  return c.proc->WaitFor(
      [&](const Json& e) { return e.value("event", "") == "msgbox" && e.value("text", "") == text; },
      timeout);
}

std::vector<std::string> LanTest::Notices(Copy& c, std::chrono::milliseconds settle) {
  // The predicate is never true, so WaitFor runs the full settle time and events arriving
  // meanwhile land in the history read below.
  if (settle.count() > 0) c.proc->WaitFor([](const Json&) { return false; }, settle);
  std::vector<std::string> out;
  for (const Json& e : c.proc->History())
    if (e.value("event", "") == "notice") out.push_back(e.value("text", ""));
  return out;
}

}  // namespace quorlux::test
