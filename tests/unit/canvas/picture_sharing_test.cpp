// Picture sharing between canvases in memory: numbering, the size question,
// the share limit, who is served, and receivers placing the picture where
// the sender has it.

#include "canvas/picture_sharing.h"
#include "canvas/shape_codec.h"
#include "canvas_fixture.h"
#include "decoder_pump.h"
#include "drawing/bitmap_depth.h"
#include "drawing/image_codec.h"
#include "drawing/shape_images.h"
#include "../base/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

namespace quorlux::test {
namespace {

struct ScriptedUi final : UiPort {
  Answer MessageBox(std::string_view text, Buttons) override {
    boxes.emplace_back(text);
    if (answers.empty()) return Answer::Ok;
    Answer a = answers.front();
    answers.pop_front();
    return a;
  }
  std::vector<std::string> boxes;
  std::deque<Answer> answers;
};

struct Offer {
  uint32_t to;
  std::string path;
  int32_t number;
  uint8_t display;
  uint32_t clock;
};

// Every member of the group but one (`unreachable`), with a file transfer
// that records what it is asked to send.
struct RecordingPictures final : PictureLink {
  explicit RecordingPictures(Member& me) : me_(me) {}
  std::vector<GroupMember> PictureMembers() const override { return me_.FellowMembers(); }
  bool PreparePictureFile(const std::string& path) override {
    prepared = path;
    return true;
  }
  bool OfferPicture(const GroupMember& to, int32_t number, uint8_t display, uint32_t clock) override {
    if (to.id == unreachable) return false;
    offers.push_back({to.id, prepared, number, display, clock});
    return true;
  }
  Member& me_;
  std::string prepared;
  std::vector<Offer> offers;
  uint32_t unreachable = 0;
};

class PictureSharingTest : public ::testing::Test {
 protected:
  PictureSharingTest() : group(3, 320, 240) {
    for (int i = 0; i < 3; ++i) {
      links.push_back(std::make_unique<RecordingPictures>(group[i]));
      sharing.push_back(std::make_unique<PictureSharing>(group[i].canvas, group[i], *links[i], ui[i]));
    }
  }
  // The files member 0 offered reach the others, after the drawing records.
  void Deliver() {
    group.Flush();
    for (const Offer& o : links[0]->offers)
      for (int i = 1; i < 3; ++i)
        if (group[i].LocalUserId() == o.to) sharing[i]->OnPictureArrived(o.path, 100, o.number, o.display, o.clock);
    links[0]->offers.clear();
  }
  std::string Picture(const std::string& name, const RasterSurface& image) {
    std::string path = home.dir() + "/" + name;
    EXPECT_EQ(SaveImageFile(path, image), "");
    return path;
  }
  static RasterSurface Pattern(int w, int h) {
    RasterSurface s(w, h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) s.Row(y)[x] = 0xFF000000u | uint32_t(x * 2654435761u ^ y * 40503u) >> 8;
    return s;
  }
  void ExpectSameBoards() {
    RasterSurface first = group[0].canvas.RenderFull();
    for (int i = 1; i < 3; ++i) EXPECT_EQ(PixelDiff(first, group[i].canvas.RenderFull()), 0) << "member " << i;
  }

