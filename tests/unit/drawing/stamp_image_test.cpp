// Stamp pictures from the resources' stamp folder, scaled to 48 x 48. The
// fixture bitmaps are written by the test itself.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "drawing/image_codec.h"
#include "drawing/raster_surface.h"
#include "drawing/shape_images.h"
#include "drawing/stamp_image.h"
#include "shape_test_support.h"

namespace quorlux {
namespace {

namespace fs = std::filesystem;
constexpr Colour kBlueKey = Rgb(0, 0, 255);
constexpr Colour kRed = Rgb(255, 0, 0);

class StampFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/quorlux-stamps-XXXXXX";
    dir_ = mkdtemp(tmpl);
    fs::create_directories(dir_ / "stamp");
    const char* old = std::getenv("QUORLUX_RESOURCES");
    if (old) old_ = old;
    hadOld_ = old != nullptr;
    setenv("QUORLUX_RESOURCES", dir_.c_str(), 1);
  }
  void TearDown() override {
    if (hadOld_) {
      setenv("QUORLUX_RESOURCES", old_.c_str(), 1);
    } else {
      unsetenv("QUORLUX_RESOURCES");
    }
    fs::remove_all(dir_);
  }
  // A w x h bitmap: left half the blue key, right half red.
  void WriteStamp(int number, int w, int h) {
    RasterSurface img(w, h, kRed);
    img.FillRect(Rect{0, 0, w / 2, h}, kBlueKey);
    const EncodedImage bmp = EncodeBmp(img);
    ASSERT_TRUE(bmp.ok()) << bmp.error;
    WriteFile("stamp/" + std::to_string(number) + ".bmp", bmp.bytes);
  }
  void WriteFile(const std::string& rel, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(dir_ / rel, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  fs::path dir_;
  std::string old_;
  bool hadOld_ = false;
};

TEST_F(StampFolder, LoadsAndScalesTo48) {
  struct Case {
    int number, w, h;
  };
  for (const Case c : {Case{0, 48, 48}, Case{3, 24, 24}, Case{5, 96, 30}}) {
    SCOPED_TRACE(c.number);
    WriteStamp(c.number, c.w, c.h);
    std::unique_ptr<RasterSurface> img = LoadStampImage(c.number);
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(img->Width(), 48);
    EXPECT_EQ(img->Height(), 48);
    EXPECT_EQ(img->GetPixel(0, 0), kBlueKey);
    EXPECT_EQ(img->GetPixel(23, 47), kBlueKey);
    EXPECT_EQ(img->GetPixel(24, 0), kRed);
    EXPECT_EQ(img->GetPixel(47, 47), kRed);
    // Drawn as a stamp, the blue half leaves the board alone.
    RasterSurface board(60, 60);
    StampShape(1, 0, 0, std::move(img)).Draw(board);
    EXPECT_EQ(shape_test::CountPixels(board, kRed), 24 * 48);
    EXPECT_EQ(shape_test::CountPixels(board, kBlueKey), 0);
  }
}

TEST_F(StampFolder, MissingOrBrokenFilesGiveNoImage) {
  EXPECT_EQ(LoadStampImage(1), nullptr);  // missing
  WriteFile("stamp/2.bmp", {'B', 'M', 1, 2, 3});
  EXPECT_EQ(LoadStampImage(2), nullptr);  // truncated
  WriteFile("stamp/4.bmp", {});
  EXPECT_EQ(LoadStampImage(4), nullptr);  // empty
  WriteStamp(-1, 8, 8);
  EXPECT_NE(LoadStampImage(-1), nullptr);  // any number names a file; none escapes the folder
}

TEST(StampNames, PanelLabels) {
  EXPECT_STREQ(StampName(0), "蝴蝶");
  EXPECT_STREQ(StampName(5), "小熊猫");
  EXPECT_STREQ(StampName(6), "");
}

}  // namespace
}  // namespace quorlux
