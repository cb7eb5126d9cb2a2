// The whiteboard on a virtual LAN: every member of a group replays the
// others' strokes in their slots and ends with the same picture.

#include "group_fixture.h"

#include "drawing/image_codec.h"

#include <png.h>

#include <filesystem>
#include <fstream>

#include <csignal>
#include <iostream>
#include <random>
#include <thread>

using namespace quorlux;
using namespace quorlux::test;

namespace {

// Fixture for the whiteboard tests; its helpers drive headless peers through JSON commands and
// compare their snapshots and document digests. Each wait helper polls with short sleeps rather
// than trusting one reply, because records from other members arrive at their own pace.
class WhiteboardE2E : public GroupE2E {
 protected:
  // Every drawing tool, as the headless peer's commands drive it.
  static void DrawEverything(Copy& c, int dx) {
    // Builds one drag command from the given settings plus the points shifted right by dx. Most
    // calls pass only the settings that change, so they rely on the peer keeping the tool, width
    // and colour set by earlier commands.
    auto drag = [&](Json options, std::vector<std::pair<int, int>> pts) {
      Json points = Json::array();
      for (auto [x, y] : pts) points.push_back({x + dx, y});
      options["cmd"] = "drag";
      options["points"] = points;
      c.proc->Send(options);
    };
    std::vector<std::pair<int, int>> stroke = {{5, 0}, {20, 4}, {35, 10}, {50, 3}, {60, 12}, {70, 2}};
    // Copies the stroke and shifts it down by y, so each style gets its own row: at(30) turns {5,
    // 0} into {5, 30}.
    auto at = [&](int y) {
      auto s = stroke;
      for (auto& p : s) p.second += y;
      return s;
    };
    drag({{"tool", 1}, {"style", 0}, {"width", 5}, {"colour", 0x00A03020}}, at(10));    // freehand
    drag({{"style", 1}, {"width", 3}}, at(30));                                          // line
    drag({{"style", 2}}, at(50));                                                        // spray
    drag({{"style", 3}, {"width", 4}}, at(70));                                          // arrow
    drag({{"style", 14}}, at(95));                                                       // patterned
    drag({{"style", 15}}, at(120));
    drag({{"style", 17}}, at(145));
    drag({{"tool", 4}, {"shape", 0}, {"width", 2}}, {{80, 10}, {110, 40}});            // rectangle
    drag({{"shape", 1}}, {{80, 50}, {100, 60}, {110, 80}});                             // circle
    drag({{"shape", 2}}, {{80, 90}, {120, 110}});                                       // ellipse
    drag({{"shape", 3}}, {{80, 130}, {110, 140}});                                      // polygon chain
    // These two drags send points only, so the shape settings from the previous drag still apply.
    drag({}, {{0, 0}, {100, 170}});
    drag({}, {{0, 0}, {80, 130}});
    // Sent without dx, so every member right-clicks the same canvas point.
    c.proc->Send({{"cmd", "right"}, {"x", 5}, {"y", 5}});
    drag({{"tool", 5}, {"fill", 0x0000C000}}, {{95, 25}});                              // fill
    drag({{"tool", 6}, {"eraser", 0}}, {{10, 40}, {30, 60}, {40, 62}});                  // eraser
    drag({{"tool", 2}, {"stamp", 1}}, {{20, 185}});                                     // stamp
    // One non-ASCII and one ASCII line, so both kinds of text go through the record path.
    c.proc->Send({{"cmd", "text"}, {"x", 60 + dx}, {"y", 200}, {"lines", {"你好", "class"}}});
    // Ends on tool 0, so the next caller's first drag must name its tool.
    c.proc->Send({{"cmd", "set"}, {"tool", 0}});
  }

