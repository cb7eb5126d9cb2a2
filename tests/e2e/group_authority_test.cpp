// Group records sent by users without the authority they need: a third copy
// in the lobby and a member who is not the leader. Nothing may change on any
// copy; the leader's own admissions still work, with voice, however the
// newcomer was admitted.

#include "forged_records.h"

#include "app/identity.h"

#include <algorithm>
#include <thread>

using namespace quorlux;
using namespace quorlux::test;

namespace {

class GroupAuthorityE2E : public ForgingE2E {
 protected:
  // Who is in which group, which groups exist and the local role, without
  // the names the fences change.
  static Json Membership(Copy& c) {
    c.proc->Send({{"cmd", "roster"}});
    auto r = c.proc->WaitFor([](const Json& e) { return e.value("event", "") == "roster"; });
    EXPECT_TRUE(r);
    if (!r) return {};
    Json users = Json::object();
    for (const Json& u : (*r)["users"])
      users[std::to_string(u["id"].get<uint32_t>())] = {u["group"], u["established"]};
    return {{"users", users}, {"groups", (*r)["groups"]}, {"role", (*r)["me"]["role"]}, {"leader", (*r)["me"]["leader"]}};
  }
  static int CountSince(const Copy& c, std::size_t from, const std::string& event) {
    int n = 0;
    const auto& h = c.proc->History();
    for (std::size_t i = from; i < h.size(); ++i) n += h[i].value("event", "") == event ? 1 : 0;
    return n;
  }
  static std::set<uint32_t> VoiceChannels(Copy& c) {
    c.proc->Send({{"cmd", "voice_stats"}});
    auto v = c.proc->WaitForEvent("voice_stats");
    std::set<uint32_t> out;
    if (v)
      for (const Json& id : (*v)["channels"]) out.insert(id.get<uint32_t>());
    return out;
  }
  static bool WaitVoice(Copy& c, const std::set<uint32_t>& ids) {
    auto until = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < until) {
      std::set<uint32_t> open = VoiceChannels(c);
      if (std::includes(open.begin(), open.end(), ids.begin(), ids.end())) return true;
      std::this_thread::sleep_for(200ms);
    }
    return false;
  }
};

}  // namespace

TEST_F(GroupAuthorityE2E, GroupRecordsWithoutTheLeadersAuthorityChangeNothingAnywhere) {
  VirtualLan lan(4);
  std::vector<Copy> c = StartAll(lan, {"alice", "bob", "dave", "carl"});
  Copy& alice = c[0];  // in the lobby
  Copy& bob = c[1];    // leads G
  Copy& dave = c[2];   // member of G
  Copy& carl = c[3];   // in the lobby, hostile
  FormGroup(bob, {&dave}, "G");
  ExpectEverywhere({&alice, &bob, &dave, &carl}, {bob.id, dave.id}, "G");
  ASSERT_TRUE(WaitVoice(bob, {dave.id}));
  std::vector<Copy*> victims = {&alice, &bob, &dave};
  std::vector<Json> before;
  std::vector<std::size_t> mark;
  for (Copy* v : victims) {
    before.push_back(Membership(*v));
    mark.push_back(v->proc->History().size());
  }

  auto admit = [](uint32_t leader, uint32_t member, const std::string& group) {
    auto r = GroupRec(MSG_GROUP_JOIN_ACCEPT, member, group, 1);
    r.h.argA = leader;
    return HexOf(r);
  };
  auto kick = [](uint32_t by, uint32_t member) {
    auto r = MakeRecord<MemberRecord>(MSG_GROUP_KICK, by);
    r.memberId = member;
    return HexOf(r);
  };
  auto announce = MakeRecord<AnnounceRecord>(MSG_ANNOUNCE, carl.id);
  announce.user = MakeUserRecord(carl.id, "carl", "02-00-00-00-00-09", carl.ip);
  SetField(announce.user.groupName, "G");
  struct Case {
    const char* what;
    Copy* from;
    std::string hex;
    int count;
  } cases[] = {
      {"159 a lobby user accepts an invitation nobody sent", &carl, HexOf(GroupRec(MSG_GROUP_INVITE_ACCEPT, carl.id, "G")), 1},
      {"182 a lobby user dissolves G", &carl, HexOf(GroupRec(MSG_GROUP_DISSOLVE, carl.id, "G")), 1},
      {"184 a lobby user admits himself", &carl, admit(carl.id, carl.id, "G"), 1},
      {"184 a lobby user admits alice", &carl, admit(carl.id, alice.id, "G"), 1},
      {"186 a lobby user kicks dave", &carl, kick(carl.id, dave.id), 1},
      {"181 a lobby user creates G again", &carl, HexOf(GroupRec(MSG_GROUP_CREATE, carl.id, "G")), 1},
      {"announcement naming G", &carl, HexOf(announce), 1},
      {"500 x 187 from a lobby user", &carl, HexOf(MakeRecord<HeaderOnlyRecord>(MSG_VOICE_ON, carl.id)), 500},
      {"158 a member invites alice", &dave, HexOf(GroupRec(MSG_GROUP_INVITE, dave.id, "G", 1)), 1},
      {"182 a member dissolves G", &dave, HexOf(GroupRec(MSG_GROUP_DISSOLVE, dave.id, "G")), 1},
      {"184 a member admits alice", &dave, admit(dave.id, alice.id, "G"), 1},
      {"186 a member kicks the leader", &dave, kick(dave.id, bob.id), 1},
      {"500 x 187 from a member", &dave, HexOf(MakeRecord<HeaderOnlyRecord>(MSG_VOICE_ON, dave.id)), 500},
  };
  for (const Case& k : cases)
    for (Copy* v : victims)
      if (v != k.from) Raw(*k.from, *v, k.hex, k.count);
  for (Copy* v : victims) {
    Fence(carl, *v, "carl-fence");
    if (v != &dave) Fence(dave, *v, "dave-fence");
  }

  for (std::size_t i = 0; i < victims.size(); ++i) {
    Copy& v = *victims[i];
    EXPECT_EQ(Membership(v), before[i]) << v.name;
    // Dave, a member, may show bob one voice notice at a time; nobody else
    // gets a pop-up or a message box.
    EXPECT_LE(CountSince(v, mark[i], "popup"), &v == &bob ? 1 : 0) << v.name;
    EXPECT_EQ(CountSince(v, mark[i], "msgbox"), 0) << v.name;
  }
  EXPECT_EQ(VoiceChannels(carl), std::set<uint32_t>{});

  // The leader's own admission of a join request works, voice included.
  alice.proc->Send({{"cmd", "join"}, {"group", "G"}});
  auto request = WaitPopup(bob, 4, 30s);
  ASSERT_TRUE(request);
  Answer(bob, *request, "agree");
  ExpectEverywhere({&alice, &bob, &dave, &carl}, {alice.id, bob.id, dave.id}, "G");
  EXPECT_TRUE(WaitMe(alice, 3, bob.id));
  EXPECT_TRUE(WaitVoice(alice, {bob.id, dave.id})) << "a member admitted on request talks with everyone";
  EXPECT_TRUE(WaitVoice(dave, {alice.id, bob.id}));
  EXPECT_EQ(VoiceChannels(carl), std::set<uint32_t>{});
}
