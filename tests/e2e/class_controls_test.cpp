// A teacher's controls between equal copies: a locked collaboration group,
// a broadcast group's pen, members' views following the leader's, his
// pointer, raised hands; and the same records forged by a member, which
// every copy ignores.

#include "forged_records.h"

#include <map>
#include <thread>

using namespace quorlux;
using namespace quorlux::test;

namespace {

// Drives several copies on a virtual LAN through JSON commands and reads their state back from the
// events they emit, to check a group leader's classroom controls and that the same controls are
// ignored when a member or a lobby user forges them. Board state is read per author through a
// digest round trip (Shapes), and every negative check is ordered behind a fence from the sending
// copy, so a record that would have acted has been handled before the count is taken. RunSteps
// plays a table of leader commands followed by one drawn line and compares each copy's shape count
// with what it held before. Forged class and drawing records are built as raw structs and sent
// hex-encoded over the forging copy's own connection.
class ClassControlsE2E : public ForgingE2E {
 protected:
  // Shapes in each author's slot on copy `c` (undone ones included).
  static std::map<uint32_t, int> Shapes(Copy& c) {
    c.proc->Send({{"cmd", "digest"}});
    auto e = c.proc->WaitForEvent("digest");
    // With no digest the map stays empty, and callers' operator[] lookups then read 0 shapes for
    // every author.
    EXPECT_TRUE(e) << c.name << " gave no digest";
    std::map<uint32_t, int> out;
    if (e)
      for (const Json& s : (*e)["slots"]) out[s["author"].get<uint32_t>()] = s["shapes"].get<int>();
    return out;
  }
  static bool WaitShapes(Copy& c, uint32_t author, int count) {
    // Polls one full digest round trip every 50 ms for up to 20 s. The match is exact, so a count
    // that overshoots keeps polling until the deadline.
    auto until = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < until) {
      if (Shapes(c)[author] == count) return true;
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }
  static std::optional<Json> WaitEvent(Copy& c, const std::string& name, const Json& members,
                                       std::chrono::milliseconds t = 10s) {
    return c.proc->WaitFor(
        [&](const Json& e) {
          // Every key in `members` must be present with an equal value; extra keys are ignored, so
          // an empty `members` matches any event of that name.
          if (e.value("event", "") != name) return false;
          for (auto& [k, v] : members.items())
            if (!e.contains(k) || e[k] != v) return false;
          return true;
        },
        t);
  }
  static int CountSince(Copy& c, std::size_t from, const std::string& event) {
    // Pumping first pulls in events already delivered, so the count covers everything up to the
    // caller's preceding fence.
    c.proc->Pump();
    int n = 0;
    const auto& h = c.proc->History();
    for (std::size_t i = from; i < h.size(); ++i) n += h[i].value("event", "") == event ? 1 : 0;
    return n;
  }
  // `from` has been handled by every copy of `others` up to here.
  void FenceAll(Copy& from, const std::vector<Copy*>& others) {
    // The counter keeps names unique across calls, e.g. "ann-1" then "ann-2". `others` may include
    // `from` itself, which is skipped.
    const std::string name = from.name + "-" + std::to_string(++fences_);
    for (Copy* o : others)
      if (o != &from) Fence(from, *o, name);
  }
  static void Line(Copy& c, int step) {
    c.proc->Send({{"cmd", "drag"}, {"tool", 1}, {"style", 1}, {"width", 3},
                  {"points", {{10 + 20 * step, 10}, {30 + 20 * step, 150}}}});
  }