  // Asks every copy for a snapshot until all agree on the number of shapes
  // stored and shown, twice in a row (all records have arrived); returns the
  // decoded pictures.
  std::vector<RasterSurface> SettledSnapshots(std::vector<Copy*> copies, const std::string& dir) {
    // Filled anew on each attempt, so only a settled round's pictures are returned.
    std::vector<RasterSurface> pictures;
    std::set<std::pair<int, int>> previous;
    for (int attempt = 0; attempt < 50; ++attempt) {
      pictures.clear();
      // Pairs of stored serial and visible-shape total, one per copy. The set collapses equal
      // pairs, so size 1 means every copy agrees.
      std::set<std::pair<int, int>> serials;
      for (std::size_t i = 0; i < copies.size(); ++i) {
        std::string path = dir + "/snap" + std::to_string(i) + ".png";
        copies[i]->proc->Send({{"cmd", "snapshot"}, {"path", path}});
        auto e = copies[i]->proc->WaitForEvent("snapshot");
        // A copy that does not answer ends the wait at once. An empty result tells the caller it
        // failed, just as running out of attempts does.
        if (!e) return {};
        int visible = 0;
        for (const Json& v : (*e)["visible"]) visible += v.get<int>();
        serials.insert({(*e)["serial"].get<int>(), visible});
        pictures.push_back(std::move(LoadImageFile(path).image));
      }
      // Agreement must also match the previous round, so a record still in flight cannot pass as
      // settled. At most 50 rounds of 100 ms sleeps, about five seconds plus reply time.
      if (serials.size() == 1 && serials == previous) return pictures;
      previous = serials;
      std::this_thread::sleep_for(100ms);
    }
    return {};
  }

  // Polls every copy's document digest until all agree; the time that took,
  // or none after `timeout`.
  static std::optional<std::chrono::milliseconds> WaitSameDigest(std::vector<Copy*> copies,
                                                                  std::chrono::milliseconds timeout) {
    auto start = std::chrono::steady_clock::now();
    for (;;) {
      std::set<std::string> digests;
      for (Copy* c : copies) {
        c->proc->Send({{"cmd", "digest"}});
        auto e = c->proc->WaitForEvent("digest");
        if (!e) return std::nullopt;
        digests.insert((*e)["digest"].get<std::string>());
      }
      // The timeout is checked only after a full round. A round that ends in agreement past the
      // deadline still counts as a success.
      auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
      if (digests.size() == 1) return took;
      if (took > timeout) return std::nullopt;
      std::this_thread::sleep_for(20ms);
    }
  }

  // One snapshot of each copy, decoded.
  static std::vector<RasterSurface> Snapshots(std::vector<Copy*> copies, const std::string& dir) {
    std::vector<RasterSurface> pictures;
    for (std::size_t i = 0; i < copies.size(); ++i) {
      std::string path = dir + "/now" + std::to_string(i) + ".png";
      copies[i]->proc->Send({{"cmd", "snapshot"}, {"path", path}});
      if (!copies[i]->proc->WaitForEvent("snapshot")) return {};
      pictures.push_back(std::move(LoadImageFile(path).image));
    }
    return pictures;
  }

  void ExpectSamePictures(std::vector<Copy*> copies, const std::string& dir) {
    auto pictures = Snapshots(copies, dir);
    ASSERT_EQ(pictures.size(), copies.size());
    // Compares every copy with the first, so one mismatch names only the copy that differs.
    for (std::size_t i = 1; i < pictures.size(); ++i)
      EXPECT_EQ(Diff(pictures[0], pictures[i]), 0) << copies[i]->name;
  }

  // `leader` invites `member`, who accepts; returns when he is in.
  void InviteLate(Copy& leader, Copy& member) {
    // The member must be seen in the lobby first, or the tick and invite could name someone the
    // leader cannot invite yet.
    ASSERT_TRUE(WaitRoster(leader, [&](const Json& r) { return GroupOf(r, member.id) == kLobby; }));
    leader.proc->Send({{"cmd", "tick"}, {"id", member.id}});
    leader.proc->Send({{"cmd", "invite"}});
    // The invite is answered through the member's popup; the call returns only once the member
    // reports being in the leader's group.
    auto p = WaitPopup(member, 1);
    ASSERT_TRUE(p) << member.name << " got no invitation";
    Answer(member, *p, "agree");
    ASSERT_TRUE(WaitMe(member, 3, leader.id)) << member.name;
  }

