#pragma once
// Geometry of a skinned frame, from the bitmap sizes of a loaded skin: the
// border widths, the head / middle / tail pieces of each border bitmap, the
// caption button rectangles, the title text rectangle and the hit test.
// Plain integers in window coordinates (x right, y down, rectangles
// half-open: [left, right) x [top, bottom)).

#include <cstdint>
#include <vector>

namespace quorlux {

struct SkinRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  bool Contains(int32_t x, int32_t y) const { return x >= left && x < right && y >= top && y < bottom; }
  int32_t Width() const { return right - left; }
  int32_t Height() const { return bottom - top; }
  friend bool operator==(const SkinRect&, const SkinRect&) = default;
};

// One border bitmap along its border: [0, head) is drawn once at the start,
// [head, tailStart) repeats, [tailStart, length) is drawn once at the end.
struct BorderPieces {
  int32_t length = 0;
  int32_t head = 0;
  int32_t tailStart = 0;
  int32_t MiddleLength() const { return tailStart - head; }
  int32_t TailLength() const { return length - tailStart; }
};

// tailStart = length - tailKey, but at least head + 1, so the middle piece is
// never empty (a tail key that is too large leaves a one-pixel middle).
// Negative keys count as 0 and a head longer than the bitmap is cut to it.
BorderPieces MakeBorderPieces(int32_t length, int32_t headKey, int32_t tailKey);

// Where the pieces of a border bitmap go along a border of `extent` pixels:
// each entry copies [sourceStart, sourceStart + count) of the bitmap to
// `destStart`. Head first, then the middle repeated (the last copy cut),
// then the tail at the far end.
struct PieceCopy {
  int32_t destStart, sourceStart, count;
  friend bool operator==(const PieceCopy&, const PieceCopy&) = default;
};
std::vector<PieceCopy> LayBorder(const BorderPieces& pieces, int32_t extent);

enum class SkinHit {
  kClient,
  kCaption,
  kSystemMenu,
  kClose,
  kMinimize,
  kMaximize,
  kLeft,
  kRight,
  kTop,
  kBottom,
  kTopLeft,
  kTopRight,
  kBottomLeft,
  kBottomRight,
};
const char* SkinHitName(SkinHit hit);

// Bitmap sizes of a loaded skin, and the window's frame style.
struct SkinButtonGeometry {
  int32_t action = 0;      // 0 close, 1 maximize/restore, 2 minimize
  int32_t xCoord = 0, yCoord = 0;
  int32_t imageWidth = 0, imageHeight = 0;
};

struct SkinFrameGeometry {
  // Derived from the bitmaps: title height T, left width L, right width R,
  // bottom height B.
  int32_t titleHeight = 0, leftWidth = 0, rightWidth = 0, bottomHeight = 0;
  int32_t topBitmapWidth = 0, leftBitmapWidth = 0, leftBitmapHeight = 0, rightBitmapWidth = 0;
  BorderPieces top, left, right, bottom;
  int32_t textShift = 0, textShiftVert = 0;
  int32_t cellCount = 3;
  // Which caption buttons the skin has: first action-0 button, first
  // action-1 (maximize), second action-1 (restore), first action-2.
  SkinButtonGeometry close, maximize, restore, minimize;
  bool hasClose = false, hasMaximize = false, hasRestore = false, hasMinimize = false;

  // Taken from the window when the skin is installed.
  bool resizable = false, minimizeBox = false, maximizeBox = false;
  int32_t iconWidth = 16, iconHeight = 16;

  // A caption button's rectangle in a window `width` wide.
  SkinRect ButtonRect(const SkinButtonGeometry& b, int32_t width) const;
  SkinRect TitleTextRect(int32_t width) const;
  SkinRect IconRect() const { return {leftWidth, 5, leftWidth + iconWidth, 5 + iconHeight}; }
  // The smallest size the user can drag the window to.
  int32_t MinimumWidth() const;
  int32_t MinimumHeight() const;
  // What is under (x, y) of a `width` x `height` window. Corners and edges
  // count only for a resizable window that is not maximized; minimize and
  // maximize only with their boxes.
  SkinHit HitTest(int32_t x, int32_t y, int32_t width, int32_t height, bool maximized) const;
};

}  // namespace quorlux
