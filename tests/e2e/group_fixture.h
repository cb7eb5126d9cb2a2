/*
 * Helpers for the group tests, built on LanTest. StartAll launches one copy per name on
 * consecutive hosts and waits until each lists exactly the started ids. FormGroup drives the whole
 * create, tick, invite and accept sequence and checks the invitation pop-up each member gets. The
 * Wait helpers match the copy's own roster entry ("me") or pop-up events of one kind, and Answer
 * replies to a pop-up or message box by echoing its id.
 */
#pragma once
// Copies that form groups on a virtual LAN, shared by the group, whiteboard
// and chat end-to-end tests.

#include "lobby_fixture.h"

#include <string>
#include <vector>

namespace quorlux::test {

// The group name a user outside any group shows in the roster; FormGroup waits for each member to
// show it before ticking them.
inline const std::string kLobby = "QUORL大厅";

class GroupE2E : public LanTest {
 protected:
  // Waits until every copy in `copies` shows each of `ids` in `group`.
  void ExpectEverywhere(std::vector<Copy*> copies, const std::set<uint32_t>& ids,
                        const std::string& group) {
    for (Copy* c : copies) {
      // A user missing from the roster gets an empty group from GroupOf, so an absent id fails the
      // check just like a wrong group.
      auto r = WaitRoster(*c, [&](const Json& roster) {
        for (uint32_t id : ids)
          if (GroupOf(roster, id) != group) return false;
        return true;
      });
      EXPECT_TRUE(r) << c->name << " does not show everyone in " << group;
    }
  }
  static std::optional<Json> WaitMe(Copy& c, int role, uint32_t leader) {
    return WaitRoster(c, [&](const Json& r) {
      // The leader field is compared as uint32_t; after leaving or being kicked the tests expect
      // role 1 with leader 0.
      return r["me"]["role"] == role && r["me"]["leader"].get<uint32_t>() == leader;
    });
  }
  static std::optional<Json> WaitPopup(Copy& c, int kind, std::chrono::milliseconds t = 10s) {
    return c.proc->WaitFor(
        [&](const Json& e) { return e.value("event", "") == "popup" && e["kind"] == kind; }, t);
  }
  static void Answer(Copy& c, const Json& event, const std::string& button) {
    c.proc->Send({{"cmd", "answer"}, {"id", event["id"]}, {"button", button}});
  }
  // Starts copies and waits until all list each other.
  std::vector<Copy> StartAll(VirtualLan& lan, const std::vector<std::string>& names,
                             std::vector<std::vector<std::string>> env = {}) {
    std::vector<Copy> c;
    // Host index equals position in `names`; env[i] applies to the i-th copy, and copies past the
    // end of `env` get none.
    for (std::size_t i = 0; i < names.size(); ++i)
      c.push_back(Start(lan, static_cast<int>(i), names[i], i < env.size() ? env[i] : std::vector<std::string>{}));
    std::set<uint32_t> all;
    for (const Copy& x : c) all.insert(x.id);
    // WaitUsers needs set equality, so an extra listed user fails this just as a missing one does.
    for (Copy& x : c) EXPECT_TRUE(WaitUsers(x, all)) << x.name;
    return c;
  }
  // The leader creates `group` and invites `members`, who all accept.
  void FormGroup(Copy& leader, std::vector<Copy*> members, const std::string& group, int kind = 1) {
    leader.proc->Send({{"cmd", "create_group"}, {"name", group}, {"kind", kind}});
    // An ASSERT inside a void helper ends only FormGroup, not the calling test, which goes on with
    // its later checks.
    ASSERT_TRUE(WaitMe(leader, 2, leader.id));
    for (Copy* m : members) {
      // A member is ticked only once the leader lists it in the lobby, so the tick is not sent for
      // a user the leader does not yet show.
      ASSERT_TRUE(WaitRoster(leader, [&](const Json& r) { return GroupOf(r, m->id) == kLobby; }));
      leader.proc->Send({{"cmd", "tick"}, {"id", m->id}});
    }
    // One invite goes out to every ticked member at once.
    leader.proc->Send({{"cmd", "invite"}});
    for (Copy* m : members) {
      auto p = WaitPopup(*m, 1);
      ASSERT_TRUE(p) << m->name << " got no invitation";
      EXPECT_EQ((*p)["text"], " " + leader.name + " \n 邀请您加入组 " + group + " ,\n 是否接受邀请?");
      EXPECT_EQ((*p)["seconds"], 30);
      Answer(*m, *p, "agree");
      EXPECT_TRUE(WaitMe(*m, 3, leader.id)) << m->name;
    }
  }
};


}  // namespace quorlux::test