  // Three members in "画板" have drawn about 300 shapes with every tool,
  // undone, cleared and undone the clear.
  void ThreeMembersDrew300(std::vector<Copy>& c, VirtualLan& lan) {
    FormGroup(c[0], {&c[1], &c[2]}, "画板");
    ExpectEverywhere({&c[0], &c[1], &c[2]}, {c[0].id, c[1].id, c[2].id}, "画板");
    // 27 calls over nine rounds. dx reaches 300 + 56 = 356, and the widest drawing adds 120, so x
    // stays below 476 on a 480-pixel canvas.
    for (int round = 0; round < 9; ++round)
      for (int i = 0; i < 3; ++i) DrawEverything(c[i], i * 150 + round * 7);
    // Undo, clear and redo from different members are sent without waiting, so they interleave
    // with records still travelling.
    c[1].proc->Send({{"cmd", "undo"}});
    c[2].proc->Send({{"cmd", "clear"}});
    c[2].proc->Send({{"cmd", "undo"}});
    c[0].proc->Send({{"cmd", "undo"}});
    c[0].proc->Send({{"cmd", "undo"}});
    c[0].proc->Send({{"cmd", "redo"}});
    ASSERT_TRUE(WaitSameDigest({&c[0], &c[1], &c[2]}, 20s));
    c[0].proc->Send({{"cmd", "digest"}});
    auto d = c[0].proc->WaitForEvent("digest");
    ASSERT_TRUE(d);
    std::size_t shapes = 0;
    // Shapes are summed over every slot of the first copy; the digest wait before this makes that
    // copy stand for all.
    for (const Json& s : (*d)["slots"]) shapes += s["shapes"].get<std::size_t>();
    EXPECT_GE(shapes, 300u);
    (void)lan;
  }

  // Counts differing pixels and reports their bounding box as a test failure. A size mismatch
  // returns -1, which also fails a comparison with 0.
  static int64_t Diff(const RasterSurface& a, const RasterSurface& b) {
    if (a.Width() != b.Width() || a.Height() != b.Height()) return -1;
    int64_t n = 0;
    // Starts inverted (left = width, right = 0), so the first differing pixel replaces every edge
    // through min and max.
    Rect box{a.Width(), a.Height(), 0, 0};
    for (int y = 0; y < a.Height(); ++y)
      for (int x = 0; x < a.Width(); ++x)
        if (a.Row(y)[x] != b.Row(y)[x]) {
          ++n;
          box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x + 1), std::max(box.bottom, y + 1)};
        }
    if (n) ADD_FAILURE() << "pixels differ within " << box.left << "," << box.top << " - " << box.right << "," << box.bottom;
    return n;
  }
};

}  // namespace

TEST_F(WhiteboardE2E, ThreeMembersDrawWithEveryToolAndSeeTheSamePicture) {
  VirtualLan lan(3);
  std::vector<std::string> env = {"QUORLUX_CANVAS_WIDTH=480", "QUORLUX_CANVAS_HEIGHT=260"};
  std::vector<Copy> c = StartAll(lan, {"alice", "bob", "carol"}, {env, env, env});
  FormGroup(c[0], {&c[1], &c[2]}, "画板");
  ExpectEverywhere({&c[0], &c[1], &c[2]}, {c[0].id, c[1].id, c[2].id}, "画板");
  // Members 0, 1 and 2 draw at dx 0, 150 and 300, each in a band of its own.
  for (int i = 0; i < 3; ++i) {
    DrawEverything(c[i], i * 150);
    // One after another, as people would: let the strokes arrive first.
    ASSERT_FALSE(SettledSnapshots({&c[0], &c[1], &c[2]}, lan.Home(0)).empty());
  }
  // Undo, undo and redo, then clear and undo of the clear, sent back to back so the members' edits
  // cross on the LAN.
  c[1].proc->Send({{"cmd", "undo"}});
  c[2].proc->Send({{"cmd", "undo"}});
  c[2].proc->Send({{"cmd", "redo"}});
  c[0].proc->Send({{"cmd", "clear"}});
  c[0].proc->Send({{"cmd", "undo"}});
  auto pictures = SettledSnapshots({&c[0], &c[1], &c[2]}, lan.Home(0));
  ASSERT_EQ(pictures.size(), 3u);
  EXPECT_GT(pictures[0].Width(), 0);
  EXPECT_EQ(Diff(pictures[0], pictures[1]), 0);
  EXPECT_EQ(Diff(pictures[0], pictures[2]), 0);
  int64_t ink = 0;
  // Counts every pixel that is not opaque white. More than 5000 shows the drawings survived the
  // clear and its undo.
  for (int y = 0; y < pictures[0].Height(); ++y)
    for (int x = 0; x < pictures[0].Width(); ++x) ink += pictures[0].Row(y)[x] != 0xFFFFFFFFu;
  EXPECT_GT(ink, 5000) << "the picture holds the three members' drawings";
}

