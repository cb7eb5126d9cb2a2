/*
 * Computes the pixel layout of a skinned frame from bitmap sizes, without drawing anything.
 * MakeBorderPieces splits a border bitmap into head, middle and tail, and LayBorder turns those
 * pieces into copy spans for a border of a given length. SkinFrameGeometry places the caption
 * buttons relative to the right edge, along with the title text and the icon. HitTest checks the
 * caption buttons first, then the icon, then the resize areas, then the caption strip, and
 * otherwise reports the client area.
 */
#include "skin/skin_frame.h"

#include <algorithm>

namespace quorlux {

BorderPieces MakeBorderPieces(int32_t length, int32_t headKey, int32_t tailKey) {
  BorderPieces p;
  // A negative length becomes 0, and head is then held within [0, length].
  p.length = std::max(length, 0);
  p.head = std::clamp(headKey, 0, p.length);
  // Example: length 30, head 10 and tail 8 give tailStart 22. A tail key of 25 gives max(5, 11) =
  // 11, a one-pixel middle. With head 30, tailStart becomes 31, one past the bitmap.
  p.tailStart = std::max(p.length - std::max(tailKey, 0), p.head + 1);
  return p;
}

std::vector<PieceCopy> LayBorder(const BorderPieces& pieces, int32_t extent) {
  std::vector<PieceCopy> out;
  // Nothing is laid for an empty border or an empty bitmap.
  if (extent <= 0 || pieces.length <= 0) return out;
  if (pieces.head > 0) out.push_back({0, 0, std::min(pieces.head, extent)});
  // The middle may reach past the bitmap when the head fills it (a
  // one-pixel middle after the last pixel): it then has nothing to copy.
  const int32_t middle = std::min(pieces.tailStart, pieces.length) - pieces.head;
  const int32_t tail = std::max(pieces.length - pieces.tailStart, 0);
  // The tail is pinned to the far end. Example: length 30, head 10, tailStart 22 and extent 50
  // give middle 12, tail 8 and tailDest 42, so the copies are {0,0,10}, {10,10,12}, {22,10,12},
  // {34,10,8} and {42,22,8}.
  const int32_t tailDest = extent - tail;
  if (middle > 0) {
    // Middle copies start right after the head and stop where the tail begins; the last one is
    // shortened to fit.
    for (int32_t x = pieces.head; x < tailDest; x += middle)
      out.push_back({x, pieces.head, std::min(middle, tailDest - x)});
  }
  if (tail > 0) out.push_back({tailDest, pieces.tailStart, tail});
  return out;
}

const char* SkinHitName(SkinHit hit) {
  switch (hit) {
    case SkinHit::kClient: return "client";
    case SkinHit::kCaption: return "caption";
    case SkinHit::kSystemMenu: return "system menu";
    case SkinHit::kClose: return "close";
    case SkinHit::kMinimize: return "minimize";
    case SkinHit::kMaximize: return "maximize";
    case SkinHit::kLeft: return "left";
    case SkinHit::kRight: return "right";
    case SkinHit::kTop: return "top";
    case SkinHit::kBottom: return "bottom";
    case SkinHit::kTopLeft: return "top-left";
    case SkinHit::kTopRight: return "top-right";
    case SkinHit::kBottomLeft: return "bottom-left";
    case SkinHit::kBottomRight: return "bottom-right";
  }
  // Reached only for a value outside the listed enumerators, since each enumerator has a case.
  return "?";
}

SkinRect SkinFrameGeometry::ButtonRect(const SkinButtonGeometry& b, int32_t width) const {
  // The image width is divided among cellCount cells, so an image 60 wide with 3 cells gives a
  // 20-pixel button. A zero or negative cellCount uses the whole width.
  int32_t cell = cellCount > 0 ? b.imageWidth / cellCount : b.imageWidth;
  // xCoord counts back from the right edge: width 400 and xCoord 50 put the left edge at 350.
  int32_t x = width - b.xCoord;
  return {x, b.yCoord, x + cell, b.yCoord + b.imageHeight};
}

SkinRect SkinFrameGeometry::TitleTextRect(int32_t width) const {
  // The right edge is where the top bitmap's tail starts once the bitmap is laid across the window
  // width. It equals LayBorder's tailDest when top.length equals topBitmapWidth.
  return {textShift, textShiftVert, top.tailStart + (width - topBitmapWidth), titleHeight};
}

int32_t SkinFrameGeometry::MinimumWidth() const { return leftBitmapWidth + rightBitmapWidth + topBitmapWidth; }
int32_t SkinFrameGeometry::MinimumHeight() const { return leftBitmapHeight + 20; }

SkinHit SkinFrameGeometry::HitTest(int32_t x, int32_t y, int32_t W, int32_t H, bool maximized) const {
  const int32_t T = titleHeight, L = leftWidth, R = rightWidth, B = bottomHeight;
  // Caption buttons are tested before anything else, so a button lying over a border or corner
  // takes the click.
  if (hasClose && ButtonRect(close, W).Contains(x, y)) return SkinHit::kClose;
  if (minimizeBox && hasMinimize && ButtonRect(minimize, W).Contains(x, y)) return SkinHit::kMinimize;
  if (maximizeBox && hasMaximize) {
    // When the window is maximized and the skin has a second action-1 button, the rectangle of
    // that restore button is tested instead of the maximize one.
    const SkinButtonGeometry& shown = maximized && hasRestore ? restore : maximize;
    if (ButtonRect(shown, W).Contains(x, y)) return SkinHit::kMaximize;
  }
  if (IconRect().Contains(x, y)) return SkinHit::kSystemMenu;
  if (resizable && !maximized) {
    struct Area {
      SkinRect rect;
      SkinHit hit;
    };
    // The table's order matters where areas overlap (small windows, odd skins).
    const Area areas[] = {
        {{0, 0, L, T}, SkinHit::kTopLeft},
        {{W - L, 0, W, T}, SkinHit::kTopRight},
        {{0, H - B, L, H}, SkinHit::kBottomLeft},
        {{W - R, H - B, W, H}, SkinHit::kBottomRight},
        {{0, T, L, H - B}, SkinHit::kLeft},
        {{W - R, T, W, H - B}, SkinHit::kRight},
        {{L, H - B, W - R, H}, SkinHit::kBottom},
        {{L, 0, W - R, B}, SkinHit::kTop},  // as deep as the bottom border
    };
    // The first matching area wins, so corners take precedence over the edges that overlap them.
    for (const Area& a : areas)
      if (a.rect.Contains(x, y)) return a.hit;
  }
  // The caption strip begins at y 5, the icon's top, and lies between the side borders.
  if (SkinRect{L, 5, W - R, T}.Contains(x, y)) return SkinHit::kCaption;
  return SkinHit::kClient;
}

}  // namespace quorlux
