// The raster surface against reference images of the platform's drawing
// interface: every script in gdi-golden is run and compared pixel by pixel.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tools/quorl-raster/gdi_script.h"
#include "drawing/image_codec.h"
#include "tests/unit/drawing/golden_dir.h"

namespace quorlux {
namespace {

enum class Match {
  kExact,
  // Wide pens: a pixel along a band's edge may differ. Every differing pixel
  // must lie on the boundary of the expected shape and fewer than 3% of the
  // shape's pixels may differ.
  kEdgeTolerance,
};

struct GoldenCase {
  const char* name;
  Match match;
};

std::ostream& operator<<(std::ostream& os, const GoldenCase& c) { return os << c.name; }

// Our surface reproduces even the wide-pen images exactly today; the
// tolerance is what the reference allows, so that a rounding change in the
// band geometry does not read as a fault.
const GoldenCase kCases[] = {
    {"line1_slopes", Match::kExact},   {"line1_star", Match::kExact},
    {"dots", Match::kEdgeTolerance},   {"wide_w2", Match::kEdgeTolerance},
    {"wide_w3", Match::kEdgeTolerance}, {"wide_w5", Match::kEdgeTolerance},
    {"wide_w8", Match::kEdgeTolerance}, {"wide_w15", Match::kEdgeTolerance},
    {"polyline_w5", Match::kEdgeTolerance}, {"rect_hollow", Match::kEdgeTolerance},
    {"rect_filled", Match::kEdgeTolerance}, {"ellipse_hollow", Match::kEdgeTolerance},
    {"ellipse_filled", Match::kEdgeTolerance}, {"polygons", Match::kExact},
    {"flood_rect", Match::kExact},     {"flood_diagonal", Match::kExact},
    {"notxor", Match::kExact},         {"spray_region", Match::kExact},
};

std::string ReadText(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class GdiGolden : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(GdiGolden, MatchesReference) {
  const GoldenCase& c = GetParam();
  const auto dir = testing::GoldenDir();
  const auto script = dir / (std::string(c.name) + ".gdi");
  ASSERT_TRUE(std::filesystem::exists(script)) << "missing " << script;
  const GdiScriptResult run = RunGdiScript(ReadText(script));
  ASSERT_TRUE(run.ok()) << run.error;
  const DecodedImage ref = LoadImageFile((dir / (std::string(c.name) + ".png")).string());
  ASSERT_TRUE(ref.ok()) << ref.error;
  const RasterSurface& ours = run.surface;
  ASSERT_EQ(ours.Width(), ref.image.Width());
  ASSERT_EQ(ours.Height(), ref.image.Height());

  auto expected = [&](int x, int y) { return ref.image.GetPixel(x, y); };
  // A pixel on the boundary of the expected shape: it or a 4-neighbour
  // differs in colour from another.
  auto onBoundary = [&](int x, int y) {
    const Colour c0 = expected(x, y);
    const int d[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    for (const auto& o : d) {
      const Colour n = expected(x + o[0], y + o[1]);
      if (n != kInvalidColour && n != c0) return true;
    }
    return false;
  };
  long differing = 0, offBoundary = 0, shape = 0;
  std::string firstFew;
  for (int y = 0; y < ours.Height(); ++y)
    for (int x = 0; x < ours.Width(); ++x) {
      if (expected(x, y) != kWhite) ++shape;
      if (ours.GetPixel(x, y) == expected(x, y)) continue;
      ++differing;
      if (!onBoundary(x, y)) ++offBoundary;
      if (differing <= 8)
        firstFew += " (" + std::to_string(x) + "," + std::to_string(y) + ")";
    }
  if (c.match == Match::kExact) {
    EXPECT_EQ(differing, 0) << "first differing pixels:" << firstFew;
  } else {
    EXPECT_EQ(offBoundary, 0) << "pixels off the shape's edge differ:" << firstFew;
    EXPECT_LT(differing * 100, shape * 3) << differing << " of " << shape << " differ:" << firstFew;
  }
}

INSTANTIATE_TEST_SUITE_P(Reference, GdiGolden, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(GdiScript, ReportsMalformedLinesWithTheirNumber) {
  const struct {
    const char* script;
    const char* error;
  } cases[] = {
      {"size 10 10\npen x 000000\n", "line 2: pen WIDTH COLOUR"},
      {"# no surface\nline 1 1\n", "line 2: no surface yet (size W H first)"},
      {"size 10 10\npoly 3 1 1 2 2\n", "line 2: poly N x1 y1 ... xN yN"},
      {"size 100000 10\n", "line 1: surface size out of range"},
      {"size 4 4\nfrobnicate\n", "line 2: unknown operation 'frobnicate'"},
      {"size 4 4\nbrush 1000000\n", "line 2: brush COLOUR|hollow"},
  };
  for (const auto& c : cases) {
    const GdiScriptResult r = RunGdiScript(c.script);
    EXPECT_EQ(r.error, c.error) << c.script;
  }
}

}  // namespace
}  // namespace quorlux