TEST_F(WhiteboardE2E, InABroadcastGroupOnlyTheLeaderReachesOthers) {
  VirtualLan lan(2);
  std::vector<Copy> c = StartAll(lan, {"teacher", "student"});
  // The extra argument 2 forms the group in the mode this test checks.
  FormGroup(c[0], {&c[1]}, "广播", 2);
  ExpectEverywhere({&c[0], &c[1]}, {c[0].id, c[1].id}, "广播");
  // The same line goes to both copies; the student's is sent first.
  Json line = {{"cmd", "drag"}, {"tool", 1}, {"style", 1}, {"points", {{10, 10}, {100, 100}}}};
  c[1].proc->Send(line);
  c[0].proc->Send(line);
  auto shapes = [&](Copy& x) {
    // Polls up to 30 times until at least one record is stored, then returns the snapshot event,
    // or an empty Json when none came.
    for (int attempt = 0; attempt < 30; ++attempt) {
      x.proc->Send({{"cmd", "snapshot"}, {"path", lan.Home(0) + "/b.png"}});
      auto e = x.proc->WaitForEvent("snapshot");
      if (e && (*e)["serial"].get<int>() >= 1) return *e;
      std::this_thread::sleep_for(100ms);
    }
    return Json{};
  };
  Json student = shapes(c[1]);
  // The student has his own line and the teacher's.
  for (int attempt = 0; attempt < 30 && student["serial"] != 2; ++attempt) {
    std::this_thread::sleep_for(100ms);
    student = shapes(c[1]);
  }
  EXPECT_EQ(student["serial"], 2);
  // Gives a line from the student time to reach the teacher. The teacher's serial must then still
  // be 1, his own line only.
  std::this_thread::sleep_for(300ms);
  Json teacher = shapes(c[0]);
  EXPECT_EQ(teacher["serial"], 1) << "the student's line never reached the teacher";
}

TEST_F(WhiteboardE2E, ALateInviteeSeesTheBoardTheOthersDrew) {
  VirtualLan lan(4);
  std::vector<std::string> env = {"QUORLUX_CANVAS_WIDTH=480", "QUORLUX_CANVAS_HEIGHT=260"};
  std::vector<Copy> c = StartAll(lan, {"alice", "bob", "carol", "dave"}, {env, env, env, env});
  // c[3] is left out of the group while the others draw, so it must receive the whole board when
  // it joins.
  ThreeMembersDrew300(c, lan);
  InviteLate(c[0], c[3]);
  // How fast is the board-sync benchmark's question; here a busy machine
  // gets a generous deadline.
  auto took = WaitSameDigest({&c[0], &c[1], &c[2], &c[3]}, 20s);
  ASSERT_TRUE(took) << "the invitee does not hold the group's board after 20 s";
  std::cout << "late invitee matched " << took->count() << " ms after entering\n";
  ExpectSamePictures({&c[0], &c[1], &c[2], &c[3]}, lan.Home(3));
  // He draws on, and everybody still agrees.
  DrawEverything(c[3], 40);
  ASSERT_TRUE(WaitSameDigest({&c[0], &c[1], &c[2], &c[3]}, 20s));
  ExpectSamePictures({&c[0], &c[1], &c[2], &c[3]}, lan.Home(3));
}

