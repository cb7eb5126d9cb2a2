// Groups on a virtual LAN: every copy applies the broadcast group records
// to its own roster and must end with the same picture.

#include "group_fixture.h"

#include <signal.h>

#include <cstdio>
#include <cstring>

using namespace quorlux::test;


TEST_F(GroupE2E, CreateInviteKickLeaveJoinDissolve) {
  VirtualLan lan(3);
  std::vector<Copy> c = StartAll(lan, {"alice", "bob", "carol"});
  Copy &a = c[0], &b = c[1], &cc = c[2];
  std::vector<Copy*> everyone = {&a, &b, &cc};

  FormGroup(a, {&b, &cc}, "G");
  ExpectEverywhere(everyone, {a.id, b.id, cc.id}, "G");
  EXPECT_TRUE(WaitNotice(a, "carol 加入了 G 组"));

  // Removal: a question for the leader, a notice for the removed member.
  a.proc->Send({{"cmd", "kick"}, {"id", b.id}});
  auto ask = WaitMsgbox(a, "确定要把 bob 从组中踢除吗?");
  ASSERT_TRUE(ask);
  EXPECT_EQ((*ask)["buttons"], Json::array({"yes", "no"}));
  Answer(a, *ask, "yes");
  EXPECT_TRUE(WaitNotice(b, "你被alice踢出了协同组"));
  EXPECT_TRUE(WaitMe(b, 1, 0));
  ExpectEverywhere(everyone, {b.id}, kLobby);
  EXPECT_TRUE(WaitNotice(cc, "bob 退出了 G 组"));

  // Leaving.
  cc.proc->Send({{"cmd", "leave"}});
  ask = WaitMsgbox(cc, "确定要退出协同组吗？");
  ASSERT_TRUE(ask);
  Answer(cc, *ask, "yes");
  ExpectEverywhere(everyone, {cc.id}, kLobby);
  EXPECT_TRUE(WaitNotice(a, "carol 退出了 G 组"));
  EXPECT_TRUE(WaitMe(cc, 1, 0));

  // Asking to join, and the leader's admission.
  b.proc->Send({{"cmd", "join"}, {"group", "G"}});
  auto request = WaitPopup(a, 4);
  ASSERT_TRUE(request);
  EXPECT_EQ((*request)["text"], "bob\n 申请加入您的Quorl组 \n 是否允许其加入？");
  EXPECT_EQ((*request)["seconds"], 20);
  EXPECT_EQ((*request)["param"].get<uint32_t>(), b.id);
  Answer(a, *request, "agree");
  char idText[16];
  std::snprintf(idText, sizeof idText, "%d", static_cast<int32_t>(b.id));
  EXPECT_TRUE(WaitMsgbox(a, idText));
  ExpectEverywhere(everyone, {a.id, b.id}, "G");
  EXPECT_TRUE(WaitMe(b, 3, a.id));
  EXPECT_TRUE(WaitNotice(cc, "bob 加入了 G 组"));

  // Dissolving returns everyone to the lobby everywhere, the node goes.
  a.proc->Send({{"cmd", "dissolve"}});
  ask = WaitMsgbox(a, "确定要解散所建的组吗？");
  ASSERT_TRUE(ask);
  Answer(a, *ask, "yes");
  ExpectEverywhere(everyone, {a.id, b.id, cc.id}, kLobby);
  for (Copy* x : everyone)
    EXPECT_TRUE(WaitRoster(*x, [](const Json& r) { return r["groups"] == Json::array({kLobby}); }));
  EXPECT_TRUE(WaitNotice(b, "alice 解散了 G 组"));
  EXPECT_TRUE(WaitMe(a, 1, 0));
  EXPECT_TRUE(WaitMe(b, 1, 0));
}