  TempDirFixture home;
  Group group;
  ScriptedUi ui[3];
  std::vector<std::unique_ptr<RecordingPictures>> links;
  std::vector<std::unique_ptr<PictureSharing>> sharing;
};

TEST_F(PictureSharingTest, OpenedPicturesAskSizeShareWithinTheLimitAndLandAlike) {
  struct Case {
    int w, h;
    std::optional<Answer> answer;  // to the size question, when asked
    bool stretch, shared;
  };
  // The document is 320 x 240; 1025 x 1024 true colour is 3,149,864 bitmap bytes.
  const Case cases[] = {
      {100, 80, std::nullopt, false, true},
      {400, 300, Answer::No, true, true},
      {1025, 1024, Answer::No, true, false},
      {500, 200, Answer::Yes, false, true},
  };
  int32_t number = 10000;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    ui[0].boxes.clear();
    if (c.answer) ui[0].answers.push_back(*c.answer);
    auto p = sharing[0]->OpenPicture(Picture("p.png", Pattern(c.w, c.h)));
    ASSERT_TRUE(p);
    EXPECT_EQ(p->number, ++number);
    EXPECT_EQ(p->stretch, c.stretch);
    EXPECT_EQ(p->shared, c.shared ? 2 : 0);
    std::vector<std::string> expected;
    if (c.answer) expected.push_back(kPictureTooLargeQuestion);
    if (!c.shared) expected.push_back(kPictureOverShareLimit);
    EXPECT_EQ(ui[0].boxes, expected);
    if (c.shared) {
      ASSERT_EQ(links[0]->offers.size(), 2u);
      EXPECT_EQ(links[0]->offers[0].number, number);
      EXPECT_EQ(links[0]->offers[0].display, c.stretch ? 1 : 0);
      EXPECT_EQ(links[0]->offers[0].clock, p->clock);
    } else {
      EXPECT_TRUE(links[0]->offers.empty());
      // The local picture is taken back without the group hearing of it.
      group[0].sent.clear();
      group[0].canvas.Undo();
      EXPECT_TRUE(group[0].sent.empty());
    }
    Deliver();
    ExpectSameBoards();
  }
}

TEST_F(PictureSharingTest, OutsideAGroupAPictureOverTheLimitStaysWithoutAWordAboutSending) {
  group[0].maySend = false;
  ui[0].answers.push_back(Answer::No);
  auto p = sharing[0]->OpenPicture(Picture("big.png", Pattern(1025, 1024)));
  ASSERT_TRUE(p);
  EXPECT_EQ(p->shared, 0);
  EXPECT_EQ(ui[0].boxes, std::vector<std::string>{kPictureTooLargeQuestion});
  EXPECT_TRUE(links[0]->offers.empty());
}

TEST_F(PictureSharingTest, AMemberThatCannotBeServedIsToldAboutAndTheOthersStillAre) {
  links[0]->unreachable = group[1].LocalUserId();
  auto p = sharing[0]->OpenPicture(Picture("a.bmp", Pattern(40, 30)));
  ASSERT_TRUE(p);
  EXPECT_EQ(p->shared, 1);
  EXPECT_EQ(ui[0].boxes, std::vector<std::string>{kPictureShareFailed});
  ASSERT_EQ(links[0]->offers.size(), 1u);
  EXPECT_EQ(links[0]->offers[0].to, group[2].LocalUserId());
}

TEST_F(PictureSharingTest, AFileThatIsNoPictureIsRefusedAndNothingMoves) {
  std::string path = home.dir() + "/junk.jpg";
  std::ofstream(path) << "no picture here";
  EXPECT_FALSE(sharing[0]->OpenPicture(path));
  ASSERT_EQ(ui[0].boxes.size(), 1u);
  EXPECT_EQ(ui[0].boxes[0], std::string(kPictureUnreadable) + path + "\n不是 BMP、PNG、JPEG 或 GIF 格式的图片")
      << "the reason in the user's language";
  EXPECT_TRUE(group[0].canvas.Store().ShapesOf(0).empty());
  EXPECT_TRUE(links[0]->offers.empty());
  EXPECT_EQ(sharing[0]->LastNumber(), kPictureCounterStart) << "no number is used up";
}

TEST_F(PictureSharingTest, TheGroupsControlsHoldPicturesBackAsTheyHoldStrokes) {
  // A locked member neither opens nor pastes a picture: it would change
  // his board alone.
  group[0].mayDrawLocally = false;
  EXPECT_FALSE(sharing[0]->OpenPicture(Picture("locked.png", Pattern(40, 30))));
  EXPECT_FALSE(sharing[0]->PastePicture(Pattern(20, 20), {2024, 3, 2, 14, 5, 9}, 32));
  EXPECT_TRUE(links[0]->offers.empty());
  EXPECT_TRUE(group[0].canvas.Store().ShapesOf(0).empty());
  EXPECT_EQ(sharing[0]->LastNumber(), kPictureCounterStart);

  // A picture from an author whose drawing a copy holds back (locked, or a
  // broadcast member without the pen) lands on the other copies only.
  group[0].mayDrawLocally = true;
  group[1].refused.insert(group[0].LocalUserId());
  const RasterSurface before = group[1].canvas.RenderFull();
  ASSERT_TRUE(sharing[0]->OpenPicture(Picture("shared.png", Pattern(40, 30))));
  Deliver();
  EXPECT_EQ(PixelDiff(before, group[1].canvas.RenderFull()), 0) << "held back";
  EXPECT_EQ(PixelDiff(group[0].canvas.RenderFull(), group[2].canvas.RenderFull()), 0);
  EXPECT_NE(PixelDiff(before, group[2].canvas.RenderFull()), 0);
}

TEST_F(PictureSharingTest, APictureMovedOrPastedBeforeItsFileArrivesLandsInPlace) {
  // A picture larger than the document at its own size grows it; the view
  // then scrolls, and a paste goes to the view's top-left corner.
  ui[0].answers = {Answer::Yes};
  ASSERT_TRUE(sharing[0]->OpenPicture(Picture("big.png", Pattern(700, 500))));
  Deliver();
  group[0].canvas.Paint();  // the grown document reaches the bars
  group[0].canvas.OnHScroll(ScrollCode::ThumbTrack, 150);
  group[0].canvas.OnVScroll(ScrollCode::ThumbTrack, 100);
  const auto& view = group[0].canvas.View().View();
  ASSERT_GT(view.left, 0);
  auto pasted = sharing[0]->PastePicture(Pattern(60, 50), {2024, 3, 2, 14, 5, 9}, 32);
  ASSERT_TRUE(pasted);
  EXPECT_EQ(pasted->number, 10002);
  EXPECT_EQ(pasted->path, "bmp/2024321459.bmp");
  EXPECT_EQ(pasted->at.x, view.left);
  EXPECT_EQ(pasted->at.y, view.top);
  EXPECT_TRUE(pasted->stretch);
  // Pasted in the same second again: the first file is left alone.
  auto again = sharing[0]->PastePicture(Pattern(10, 10), {2024, 3, 2, 14, 5, 9}, 24);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->path, "bmp/2024321459_2.bmp");
  Deliver();
  ExpectSameBoards();
}