TEST_F(WhiteboardE2E, AMemberKilledAndInvitedAgainGetsTheBoardBack) {
  VirtualLan lan(3);
  std::vector<std::string> env = {"QUORLUX_CANVAS_WIDTH=480", "QUORLUX_CANVAS_HEIGHT=260"};
  std::vector<Copy> c = StartAll(lan, {"alice", "bob", "carol"}, {env, env, env});
  ThreeMembersDrew300(c, lan);
  // SIGKILL gives the peer no chance to leave the group cleanly, so the remaining members must
  // notice on their own.
  c[2].proc->Kill(SIGKILL);
  c[2].proc->WaitExit(2s);
  // Both survivors must drop c[2] from the group before the restart, or the invite could find him
  // still listed as a member.
  for (int i = 0; i < 2; ++i)
    ASSERT_TRUE(WaitRoster(c[i], [&](const Json& r) { return GroupOf(r, c[2].id).empty(); })) << c[i].name;
  // Restarted on the same host index and name. The wait below uses the new process's id, so the
  // others must list it before the invite.
  c[2] = Start(lan, 2, "carol", env);
  ASSERT_TRUE(WaitUsers(c[2], {c[0].id, c[1].id, c[2].id}));
  InviteLate(c[0], c[2]);
  auto took = WaitSameDigest({&c[0], &c[1], &c[2]}, 20s);
  ASSERT_TRUE(took) << "the restarted member does not hold the group's board";
  ExpectSamePictures({&c[0], &c[1], &c[2]}, lan.Home(2));
  // His old strokes are his: his undo removes the last of them everywhere.
  c[2].proc->Send({{"cmd", "undo"}});
  ASSERT_TRUE(WaitSameDigest({&c[0], &c[1], &c[2]}, 20s));
  ExpectSamePictures({&c[0], &c[1], &c[2]}, lan.Home(2));
}

TEST_F(WhiteboardE2E, AMemberThatLostRecordsForThreeSecondsCatchesUp) {
  VirtualLan lan(3);
  std::vector<std::string> env = {"QUORLUX_CANVAS_WIDTH=480", "QUORLUX_CANVAS_HEIGHT=260"};
  std::vector<Copy> c = StartAll(lan, {"alice", "bob", "carol"}, {env, env, env});
  FormGroup(c[0], {&c[1], &c[2]}, "画板");
  ExpectEverywhere({&c[0], &c[1], &c[2]}, {c[0].id, c[1].id, c[2].id}, "画板");
  DrawEverything(c[0], 0);
  ASSERT_TRUE(WaitSameDigest({&c[0], &c[1], &c[2]}, 20s));
  // c[2] drops drawing records for 3000 ms while the others keep working.
  c[2].proc->Send({{"cmd", "drop_drawing"}, {"ms", 3000}});
  auto start = std::chrono::steady_clock::now();
  // Four rounds of 700 ms make 2.8 s of drawing and undoing, all inside the loss window.
  for (int i = 0; i < 4; ++i) {
    DrawEverything(c[0], 150 + i * 20);
    DrawEverything(c[1], 300 + i * 20);
    c[1].proc->Send({{"cmd", "undo"}});
    std::this_thread::sleep_for(700ms);
  }
  // Waits out the window, so took counts from the end of the loss rather than from its start.
  std::this_thread::sleep_until(start + 3s);
  auto took = WaitSameDigest({&c[0], &c[1], &c[2]}, 20s);
  ASSERT_TRUE(took) << "the copy that lost records is still different 5 s later";
  std::cout << "caught up " << took->count() << " ms after the loss ended\n";
  ExpectSamePictures({&c[0], &c[1], &c[2]}, lan.Home(2));
  // It did lose records: slots were sent to it whole.
  c[2].proc->Send({{"cmd", "digest"}});
  auto d = c[2].proc->WaitForEvent("digest");
  ASSERT_TRUE(d);
  // A count above zero shows the copy was repaired by whole slots, not by records that reached it
  // late.
  EXPECT_GT((*d)["slots_applied"].get<int>(), 0);
}

