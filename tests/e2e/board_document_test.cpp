// Board documents on a virtual LAN: a paged board saved by one copy opens
// the same on another, a leader's opened board reaches every member, a
// killed copy gets its board back on restart, and the PDF has a page per
// board page.

#include "group_fixture.h"

#include "drawing/image_codec.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <thread>

using namespace quorlux;
using namespace quorlux::test;

namespace {

class BoardDocumentE2E : public GroupE2E {
 protected:
  // A few strokes, a shape and a text, shifted by `dx`.
  static void Draw(Copy& c, int dx) {
    // Each drag sends its options plus the points shifted by dx along x, so the same drawing lands
    // in a different place on each page.
    auto drag = [&](Json options, std::vector<std::pair<int, int>> pts) {
      Json points = Json::array();
      for (auto [x, y] : pts) points.push_back({x + dx, y});
      options["cmd"] = "drag";
      options["points"] = points;
      c.proc->Send(options);
    };
    drag({{"tool", 1}, {"style", 0}, {"width", 5}, {"colour", 0x00A03020}}, {{5, 10}, {40, 30}, {70, 12}});
    drag({{"style", 14}}, {{5, 60}, {30, 70}, {50, 62}, {70, 75}, {90, 66}, {110, 70}});
    drag({{"tool", 4}, {"shape", 0}, {"width", 2}}, {{80, 90}, {140, 140}});
    // The first line of the text carries dx, so the text differs on every page.
    c.proc->Send({{"cmd", "text"}, {"x", 20 + dx}, {"y", 160}, {"lines", {"第" + std::to_string(dx) + "页", "lesson"}}});
    // Undo followed by redo should leave the drawing as it was, so the pages are compared after
    // the history has been used.
    c.proc->Send({{"cmd", "undo"}});
    c.proc->Send({{"cmd", "redo"}});
    c.proc->Send({{"cmd", "set"}, {"tool", 0}});
  }

  // Three pages, each drawn differently, page 1 shown at the end.
  static void DrawThreePages(Copy& c) {
    Draw(c, 0);
    // Each new page is awaited by its count before drawing, so the next strokes go onto that page.
    c.proc->Send({{"cmd", "page"}, {"add", true}});
    ASSERT_TRUE(c.proc->WaitFor([](const Json& e) { return e.value("event", "") == "page" && e["count"] == 2; }));
    Draw(c, 60);
    c.proc->Send({{"cmd", "page"}, {"add", true}});
    ASSERT_TRUE(c.proc->WaitFor([](const Json& e) { return e.value("event", "") == "page" && e["count"] == 3; }));
    Draw(c, 120);
    // Index 1 leaves the board showing a page that is neither the first nor the last.
    c.proc->Send({{"cmd", "page"}, {"index", 1}});
    ASSERT_TRUE(c.proc->WaitFor([](const Json& e) { return e.value("event", "") == "page" && e["index"] == 1; }));
  }

  static std::optional<RasterSurface> Snapshot(Copy& c, int page, const std::string& path) {
    c.proc->Send({{"cmd", "snapshot"}, {"path", path}, {"page", page}});
    // A missing snapshot event gives nullopt; otherwise the image file the copy wrote is read
    // back.
    if (!c.proc->WaitForEvent("snapshot")) return std::nullopt;
    return std::move(LoadImageFile(path).image);
  }

  static int64_t Diff(const RasterSurface& a, const RasterSurface& b) {
    // Different sizes give -1, so an EXPECT_EQ against 0 fails and an EXPECT_NE passes.
    if (a.Width() != b.Width() || a.Height() != b.Height()) return -1;
    int64_t n = 0;
    for (int y = 0; y < a.Height(); ++y)
      for (int x = 0; x < a.Width(); ++x) n += a.Row(y)[x] != b.Row(y)[x];
    return n;
  }

