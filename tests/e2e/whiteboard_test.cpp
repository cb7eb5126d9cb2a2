// The whiteboard on a virtual LAN: every member of a group replays the
// others' strokes in their slots and ends with the same picture.

#include "group_fixture.h"

#include "drawing/image_codec.h"

#include <thread>

using namespace quorlux;
using namespace quorlux::test;

namespace {

class WhiteboardE2E : public GroupE2E {
 protected:
  // Every drawing tool, as the headless peer's commands drive it.
  static void DrawEverything(Copy& c, int dx) {
    auto drag = [&](Json options, std::vector<std::pair<int, int>> pts) {
      Json points = Json::array();
      for (auto [x, y] : pts) points.push_back({x + dx, y});
      options["cmd"] = "drag";
      options["points"] = points;
      c.proc->Send(options);
    };
    std::vector<std::pair<int, int>> stroke = {{5, 0}, {20, 4}, {35, 10}, {50, 3}, {60, 12}, {70, 2}};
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
    drag({}, {{0, 0}, {100, 170}});
    drag({}, {{0, 0}, {80, 130}});
    c.proc->Send({{"cmd", "right"}, {"x", 5}, {"y", 5}});
    drag({{"tool", 5}, {"fill", 0x0000C000}}, {{95, 25}});                              // fill
    drag({{"tool", 6}, {"eraser", 0}}, {{10, 40}, {30, 60}, {40, 62}});                  // eraser
    drag({{"tool", 2}, {"stamp", 1}}, {{20, 185}});                                     // stamp
    c.proc->Send({{"cmd", "text"}, {"x", 60 + dx}, {"y", 200}, {"lines", {"你好", "class"}}});
    c.proc->Send({{"cmd", "set"}, {"tool", 0}});
  }

  // Asks every copy for a snapshot until all agree on the number of shapes
  // stored and shown, twice in a row (all records have arrived); returns the
  // decoded pictures.
  std::vector<RasterSurface> SettledSnapshots(std::vector<Copy*> copies, const std::string& dir) {
    std::vector<RasterSurface> pictures;
    std::set<std::pair<int, int>> previous;
    for (int attempt = 0; attempt < 50; ++attempt) {
      pictures.clear();
      std::set<std::pair<int, int>> serials;
      for (std::size_t i = 0; i < copies.size(); ++i) {
        std::string path = dir + "/snap" + std::to_string(i) + ".png";
        copies[i]->proc->Send({{"cmd", "snapshot"}, {"path", path}});
        auto e = copies[i]->proc->WaitForEvent("snapshot");
        if (!e) return {};
        int visible = 0;
        for (const Json& v : (*e)["visible"]) visible += v.get<int>();
        serials.insert({(*e)["serial"].get<int>(), visible});
        pictures.push_back(std::move(LoadImageFile(path).image));
      }
      if (serials.size() == 1 && serials == previous) return pictures;
      previous = serials;
      std::this_thread::sleep_for(100ms);
    }
    return {};
  }

  static int64_t Diff(const RasterSurface& a, const RasterSurface& b) {
    if (a.Width() != b.Width() || a.Height() != b.Height()) return -1;
    int64_t n = 0;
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
  for (int i = 0; i < 3; ++i) {
    DrawEverything(c[i], i * 150);
    // One after another, as people would: let the strokes arrive first.
    ASSERT_FALSE(SettledSnapshots({&c[0], &c[1], &c[2]}, lan.Home(0)).empty());
  }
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
  for (int y = 0; y < pictures[0].Height(); ++y)
    for (int x = 0; x < pictures[0].Width(); ++x) ink += pictures[0].Row(y)[x] != 0xFFFFFFFFu;
  EXPECT_GT(ink, 5000) << "the picture holds the three members' drawings";
}

TEST_F(WhiteboardE2E, InABroadcastGroupOnlyTheLeaderReachesOthers) {
  VirtualLan lan(2);
  std::vector<Copy> c = StartAll(lan, {"teacher", "student"});
  FormGroup(c[0], {&c[1]}, "广播", 2);
  ExpectEverywhere({&c[0], &c[1]}, {c[0].id, c[1].id}, "广播");
  Json line = {{"cmd", "drag"}, {"tool", 1}, {"style", 1}, {"points", {{10, 10}, {100, 100}}}};
  c[1].proc->Send(line);
  c[0].proc->Send(line);
  auto shapes = [&](Copy& x) {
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
  std::this_thread::sleep_for(300ms);
  Json teacher = shapes(c[0]);
  EXPECT_EQ(teacher["serial"], 1) << "the student's line never reached the teacher";
}