TEST_F(WhiteboardE2E, ThreeMembersFillingAndStrokingOneAreaAtOnceEndAlike) {
  VirtualLan lan(3);
  std::vector<std::string> env = {"QUORLUX_CANVAS_WIDTH=320", "QUORLUX_CANVAS_HEIGHT=240"};
  std::vector<Copy> c = StartAll(lan, {"alice", "bob", "carol"}, {env, env, env});
  FormGroup(c[0], {&c[1], &c[2]}, "画板");
  ExpectEverywhere({&c[0], &c[1], &c[2]}, {c[0].id, c[1].id, c[2].id}, "画板");
  // A fixed seed makes every run send the same actions.
  std::mt19937 rng(19);
  // Returns a value from lo to hi - 1 and needs hi > lo: at(4, 16) gives widths 4 to 15.
  auto at = [&](int lo, int hi) { return lo + static_cast<int>(rng() % static_cast<unsigned>(hi - lo)); };
  for (int repeat = 0; repeat < 5; ++repeat) {
    // 200 actions, dealt round the three members and sent without waiting:
    // fills and wide strokes over one 120 x 120 area.
    for (int k = 0; k < 200; ++k) {
      // k % 3 deals the actions round-robin. Even k fills; odd k strokes, freehand when k % 4 == 1
      // and a line when k % 4 == 3.
      Copy& x = c[k % 3];
      if (k % 2 == 0) {
        // Fill points fall in 20..139 and stroke points in 10..149, so fills land inside strokes
        // and strokes cross fills.
        x.proc->Send({{"cmd", "drag"}, {"tool", 5}, {"fill", rng() & 0xFFFFFF}, {"points", {{at(20, 140), at(20, 140)}}}});
      } else {
        x.proc->Send({{"cmd", "drag"}, {"tool", 1}, {"style", k % 4 == 1 ? 0 : 1}, {"width", at(4, 16)},
                      {"colour", rng() & 0xFFFFFF},
                      {"points", {{at(10, 150), at(10, 150)}, {at(10, 150), at(10, 150)}, {at(10, 150), at(10, 150)}}}});
      }
    }
    // Every repeat must settle before the next, and each later repeat draws over the earlier
    // result.
    ASSERT_TRUE(WaitSameDigest({&c[0], &c[1], &c[2]}, 20s)) << "repeat " << repeat;
    ExpectSamePictures({&c[0], &c[1], &c[2]}, lan.Home(0));
  }
}