  // Every page of `b` as on `a`, pixel for pixel; and not all pages alike.
  void ExpectSamePages(Copy& a, Copy& b, int pages, const std::string& dir) {
    std::vector<RasterSurface> seen;
    for (int p = 0; p < pages; ++p) {
      auto x = Snapshot(a, p, dir + "/a" + std::to_string(p) + ".png");
      auto y = Snapshot(b, p, dir + "/b" + std::to_string(p) + ".png");
      // ASSERT_TRUE here leaves only this helper; the calling test keeps running.
      ASSERT_TRUE(x && y);
      EXPECT_EQ(Diff(*x, *y), 0) << b.name << " page " << p;
      seen.push_back(std::move(*x));
    }
    // Each later page must differ from page 0, so a copy that drew everything on one page, or
    // shows the same page for every index, cannot pass.
    for (int p = 1; p < pages; ++p) EXPECT_NE(Diff(seen[0], seen[p]), 0) << "page " << p << " is page 0";
  }

  // Polls every copy's document digest until all agree, within `timeout`.
  static bool WaitSameDigest(std::vector<Copy*> copies, std::chrono::milliseconds timeout) {
    auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
      std::set<std::string> digests;
      for (Copy* c : copies) {
        c->proc->Send({{"cmd", "digest"}});
        // A copy that does not answer ends the wait at once with false rather than being retried.
        auto e = c->proc->WaitForEvent("digest");
        if (!e) return false;
        digests.insert((*e)["digest"].get<std::string>());
      }
      // A single distinct digest means every copy agrees.
      if (digests.size() == 1) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
};

// Giving every copy the same canvas size keeps snapshots the same size, so Diff compares pixels
// instead of returning -1.
const std::vector<std::string> kEnv = {"QUORLUX_CANVAS_WIDTH=400", "QUORLUX_CANVAS_HEIGHT=240"};

}  // namespace

TEST_F(BoardDocumentE2E, AThreePageBoardSavedByOneCopyOpensTheSameOnAnother) {
  VirtualLan lan(2);
  std::vector<Copy> c = StartAll(lan, {"alice", "bob"}, {kEnv, kEnv});
  DrawThreePages(c[0]);
  const std::string path = lan.Home(0) + "/lesson.qlx";
  c[0].proc->Send({{"cmd", "save_board"}, {"path", path}});
  auto saved = c[0].proc->WaitForEvent("board_saved");
  ASSERT_TRUE(saved);
  EXPECT_EQ((*saved)["pages"], 3);
  c[1].proc->Send({{"cmd", "open_board"}, {"path", path}});
  auto opened = c[1].proc->WaitForEvent("board_opened");
  ASSERT_TRUE(opened) << c[1].proc->Stderr();
  EXPECT_EQ((*opened)["pages"], 3);
  ExpectSamePages(c[0], c[1], 3, lan.Home(1));
  // A damaged copy of it changes nothing and says why.
  std::string bytes;
  {
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  // Only the first half of the saved bytes is written, which makes a truncated file.
  std::ofstream(lan.Home(1) + "/cut.qlx", std::ios::binary).write(bytes.data(), std::streamsize(bytes.size() / 2));
  c[1].proc->Send({{"cmd", "open_board"}, {"path", lan.Home(1) + "/cut.qlx"}});
  auto refused = c[1].proc->WaitForEvent("error");
  ASSERT_TRUE(refused);
  EXPECT_NE((*refused)["text"].get<std::string>().find("incomplete"), std::string::npos);
  // The refused open must leave the second copy's board as it was, still equal to the first
  // copy's.
  ExpectSamePages(c[0], c[1], 3, lan.Home(1));
}

TEST_F(BoardDocumentE2E, ADocumentOpenedByTheLeaderReachesEveryMember) {
  VirtualLan lan(4);
  std::vector<Copy> c = StartAll(lan, {"alice", "bob", "carol", "dave"}, {kEnv, kEnv, kEnv, kEnv});
  // Dave prepared the lesson at home.
  DrawThreePages(c[3]);
  const std::string path = lan.Home(3) + "/lesson.qlx";
  c[3].proc->Send({{"cmd", "save_board"}, {"path", path}});
  ASSERT_TRUE(c[3].proc->WaitForEvent("board_saved"));
  // Dave stays out of the group, so his pages can reach the others only through the leader's open.
  FormGroup(c[0], {&c[1], &c[2]}, "课堂");
  ExpectEverywhere({&c[0], &c[1], &c[2]}, {c[0].id, c[1].id, c[2].id}, "课堂");
  // Bob's own strokes must be replaced rather than merged for the digests and pages to match
  // Dave's.
  Draw(c[1], 200);  // what was on the board before goes
  c[0].proc->Send({{"cmd", "open_board"}, {"path", path}});
  ASSERT_TRUE(c[0].proc->WaitForEvent("board_opened"));
  // Digests are awaited first because board_opened is reported by the leader alone, and the
  // members may not yet hold the board.
  ASSERT_TRUE(WaitSameDigest({&c[0], &c[1], &c[2]}, std::chrono::seconds(20)));
  for (int i : {1, 2}) ExpectSamePages(c[3], c[i], 3, lan.Home(i));
  ExpectSamePages(c[3], c[0], 3, lan.Home(0));
  // The leader turns the page; the members follow.
  c[0].proc->Send({{"cmd", "page"}, {"index", 2}});
  for (int i : {1, 2}) {
    bool followed = false;
    // A page command with neither index nor add is used here to read the current page, polled up
    // to 100 times, 50 ms apart.
    for (int tries = 0; tries < 100 && !followed; ++tries) {
      c[i].proc->Send({{"cmd", "page"}});
      auto e = c[i].proc->WaitForEvent("page");
      ASSERT_TRUE(e);
      followed = (*e)["index"] == 2;
      if (!followed) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(followed) << c[i].name;
  }
}

TEST_F(BoardDocumentE2E, AKilledCopyGetsItsBoardBackAndACleanExitLeavesNothing) {
  VirtualLan lan(1);
  std::vector<std::string> env = kEnv;
  // A short autosave interval makes the file appear quickly.
  env.push_back("QUORLUX_AUTOSAVE_MS=200");
  Copy a = Start(lan, 0, "alice", env);
  DrawThreePages(a);
  std::vector<RasterSurface> before;
  for (int p = 0; p < 3; ++p) before.push_back(*Snapshot(a, p, lan.Home(0) + "/before" + std::to_string(p) + ".png"));
  const std::string autosave = lan.Home(0) + "/autosave.qlx";
  // Written within the autosave's look interval, without being asked.
  bool written = false;
  // Waits up to 200 × 50 ms = 10 s for the file to appear.
  for (int i = 0; i < 200 && !written; ++i) {
    written = std::filesystem::exists(autosave);
    if (!written) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_TRUE(written);
  // The flush comes before the kill so the file holds the finished drawing rather than an earlier
  // autosave.
  a.proc->Send({{"cmd", "autosave_flush"}});
  ASSERT_TRUE(a.proc->WaitForEvent("autosaved"));
  // SIGKILL gives the process no chance to clean up, so the autosave file is left for the restart.
  a.proc->Kill(SIGKILL);
  a.proc->WaitExit(std::chrono::seconds(2));
  // The restart uses the same home folder and name, so the new copy finds the autosave.
  a = Start(lan, 0, "alice", env);
  auto restored = a.proc->WaitForEvent("board_restored", std::chrono::seconds(20));
  ASSERT_TRUE(restored);
  EXPECT_EQ((*restored)["pages"], 3);
  for (int p = 0; p < 3; ++p) {
    auto now = Snapshot(a, p, lan.Home(0) + "/after" + std::to_string(p) + ".png");
    ASSERT_TRUE(now);
    EXPECT_EQ(Diff(before[p], *now), 0) << "page " << p;
  }
  // The PDF: one page per board page.
  const std::string pdf = lan.Home(0) + "/lesson.pdf";
  a.proc->Send({{"cmd", "export_pdf"}, {"path", pdf}});
  auto exported = a.proc->WaitForEvent("pdf_exported");
  ASSERT_TRUE(exported);
  EXPECT_EQ((*exported)["pages"], 3);
  std::ifstream in(pdf, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  std::size_t pages = 0;
  // The trailing space keeps "/Type /Pages" of the page tree from being counted.
  for (std::size_t at = text.find("/Type /Page "); at != std::string::npos; at = text.find("/Type /Page ", at + 1)) ++pages;
  EXPECT_EQ(pages, 3u);
  // The page tree's count must agree as well.
  EXPECT_NE(text.find("/Count 3"), std::string::npos);
  // A clean exit leaves nothing to restore.
  a.proc->Send({{"cmd", "quit"}});
  EXPECT_EQ(a.proc->WaitExit(std::chrono::seconds(10)), 0);
  // After a clean quit the autosave file must be gone, so the next start has nothing to restore.
  EXPECT_FALSE(std::filesystem::exists(autosave));
}
