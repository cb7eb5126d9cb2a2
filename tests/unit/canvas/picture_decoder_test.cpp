// The threaded picture decoder: files are read and decoded on its worker,
// never on the caller's thread, and results come back on the thread that
// pumps, in the order of the calls, whatever each file holds.

#include "canvas/picture_decoder.h"
#include "decoder_pump.h"
#include "drawing/raster_surface.h"
#include "../base/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>

namespace quorlux::test {
namespace {

TEST(PictureDecoderTest, DecodesOffTheCallingThreadAndDeliversInCallOrder) {
  TempDirFixture home;
  struct Case {
    const char* name;
    int width, height;  // 0: not a picture
  };
  // Large first, so that later, smaller files would finish first if order
  // were left to chance.
  const Case cases[] = {
      {"big.png", 1500, 1200}, {"junk.jpg", 0, 0}, {"small.bmp", 3, 2},
      {"missing.gif", 0, 0},   {"mid.gif", 90, 40}, {"tiny.png", 1, 1},
  };
  for (const Case& c : cases) {
    const std::string path = home.dir() + "/" + c.name;
    if (c.width > 0) {
      RasterSurface s(c.width, c.height, 0x00336699);
      ASSERT_EQ(SaveImageFile(path, s), "") << c.name;
    } else if (std::string(c.name) == "junk.jpg") {
      std::ofstream(path) << "no picture here";
    }
  }

  auto gate = std::make_shared<GatedLoader>();
  ThreadedPictureDecoder decoder([gate](const std::string& path) { return (*gate)(path); });
  struct Result {
    std::string name;
    bool ok;
    int width, height;
    std::thread::id thread;
  };
  std::vector<Result> results;
  for (const Case& c : cases) {
    decoder.Decode(home.dir() + "/" + c.name, [&results, name = std::string(c.name)](DecodedImage d) {
      results.push_back({name, d.ok(), d.image.Width(), d.image.Height(), std::this_thread::get_id()});
    });
  }
  // The worker holds the first file: nothing is finished, nothing delivered.
  EXPECT_EQ(decoder.Pending(), std::size(cases));
  EXPECT_EQ(decoder.Pump(), 0);
  EXPECT_TRUE(results.empty());

  gate->Open();
  ASSERT_TRUE(PumpUntil(decoder, [&] { return results.size() == std::size(cases); }));
  EXPECT_EQ(decoder.Pending(), 0u);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    EXPECT_EQ(results[i].name, c.name);
    EXPECT_EQ(results[i].ok, c.width > 0);
    if (c.width > 0) {
      EXPECT_EQ(results[i].width, c.width);
      EXPECT_EQ(results[i].height, c.height);
    }
    EXPECT_EQ(results[i].thread, std::this_thread::get_id()) << "delivered on the pumping thread";
  }
  for (std::thread::id t : gate->Threads()) EXPECT_NE(t, std::this_thread::get_id()) << "decoded on the caller";
  EXPECT_EQ(gate->Threads().size(), std::size(cases));
}

TEST(PictureDecoderTest, ADecoderGoneWithWorkQueuedRunsNoCallbacks) {
  TempDirFixture home;
  auto gate = std::make_shared<GatedLoader>();
  int ran = 0;
  {
    ThreadedPictureDecoder decoder([gate](const std::string& path) { return (*gate)(path); });
    for (int i = 0; i < 3; ++i) decoder.Decode(home.dir() + "/none.png", [&ran](DecodedImage) { ++ran; });
    gate->Open();  // the destructor waits for the file in hand only
  }
  EXPECT_EQ(ran, 0);
}

}  // namespace
}  // namespace quorlux::test