namespace {

// A picture with a pattern in it, so that any misplacement shows.
RasterSurface Pattern(int w, int h, uint32_t seed) {
  // Alpha is always FF. Red moves with x and the seed, green with y, and blue with x ^ y, so a
  // shifted or scaled copy changes pixels.
  RasterSurface s(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      s.Row(y)[x] = 0xFF000000u | (((x * 7 + seed) & 0xFF) << 16) | (((y * 5) & 0xFF) << 8) | ((x ^ y) & 0xFF);
  return s;
}

// An 8-bit grey PNG (a byte a pixel once decoded, as a palette picture).
void WriteGreyPng(const std::string& path, int w, int h) {
  // Each 10 x 10 block shares one value, and the product wraps when cast to a byte.
  std::vector<uint8_t> grey(std::size_t(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) grey[std::size_t(y) * w + x] = static_cast<uint8_t>((x / 10 + y / 10) * 37);
  // Zeroed first, as the simplified libpng write API needs. A row stride of 0 lets libpng take it
  // from the width.
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  img.width = png_uint_32(w);
  img.height = png_uint_32(h);
  img.format = PNG_FORMAT_GRAY;
  ASSERT_TRUE(png_image_write_to_file(&img, path.c_str(), 0, grey.data(), 0, nullptr));
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  // The stream is a temporary, so the file is closed when the statement ends.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

// Pictures opened or pasted by one member land on every member's canvas at
// the same place; the lobby gets none; too large a picture stays local.
TEST_F(WhiteboardE2E, PicturesReachEveryMemberInOnePlaceAndNoOneElse) {
  VirtualLan lan(4);
  std::vector<std::string> env = {"QUORLUX_CANVAS_WIDTH=900", "QUORLUX_CANVAS_HEIGHT=600"};
  std::vector<Copy> c = StartAll(lan, {"alice", "bob", "carol", "dave"}, {env, env, env, env});
  FormGroup(c[0], {&c[1], &c[2]}, "画板");
  ExpectEverywhere({&c[0], &c[1], &c[2]}, {c[0].id, c[1].id, c[2].id}, "画板");
  std::vector<Copy*> members = {&c[0], &c[1], &c[2]};
  const std::string home = lan.Home(0);
  WriteGreyPng(home + "/wide.png", 2000, 1500);  // 3,001,064 bitmap bytes: within the limit
  WriteBytes(home + "/photo.jpg", EncodeJpeg(Pattern(300, 200, 1)).bytes);
  WriteBytes(home + "/huge.png", EncodePng(Pattern(1030, 1020, 2)).bytes);  // 3,153,840 bytes as a bitmap
  WriteBytes(home + "/clip.png", EncodePng(Pattern(120, 90, 3)).bytes);
  // Bytes that cannot decode as a picture, for the refusal check below.
  WriteBytes(home + "/broken.png", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 1, 2, 3});

  // Waits up to 15 s for the picture_placed event carrying the given number.
  auto placedOn = [](Copy& x, int number) {
    return x.proc->WaitFor([&](const Json& e) { return e["event"] == "picture_placed" && e["number"] == number; }, 15s);
  };
  struct Step {
    const char* file;
    const char* answer;  // to the size question; nullptr: none asked
    int number;
    bool stretch;
    bool shared;
    const char* message;  // nullptr: none
  };
  // Numbers start at 10001 and grow by one for each picture opened, whether it is shared or not.
  const Step steps[] = {
      {"wide.png", "no", 10001, true, true, nullptr},
      {"photo.jpg", nullptr, 10002, false, true, nullptr},
      {"huge.png", "no", 10003, true, false, "您选择的文件容量超过3M，请以文件传输的形式发送给其他用户！"},
  };
  // The loop waits for the size question only when an answer is given and for the message only
  // when one is expected, in the order the peer asks them.
  for (const Step& step : steps) {
    SCOPED_TRACE(step.file);
    c[0].proc->Send({{"cmd", "open_picture"}, {"path", home + "/" + step.file}});
    if (step.answer) {
      auto q = c[0].proc->WaitForEvent("msgbox");
      ASSERT_TRUE(q);
      EXPECT_EQ((*q)["text"], "图片尺寸过大，是否要以实际尺寸显示该图片！");
      c[0].proc->Send({{"cmd", "answer"}, {"id", (*q)["id"]}, {"button", step.answer}});
    }
    if (step.message) {
      auto m = c[0].proc->WaitForEvent("msgbox");
      ASSERT_TRUE(m);
      EXPECT_EQ((*m)["text"], step.message);
    }
    auto own = placedOn(c[0], step.number);
    ASSERT_TRUE(own);
    EXPECT_EQ((*own)["stretch"], step.stretch);
    // Shared pictures report 2 and local ones 0.
    EXPECT_EQ((*own)["shared"], step.shared ? 2 : 0);
    for (Copy* m : {&c[1], &c[2]}) {
      // A local picture is checked only on the sender; the receivers are tested after the loop.
      if (!step.shared) continue;
      auto got = placedOn(*m, step.number);
      ASSERT_TRUE(got) << m->name;
      EXPECT_EQ((*got)["author"], c[0].id);
      EXPECT_EQ((*got)["stretch"], step.stretch);
      // Receivers place the picture at the origin.
      EXPECT_EQ((*got)["x"], 0);
      EXPECT_EQ((*got)["y"], 0);
    }
    if (step.shared) ExpectSamePictures(members, home);
    else EXPECT_FALSE(c[1].proc->WaitForEvent("picture_placed", 1s)) << "a picture over the limit stays local";
  }
  // The too-large picture stays alice's alone, the board sync included;
  // taking it back is hers alone too.
  ASSERT_TRUE(WaitSameDigest(members, 20s));
  std::this_thread::sleep_for(1s);  // a few digest rounds
  // c[1] counts only the two shared pictures in c[0]'s slot; a third would mean the large picture
  // arrived through the board sync.
  c[1].proc->Send({{"cmd", "digest"}});
  auto seen = c[1].proc->WaitForEvent("digest");
  ASSERT_TRUE(seen);
  for (const Json& slot : (*seen)["slots"]) {
    if (slot["author"] == c[0].id) {
      EXPECT_EQ(slot["shapes"], 2);
    }
  }
  // Removes the large picture, the last shape in c[0]'s slot.
  c[0].proc->Send({{"cmd", "undo"}});

  // A moved picture moves everywhere.
  c[0].proc->Send({{"cmd", "move_picture"}, {"number", 10002}, {"x", 130}, {"y", 90}});
  auto moved = c[0].proc->WaitForEvent("picture_moved");
  ASSERT_TRUE(moved);
  EXPECT_EQ((*moved)["x"], 130);
  EXPECT_EQ((*moved)["y"], 90);
  ASSERT_TRUE(WaitSameDigest(members, 20s));
  ExpectSamePictures(members, home);

  // A pasted picture takes the next number and its bmp/ name.
  c[0].proc->Send({{"cmd", "paste_picture"}, {"path", home + "/clip.png"}, {"time", {2024, 3, 2, 14, 5, 9}}});
  // 10003 went to the large picture, which was then undone, and it is not reused: the paste takes
  // 10004.
  auto pasted = placedOn(c[0], 10004);
  ASSERT_TRUE(pasted);
  EXPECT_EQ((*pasted)["path"], "bmp/2024321459.bmp");
  EXPECT_TRUE(std::filesystem::exists(home + "/bmp/2024321459.bmp"));
  for (Copy* m : {&c[1], &c[2]}) EXPECT_TRUE(placedOn(*m, 10004)) << m->name;
  ASSERT_TRUE(WaitSameDigest(members, 20s));
  ExpectSamePictures(members, home);

  // Two pictures at once: the second transfer replaces the first on its
  // way; the board sync brings the first along all the same.
  c[0].proc->Send({{"cmd", "open_picture"}, {"path", home + "/photo.jpg"}});
  c[0].proc->Send({{"cmd", "paste_picture"}, {"path", home + "/clip.png"}});
  ASSERT_TRUE(placedOn(c[0], 10006));
  ASSERT_TRUE(WaitSameDigest(members, 20s));
  ExpectSamePictures(members, home);

  // A file that is no picture: a message, nothing placed or sent.
  c[0].proc->Send({{"cmd", "open_picture"}, {"path", home + "/broken.png"}});
  auto refused = c[0].proc->WaitForEvent("msgbox");
  ASSERT_TRUE(refused);
  // The refusal message must name the file.
  EXPECT_NE((*refused)["text"].get<std::string>().find("broken.png"), std::string::npos);
  EXPECT_TRUE(c[0].proc->WaitForEvent("picture_refused"));

  // dave, in the lobby, got nothing at all.
  EXPECT_FALSE(c[3].proc->WaitFor([](const Json& e) {
    return e["event"] == "picture_arrived" || e["event"] == "picture_placed";
  }, 500ms));
  EXPECT_FALSE(std::filesystem::exists(lan.Home(3) + "/RecvFile"));
}