  // One step of a drawing table: the leader's commands (each answered on
  // every member by `event`), then `drawer` draws a line; the copies in
  // `reached` get it, the others' boards do not change.
  struct DrawStep {
    const char* what;
    std::vector<Json> leaderCommands;
    const char* memberEvent;  // what every member shows for them
    Json eventMembers;
    int drawer;               // index into the copies
    std::set<int> reached;
  };
  void RunSteps(std::vector<Copy>& c, const std::vector<DrawStep>& steps) {
    std::vector<Copy*> all;
    for (Copy& x : c) all.push_back(&x);
    int n = 0;
    for (const DrawStep& s : steps) {
      SCOPED_TRACE(s.what);
      for (const Json& cmd : s.leaderCommands) c[0].proc->Send(cmd);
      // An empty memberEvent skips the wait. Only members from index 1 wait, because c[0] is the
      // leader who sent the commands.
      for (std::size_t i = 1; i < c.size() && *s.memberEvent; ++i)
        ASSERT_TRUE(WaitEvent(c[i], s.memberEvent, s.eventMembers)) << c[i].name;
      Copy& drawer = c[static_cast<std::size_t>(s.drawer)];
      std::vector<int> before;
      // Counts are pushed in the order of `c`, so before[i] belongs to c[i].
      for (Copy* x : all) before.push_back(Shapes(*x)[drawer.id]);
      Line(drawer, ++n);
      // After the fence, a copy that should not take the line has already had its chance, so the
      // unchanged count below is meaningful.
      FenceAll(drawer, all);
      for (std::size_t i = 0; i < c.size(); ++i) {
        // With reached {0,1,2} and before[i] = 3, every copy must reach 4; with reached {} every
        // want equals before and nothing is waited for.
        const int want = before[i] + (s.reached.count(static_cast<int>(i)) ? 1 : 0);
        if (want != before[i]) EXPECT_TRUE(WaitShapes(c[i], drawer.id, want)) << c[i].name << " never got the line";
        EXPECT_EQ(Shapes(c[i])[drawer.id], want) << c[i].name;
      }
    }
  }

  int fences_ = 0;
};

// Raw drawing records of a line, as a copy that ignores its own lock sends them.
std::vector<std::string> ForgedLine(uint32_t id) {
  auto begin = MakeRecord<DrawBeginRecord>(MSG_DRAW_BEGIN, id);
  // The body carries the sender id as well as the header MakeRecord fills, and both name the same
  // copy.
  begin.senderId = static_cast<int32_t>(id);
  begin.tool = 1;
  begin.subType = 1;
  begin.width = 3;
  begin.x = 200;
  begin.y = 20;
  auto move = MakeRecord<DrawPointRecord>(MSG_DRAW_MOVE, id);
  move.senderId = static_cast<int32_t>(id);
  move.x = 260;
  move.y = 90;
  // The end record reuses the move's point and sender, and only its type changes. The three
  // records are returned in begin, move, end order.
  auto end = move;
  end.h.type = MSG_DRAW_END;
  return {HexOf(begin), HexOf(move), HexOf(end)};
}

ClassRecord ClassRec(MsgCode code, uint32_t sender, uint32_t on, uint32_t member = 0, int32_t x = 0, int32_t y = 0) {
  auto r = MakeRecord<ClassRecord>(code, sender);
  r.senderId = sender;
  r.on = on;
  r.member = member;
  r.x = x;
  r.y = y;
  return r;
}

}  // namespace

TEST_F(ClassControlsE2E, ALockedMemberDrawsOnNoBoardAndAfterTheUnlockOnEveryBoard) {
  VirtualLan lan(3);
  std::vector<Copy> c = StartAll(lan, {"teacher", "ann", "ben"});
  FormGroup(c[0], {&c[1], &c[2]}, "课堂");
  ExpectEverywhere({&c[0], &c[1], &c[2]}, {c[0].id, c[1].id, c[2].id}, "课堂");
  // Ann (index 1) draws in the first and third steps and the teacher in the second; the lock event
  // carries "on" so each toggle is waited for separately.
  RunSteps(c, {
      {"locked: a member's line changes no board, his own included",
       {{{"cmd", "lock"}, {"on", true}}}, "locked", {{"on", true}}, 1, {}},
      {"locked: the leader still draws for everyone", {}, "", {}, 0, {0, 1, 2}},
      {"unlocked: his lines reach everyone alike",
       {{{"cmd", "lock"}, {"on", false}}}, "locked", {{"on", false}}, 1, {0, 1, 2}},
  });
}