TEST_F(PictureSharingTest, APictureTheBoardSyncBroughtBeforeItsFileIsNotPlacedTwice) {
  ui[0].answers = {Answer::No};
  ASSERT_TRUE(sharing[0]->OpenPicture(Picture("photo.png", Pattern(40, 30))));
  group.Flush();
  // Member 1 repairs member 0's slot (which carries the picture) while the
  // file is still on its way; then the file arrives.
  const uint32_t author = group[0].LocalUserId();
  SlotEncoder encoder;
  encoder.Encode(author, group[0].canvas.Store().ShapesOf(0), 0);
  std::vector<uint8_t> bytes = encoder.Take();
  SlotDecoder decoder(bytes);
  std::optional<SlotContent> content = decoder.Next();
  ASSERT_TRUE(content);
  std::optional<std::size_t> slot = group[1].canvas.SlotForAuthor(author);
  ASSERT_TRUE(slot);
  group[1].canvas.ReplaceSlot(*slot, std::move(content->shapes), content->undoDepth);
  int placed = 0;
  sharing[1]->placed = [&](const PlacedPicture&) { ++placed; };
  for (const Offer& o : links[0]->offers)
    if (group[1].LocalUserId() == o.to) sharing[1]->OnPictureArrived(o.path, 100, o.number, o.display, o.clock);
  EXPECT_EQ(placed, 1) << "the picture is reported as on the board";
  EXPECT_EQ(group[1].canvas.Store().ShapesOf(*slot).size(), 1u);
  EXPECT_EQ(SlotDigest(author, group[1].canvas.Store().ShapesOf(*slot), 0),
            SlotDigest(author, group[0].canvas.Store().ShapesOf(0), 0));
}

