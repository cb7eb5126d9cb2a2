// The self-drawn controls: button cells and the selected flag, slider
// geometry and notifications, link failures.

#include "gui_test_support.h"

#include "ui/bitmap_slider.h"
#include "ui/bitmap_tools.h"
#include "ui/hyper_link.h"
#include "ui/sprite_button.h"

#include <QSignalSpy>

namespace quorlux::test {
namespace {

// The button's cell index follows its state: 0 at rest, 2 while selected and 3 while inactive. A
// selected button swallows clicks, and once both flags are cleared a click counts again.
TEST(SkinnedControlsTest, ButtonCellsFollowTheState) {
  App();
  SpriteButton b(nullptr, 1);
  b.SetSpriteImages(697, 760, 76, 30);
  // The widget takes the size of one cell, so the last two arguments give the cell width and
  // height.
  EXPECT_EQ(b.size(), QSize(76, 30));
  EXPECT_EQ(b.CurrentCell(), 0);
  QSignalSpy clicks(&b, &QAbstractButton::clicked);
  b.SetSelected(true);
  EXPECT_EQ(b.CurrentCell(), 2);
  QTest::mouseClick(&b, Qt::LeftButton);
  EXPECT_EQ(clicks.count(), 0);  // a selected button ignores clicks
  b.SetSelected(false);
  b.SetInactive(true);
  EXPECT_EQ(b.CurrentCell(), 3);
  b.SetInactive(false);
  QTest::mouseClick(&b, Qt::LeftButton);
  EXPECT_EQ(clicks.count(), 1);
}

TEST(SkinnedControlsTest, SliderStopsAtItsEndsAndReportsTheRelease) {
  App();
  BitmapSlider s(nullptr, 1151);
  s.resize(100, 20);
  s.SetMargins(2, 0, 2, 0);
  s.SetRange(0, 100);
  QSignalSpy dragging(&s, &BitmapSlider::Dragging);
  QSignalSpy moved(&s, &BitmapSlider::Moved);
  Mouse(&s, QEvent::MouseButtonPress, QPoint(50, 10), Qt::LeftButton, Qt::LeftButton);
  // The move runs far past the 100-pixel width, and the position is clamped to the range's top,
  // 100, instead of overshooting.
  Mouse(&s, QEvent::MouseMove, QPoint(400, 10), Qt::NoButton, Qt::LeftButton);
  EXPECT_EQ(s.Pos(), 100);
  EXPECT_GT(dragging.count(), 0);
  Mouse(&s, QEvent::MouseButtonRelease, QPoint(400, 10), Qt::LeftButton, Qt::NoButton);
  // Dragging fires during the move, but Moved fires once, on release, with the final position as
  // its second argument.
  ASSERT_EQ(moved.count(), 1);
  EXPECT_EQ(moved.at(0).at(1).toInt(), 100);
  // The thumb runs between the margins (no thumb bitmap: 8 pixels wide).
  EXPECT_EQ(s.ThumbCentre(0), 2 + 4);
  // With an 8-pixel thumb the centre stays half a thumb inside each margin: 2 + 4 = 6 at the low
  // end and 100 - 2 - 4 = 94 at the high end.
  EXPECT_EQ(s.ThumbCentre(100), 100 - 2 - 4);
  // PositionAt inverts ThumbCentre, so the two centre pixels map back to the range ends.
  EXPECT_EQ(s.PositionAt(6), 0);
  EXPECT_EQ(s.PositionAt(94), 100);
  QTest::keyClick(&s, Qt::Key_Home);
  EXPECT_EQ(s.Pos(), 0);
  // Starting from Home's 0, one PageDown step lands on 20.
  QTest::keyClick(&s, Qt::Key_PageDown);
  EXPECT_EQ(s.Pos(), 20);
}

TEST(SkinnedControlsTest, LinkFailureNamesTheReason) {
  EXPECT_EQ(LinkErrorText(31), "There is no application associated\nwith the given filename extension.");
  // A code without a known message falls back to a generic text that carries the number.
  EXPECT_EQ(LinkErrorText(99), "Unknown Error (99) occurred.");
}

}  // namespace
}  // namespace quorlux::test

namespace quorlux::test {
namespace {

TEST(SkinnedControlsTest, RegionFromBitmapLeavesOutTheKeyColour) {
  const QRgb key = qRgb(255, 0, 255);
  QImage solid(6, 4, QImage::Format_RGB32);
  solid.fill(Qt::white);
  EXPECT_EQ(RegionFromBitmap(solid, key), QRegion(0, 0, 6, 4));
  QImage keyed(6, 4, QImage::Format_RGB32);
  keyed.fill(key);
  EXPECT_TRUE(RegionFromBitmap(keyed, key).isEmpty());
  keyed.setPixel(2, 1, qRgb(0, 0, 0));
  keyed.setPixel(3, 1, qRgb(0, 0, 0));
  keyed.setPixel(5, 3, qRgb(1, 2, 3));
  // Only pixels exactly equal to the key are left out. The near-black (1,2,3) pixel stays, and the
  // two neighbouring pixels on row 1 merge into one 2x1 rectangle.
  EXPECT_EQ(RegionFromBitmap(keyed, key), QRegion(2, 1, 2, 1) + QRegion(5, 3, 1, 1));
}

}  // namespace
}  // namespace quorlux::test