TEST_F(ClassControlsE2E, ABroadcastMemberHandedThePenDrawsForEveryoneUntilItIsTakenBack) {
  VirtualLan lan(3);
  std::vector<Copy> c = StartAll(lan, {"teacher", "ann", "ben"});
  FormGroup(c[0], {&c[1], &c[2]}, "讲台", 2);
  ExpectEverywhere({&c[0], &c[1], &c[2]}, {c[0].id, c[1].id, c[2].id}, "讲台");
  // Handing the pen to id 0 takes it back; after that, ann's line again reaches only her own
  // board.
  RunSteps(c, {
      {"without the pen a member draws on his own board only", {}, "", {}, 1, {1}},
      {"the member handed the pen draws for everyone",
       {{{"cmd", "hand_pen"}, {"id", c[1].id}}}, "pen", {{"id", c[1].id}}, 1, {0, 1, 2}},
      {"nobody else's lines go anywhere", {}, "", {}, 2, {2}},
      {"taken back: his lines reach nobody", {{{"cmd", "hand_pen"}, {"id", 0}}}, "pen", {{"id", 0}}, 1, {1}},
  });
}

TEST_F(ClassControlsE2E, MembersFollowTheLeadersViewUntilTheyScrollAwayAndHandsReachTheLeaderOnly) {
  VirtualLan lan(3);
  std::vector<Copy> c = StartAll(lan, {"teacher", "ann", "ben"});
  Copy& teacher = c[0];
  Copy& ann = c[1];
  Copy& ben = c[2];
  FormGroup(teacher, {&ann, &ben}, "课堂");
  ExpectEverywhere({&teacher, &ann, &ben}, {teacher.id, ann.id, ben.id}, "课堂");

  teacher.proc->Send({{"cmd", "follow"}, {"on", true}});
  // Turning follow on first sends every member a view at (0,0), before any scroll.
  for (Copy* m : {&ann, &ben}) ASSERT_TRUE(WaitEvent(*m, "view", {{"x", 0}, {"y", 0}})) << m->name;
  teacher.proc->Send({{"cmd", "scroll"}, {"x", 120}, {"y", 340}});
  for (Copy* m : {&ann, &ben}) EXPECT_TRUE(WaitEvent(*m, "view", {{"x", 120}, {"y", 340}})) << m->name;

  // Ann scrolls away: she stops following until she presses "back".
  ann.proc->Send({{"cmd", "scroll"}, {"x", 0}, {"y", 0}});
  ASSERT_TRUE(WaitEvent(ann, "following", {{"on", false}}));
  // The mark is taken once ann has stopped following, so only views arriving after the teacher's
  // next scroll are counted.
  std::size_t annMark = ann.proc->History().size();
  teacher.proc->Send({{"cmd", "scroll"}, {"x", 400}, {"y", 60}});
  EXPECT_TRUE(WaitEvent(ben, "view", {{"x", 400}, {"y", 60}}));
  // Ben's view proves the scroll went out; the fence from the teacher makes sure ann has had it
  // too before her views are counted.
  FenceAll(teacher, {&ann});
  EXPECT_EQ(CountSince(ann, annMark, "view"), 0) << "ann scrolled away and must stay where she is";
  ann.proc->Send({{"cmd", "back"}});
  EXPECT_TRUE(WaitEvent(ann, "view", {{"x", 400}, {"y", 60}}));

  // The pointer reaches every member; a hand reaches the leader alone.
  teacher.proc->Send({{"cmd", "pointer"}, {"x", 50}, {"y", 70}});
  for (Copy* m : {&ann, &ben})
    EXPECT_TRUE(WaitEvent(*m, "pointer", {{"id", teacher.id}, {"x", 50}, {"y", 70}})) << m->name;
  // Ben's mark comes after the pointer, so only the hands that follow are counted.
  std::size_t benMark = ben.proc->History().size();
  ann.proc->Send({{"cmd", "hand"}, {"up", true}});
  EXPECT_TRUE(WaitEvent(teacher, "hand", {{"id", ann.id}, {"up", true}}));
  ann.proc->Send({{"cmd", "hand"}, {"up", false}});
  EXPECT_TRUE(WaitEvent(teacher, "hand", {{"id", ann.id}, {"up", false}}));
  // Fencing from ann orders her two hand records before ben's count.
  FenceAll(ann, {&ben});
  EXPECT_EQ(CountSince(ben, benMark, "hand"), 0) << "a hand goes to the leader only";
}