TEST_F(PictureSharingTest, ReceivedPicturesAreDecodedOffTheAppThreadAndPlacedInArrivalOrder) {
  // Member 1 decodes on a worker that holds the files until the gate opens.
  auto gate = std::make_shared<GatedLoader>();
  ThreadedPictureDecoder decoder([gate](const std::string& path) { return (*gate)(path); });
  sharing[1] = std::make_unique<PictureSharing>(group[1].canvas, group[1], *links[1], ui[1], &decoder);
  std::vector<std::string> log;  // what member 1 sees happen, in order
  sharing[1]->placed = [&log](const PlacedPicture& p) { log.push_back("placed " + std::to_string(p.number)); };

  struct Case {
    const char* name;
    int w, h;
  };
  const Case cases[] = {{"a.png", 300, 200}, {"b.bmp", 20, 10}, {"c.gif", 64, 64}};
  for (const Case& c : cases) ASSERT_TRUE(sharing[0]->OpenPicture(Picture(c.name, Pattern(c.w, c.h))));
  group.Flush();
  ASSERT_EQ(links[0]->offers.size(), 2 * std::size(cases));
  for (const Offer& o : links[0]->offers) {
    if (o.to == group[1].LocalUserId()) {
      sharing[1]->OnPictureArrived(o.path, 100, o.number, o.display, o.clock,
                                   [&log, n = o.number] { log.push_back("decoded " + std::to_string(n)); });
    } else {
      sharing[2]->OnPictureArrived(o.path, 100, o.number, o.display, o.clock);
    }
  }
  links[0]->offers.clear();
  // Nothing is placed while the worker has the files.
  EXPECT_EQ(decoder.Pending(), std::size(cases));
  EXPECT_TRUE(log.empty());
  EXPECT_TRUE(group[1].canvas.Store().ShapesOf(1).empty());

  gate->Open();
  ASSERT_TRUE(PumpUntil(decoder, [&] { return log.size() == 2 * std::size(cases); }));
  const std::vector<std::string> expected = {"decoded 10001", "placed 10001", "decoded 10002",
                                             "placed 10002",  "decoded 10003", "placed 10003"};
  EXPECT_EQ(log, expected);
  for (std::thread::id t : gate->Threads()) EXPECT_NE(t, std::this_thread::get_id());
  ExpectSameBoards();
}

// Member 1's link, with fellow members that can leave.
struct LeavingLink final : DrawingLink {
  explicit LeavingLink(Member& m) : m(m) {}
  uint32_t LocalUserId() const override { return m.LocalUserId(); }
  bool MaySendDrawing() const override { return m.MaySendDrawing(); }
  std::vector<GroupMember> FellowMembers() const override { return m.FellowMembers(); }
  std::optional<std::size_t> SlotOf(uint32_t sender) const override {
    if (left.count(sender)) return std::nullopt;
    return m.SlotOf(sender);
  }
  void Send(const GroupMember& to, std::span<const uint8_t> record) override { m.Send(to, record); }
  Member& m;
  std::set<uint32_t> left;
};

TEST_F(PictureSharingTest, APictureWhoseSenderLeftDuringItsDecodeIsNotPlaced) {
  auto gate = std::make_shared<GatedLoader>();
  ThreadedPictureDecoder decoder([gate](const std::string& path) { return (*gate)(path); });
  LeavingLink link(group[1]);
  sharing[1] = std::make_unique<PictureSharing>(group[1].canvas, link, *links[1], ui[1], &decoder);
  int placed = 0, decoded = 0;
  sharing[1]->placed = [&placed](const PlacedPicture&) { ++placed; };
  const std::string path = Picture("p.png", Pattern(30, 20));
  sharing[1]->OnPictureArrived(path, 100, 10001, 0, 1, [&decoded] { ++decoded; });
  // A sender who is no member gets no decode; his observer still hears of it.
  sharing[1]->OnPictureArrived(path, 999, 10001, 0, 1, [&decoded] { ++decoded; });
  EXPECT_EQ(decoded, 1);
  EXPECT_EQ(decoder.Pending(), 1u);
  link.left.insert(100);
  gate->Open();
  ASSERT_TRUE(PumpUntil(decoder, [&] { return decoded == 2; }));
  EXPECT_EQ(placed, 0);
  EXPECT_TRUE(group[1].canvas.Store().ShapesOf(1).empty());
}

TEST(PastedPictureNameTest, HasNoLeadingZeros) {
  EXPECT_EQ(PastedPictureName({2024, 3, 2, 14, 5, 9}), "bmp/2024321459.bmp");
  EXPECT_EQ(PastedPictureName({2025, 12, 31, 0, 0, 0}), "bmp/20251231000.bmp");
}

}  // namespace
}  // namespace quorlux::test