TEST_F(GroupE2E, InvitationLimitsOtherGroupsAndTimeOut) {
  VirtualLan lan(4);
  std::vector<Copy> c = StartAll(lan, {"alice", "bob", "carol", "dave"},
                                 {{}, {"QUORLUX_MANUAL_CLOCK=1"}, {}, {}});
  Copy &a = c[0], &b = c[1], &cc = c[2], &d = c[3];

  d.proc->Send({{"cmd", "create_group"}, {"name", "H"}, {"kind", 2}});
  ASSERT_TRUE(WaitMe(d, 2, d.id));
  a.proc->Send({{"cmd", "create_group"}, {"name", "G"}});
  ASSERT_TRUE(WaitMe(a, 2, a.id));
  for (Copy* x : {&a, &b, &cc, &d})
    ASSERT_TRUE(WaitRoster(*x, [&](const Json& r) {
      return GroupOf(r, d.id) == "H" && GroupOf(r, a.id) == "G";
    }));

  // A name already shown is refused by the dialog.
  b.proc->Send({{"cmd", "create_group"}, {"name", "H"}});
  EXPECT_TRUE(WaitMsgbox(b, "已有相同名字的协同组，请重新为组命名"));
  b.proc->Send({{"cmd", "create_group"}, {"name", "  "}});
  EXPECT_TRUE(WaitMsgbox(b, "组名不能为空!"));

  // Bob ticks carol so that a declined invitation has a selection to empty.
  b.proc->Send({{"cmd", "tick"}, {"id", cc.id}});
  ASSERT_TRUE(WaitRoster(b, [&](const Json& r) { return r["selection"].size() == 1; }));

  for (const Copy* x : {&b, &cc, &d}) a.proc->Send({{"cmd", "tick"}, {"id", x->id}});
  a.proc->Send({{"cmd", "invite"}});
  auto waiting = a.proc->WaitForEvent("notice_text");
  ASSERT_TRUE(waiting);
  EXPECT_EQ((*waiting)["text"], "等待bob,carol,dave,回复协同请求...");
  auto pb = WaitPopup(b, 1);
  auto pc = WaitPopup(cc, 1);
  ASSERT_TRUE(pb && pc);
  EXPECT_FALSE(WaitPopup(d, 1, 1s)) << "a user in another group is skipped";
  EXPECT_TRUE(WaitRoster(a, [](const Json& r) { return r["selection"].empty(); }));

  // Carol declines; bob leaves his pop-up alone until it times out.
  Answer(cc, *pc, "disagree");
  b.proc->Send({{"cmd", "advance"}, {"ms", 30999}});
  EXPECT_FALSE(b.proc->WaitFor([](const Json& e) { return e.value("event", "") == "popup_closed"; }, 300ms));
  b.proc->Send({{"cmd", "advance"}, {"ms", 1}});
  EXPECT_TRUE(b.proc->WaitForEvent("popup_closed"));
  EXPECT_TRUE(WaitRoster(b, [](const Json& r) {
    return r["selection"].empty() && r["me"]["leader"] == 0 && r["me"]["role"] == 1;
  }));
  for (Copy* x : {&a, &b, &cc})
    EXPECT_TRUE(WaitRoster(*x, [&](const Json& r) {
      return GroupOf(r, b.id) == kLobby && GroupOf(r, cc.id) == kLobby;
    }));

  // Eight more copies make eleven users to select (a copy speaks only for
  // its own user): the leader is told the limit and nothing goes out.
  std::vector<Copy> more;
  for (int i = 0; i < 8; ++i) more.push_back(Start(lan, lan.AddHost(), "more" + std::to_string(i)));
  ASSERT_TRUE(WaitRoster(a, [](const Json& r) { return r["users"].size() == 12; }, 20s));
  Json roster = *WaitRoster(a, [](const Json&) { return true; });
  for (const Json& u : roster["users"])
    if (u["id"] != a.id) a.proc->Send({{"cmd", "tick"}, {"id", u["id"]}});
  ASSERT_TRUE(WaitRoster(a, [](const Json& r) { return r["selection"].size() == 11; }));
  a.proc->Send({{"cmd", "stats"}});
  auto before = a.proc->WaitForEvent("stats");
  a.proc->Send({{"cmd", "invite"}});
  EXPECT_TRUE(WaitMsgbox(a, "选中用户过多，当前组中人数上限为 10 人"));
  a.proc->Send({{"cmd", "stats"}});
  auto after = a.proc->WaitForEvent("stats");
  ASSERT_TRUE(before && after);
  EXPECT_EQ((*before)["records_out"], (*after)["records_out"]);
}

TEST_F(GroupE2E, EveryMemberElectsTheSameSuccessor) {
  VirtualLan lan(4);
  // Bob's id has the top bit set: the greatest unsigned id, but negative as
  // a signed one, so he must never win.
  ASSERT_TRUE(lan.SetMac(1, "02:51:f0:00:00:09"));
  std::vector<Copy> c = StartAll(lan, {"alice", "bob", "carol", "dave"});
  Copy &a = c[0], &b = c[1], &cc = c[2], &d = c[3];
  ASSERT_EQ(b.id, 0xF0000009u);
  FormGroup(a, {&b, &cc, &d}, "G");
  ExpectEverywhere({&a, &b, &cc, &d}, {a.id, b.id, cc.id, d.id}, "G");

  // The leader vanishes: after the time-out every member picks the same one.
  Copy& first = cc.id > d.id ? cc : d;
  Copy& second = cc.id > d.id ? d : cc;
  a.proc->Kill(SIGKILL);
  for (Copy* x : {&b, &cc, &d}) EXPECT_TRUE(WaitMe(*x, x == &first ? 2 : 3, first.id)) << x->name;
  EXPECT_TRUE(WaitMsgbox(first, "原组长alice退出了程序，你已成为本组组长!"));
  for (Copy* x : {&b, &second})
    EXPECT_FALSE(x->proc->WaitFor([](const Json& e) { return e.value("event", "") == "msgbox"; }, 0ms));

  // The successor quits properly: the next election, with the same result on
  // both remaining copies.
  first.proc->Send({{"cmd", "quit"}});
  EXPECT_EQ(first.proc->WaitExit(), 0);
  EXPECT_TRUE(WaitMe(second, 2, second.id));
  EXPECT_TRUE(WaitMe(b, 3, second.id));
  EXPECT_TRUE(WaitMsgbox(second, "原组长" + first.name + "退出了程序，你已成为本组组长!"));
  ExpectEverywhere({&b, &second}, {b.id, second.id}, "G");
}