TEST_F(ClassControlsE2E, ControlsForgedByAMemberOrALockedMembersRawLinesChangeNothing) {
  VirtualLan lan(4);
  std::vector<Copy> c = StartAll(lan, {"teacher", "ann", "ben", "carl"});
  Copy& teacher = c[0];
  Copy& ann = c[1];    // member, hostile
  Copy& ben = c[2];    // member
  Copy& carl = c[3];   // in the lobby, hostile
  FormGroup(teacher, {&ann, &ben}, "课堂");
  // Carl stays in the lobby, yet he must see the group with its three members like everyone else.
  ExpectEverywhere({&teacher, &ann, &ben, &carl}, {teacher.id, ann.id, ben.id}, "课堂");

  std::vector<Copy*> victims = {&teacher, &ben};
  std::vector<std::size_t> mark;
  // Per-victim history marks, taken before any forged record, bound the event counts below.
  for (Copy* v : victims) mark.push_back(v->proc->History().size());
  struct Case {
    const char* what;
    Copy* from;
    std::string hex;
  } cases[] = {
      {"193 a member locks the group", &ann, HexOf(ClassRec(MSG_CLASS_LOCK, ann.id, 1))},
      {"194 a member hands himself the pen", &ann, HexOf(ClassRec(MSG_CLASS_PEN, ann.id, 0, ann.id))},
      {"195 a member turns follow on", &ann, HexOf(ClassRec(MSG_CLASS_FOLLOW, ann.id, 1, 0, 500, 500))},
      {"196 a member scrolls the others", &ann, HexOf(ClassRec(MSG_CLASS_SCROLL, ann.id, 0, 0, 500, 500))},
      {"197 a member shows a pointer", &ann, HexOf(ClassRec(MSG_CLASS_POINTER, ann.id, 1, 0, 5, 5))},
      {"197 a lobby user shows a pointer", &carl, HexOf(ClassRec(MSG_CLASS_POINTER, carl.id, 1, 0, 5, 5))},
      {"198 a lobby user raises his hand", &carl, HexOf(ClassRec(MSG_CLASS_HAND, carl.id, 1))},
      {"193 a lobby user locks the group", &carl, HexOf(ClassRec(MSG_CLASS_LOCK, carl.id, 1))},
  };
  // Each record goes out over the forging copy's own connection, once to each victim.
  for (const Case& k : cases)
    for (Copy* v : victims) Raw(*k.from, *v, k.hex);
  // Two fences, one per forger, since each victim handles each sender's records in its own order.
  FenceAll(ann, victims);
  FenceAll(carl, victims);
  for (std::size_t i = 0; i < victims.size(); ++i) {
    Copy& v = *victims[i];
    // Any one of these six events on a victim counts as acting on a forged record.
    for (const char* e : {"locked", "pen", "view", "pointer", "hand", "following"})
      EXPECT_EQ(CountSince(v, mark[i], e), 0) << v.name << " acted on a forged record: " << e;
  }
  // Ben is not locked: his line still reaches the teacher.
  const int benShapes = Shapes(teacher)[ben.id];
  Line(ben, 1);
  EXPECT_TRUE(WaitShapes(teacher, ben.id, benShapes + 1));

  // The real lock: ann's copy, ignoring it, sends a line's raw records.
  teacher.proc->Send({{"cmd", "lock"}, {"on", true}});
  for (Copy* m : {&ann, &ben}) ASSERT_TRUE(WaitEvent(*m, "locked", {{"on", true}})) << m->name;
  std::vector<int> before;
  for (Copy* v : victims) before.push_back(Shapes(*v)[ann.id]);
  // These raw records skip the check ann's own copy makes on her lock, so only the victims'
  // handling can keep the line off their boards.
  for (const std::string& hex : ForgedLine(ann.id))
    for (Copy* v : victims) Raw(ann, *v, hex);
  FenceAll(ann, victims);
  for (std::size_t i = 0; i < victims.size(); ++i)
    EXPECT_EQ(Shapes(*victims[i])[ann.id], before[i]) << victims[i]->name << " took a locked member's line";
}
