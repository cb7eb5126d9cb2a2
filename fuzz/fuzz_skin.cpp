// Skin files and the frame geometry built from them.
//
// Input: 26 bytes of sizes (the border bitmaps, the button images, the
// window, a point and the window's style), then the skin file's content.
// The geometry is put together as ui/skin_window.cpp does after loading the
// bitmaps. Checked: the reader's bounds, bitmap paths that stay inside the
// skin's folder, border layouts that copy only from inside their bitmap and
// only into the border, and hit tests that name only what the frame has.

#include "skin/skin_definition.h"
#include "skin/skin_frame.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

using namespace quorlux;

namespace {

constexpr std::size_t kParams = 26;

struct Params {
  const uint8_t* p;
  std::size_t i = 0;
  // 1..limit
  int32_t Size(int32_t limit) {
    const int32_t v = (p[i] | p[i + 1] << 8) % limit + 1;
    i += 2;
    return v;
  }
  uint8_t Byte() { return p[i++]; }
};

void CheckPath(const std::string& folder, const std::string& path) {
  if (path.empty()) return;
  if (path.compare(0, folder.size(), folder) != 0) std::abort();
  const std::string last = path.substr(folder.size());
  if (last.empty() || last == "." || last == ".." || last.find('/') != std::string::npos ||
      last.find('\\') != std::string::npos)
    std::abort();
}

void CheckLayout(const BorderPieces& pieces, int32_t extent) {
  const std::vector<PieceCopy> copies = LayBorder(pieces, extent);
  if (extent > 0 && copies.size() > std::size_t(extent) + 2) std::abort();
  for (const PieceCopy& c : copies) {
    if (c.count <= 0 || c.sourceStart < 0 || c.sourceStart + c.count > pieces.length) std::abort();
    if (c.destStart + c.count > extent) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < kParams) return 0;
  static const std::string folder = "fuzz-skin-" + std::to_string(getpid()) + "/";
  static const bool made = std::filesystem::create_directories(folder);
  (void)made;
  const std::string path = folder + "skin.ini";
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data + kParams, 1, size - kParams, f);
    std::fclose(f);
  }
  const SkinDefinition d = ReadSkinFile(path);
  if (d.buttons.size() > 16 || d.buttonImgCount < 1 || d.buttonImgCount > 64) std::abort();
  for (const std::string* p : {&d.dialogBmp, &d.top, &d.left, &d.right, &d.bottom}) CheckPath(folder, *p);
  for (const SkinButtonDefinition& b : d.buttons) CheckPath(folder, b.image);

  // Bitmaps are at most kMaxImageSide (16384) on a side once decoded.
  Params in{data};
  const int32_t topW = in.Size(16384), topH = in.Size(256), leftW = in.Size(256), leftH = in.Size(16384);
  const int32_t rightW = in.Size(256), rightH = in.Size(16384), bottomW = in.Size(16384), bottomH = in.Size(256);
  const int32_t buttonW = in.Size(1024), buttonH = in.Size(256);
  const int32_t W = in.Size(8192) - 1, H = in.Size(8192) - 1;
  const uint8_t style = in.Byte(), point = in.Byte();

  SkinFrameGeometry g;
  g.resizable = style & 1;
  g.minimizeBox = style & 2;
  g.maximizeBox = style & 4;
  const bool maximized = style & 8;
  g.titleHeight = topH / 2;
  g.leftWidth = leftW / 2;
  g.rightWidth = rightW / 2;
  g.bottomHeight = bottomH / 2;
  g.topBitmapWidth = topW;
  g.leftBitmapWidth = leftW;
  g.leftBitmapHeight = leftH;
  g.rightBitmapWidth = rightW;
  g.top = MakeBorderPieces(topW, d.topKeys.head, d.topKeys.tail);
  g.left = MakeBorderPieces(leftH, d.leftKeys.head, d.leftKeys.tail);
  g.right = MakeBorderPieces(rightH, d.rightKeys.head, d.rightKeys.tail);
  g.bottom = MakeBorderPieces(bottomW, d.bottomKeys.head, d.bottomKeys.tail);
  g.cellCount = d.buttonImgCount;
  g.textShift = d.textShift;
  g.textShiftVert = d.textShiftVert;
  for (const SkinButtonDefinition& b : d.buttons) {
    SkinButtonGeometry geo{b.action, b.xCoord, b.yCoord, buttonW, buttonH};
    if (b.action == 0) {
      g.close = geo;
      g.hasClose = true;
    } else if (b.action == 1) {
      (g.hasMaximize ? g.restore : g.maximize) = geo;
      (g.hasMaximize ? g.hasRestore : g.hasMaximize) = true;
    } else if (b.action == 2) {
      g.minimize = geo;
      g.hasMinimize = true;
    }
  }

  for (const BorderPieces* p : {&g.top, &g.left, &g.right, &g.bottom}) {
    if (p->head < 0 || p->head > p->length || p->tailStart <= p->head) std::abort();
  }
  // The extents the painter lays the borders along.
  CheckLayout(g.top, W - g.rightWidth - g.leftWidth + 1);
  CheckLayout(g.left, H);
  CheckLayout(g.right, H);
  CheckLayout(g.bottom, W - g.leftWidth - g.rightWidth);

  const SkinRect title = g.TitleTextRect(W);
  (void)title;
  if (g.MinimumWidth() <= 0 || g.MinimumHeight() <= 0) std::abort();
  const int32_t xs[] = {0, W - 1, W / 2, (point & 15) * W / 15, g.leftWidth, W - g.rightWidth};
  const int32_t ys[] = {0, H - 1, H / 2, (point >> 4) * H / 15, g.titleHeight, H - g.bottomHeight};
  for (int32_t x : xs) {
    for (int32_t y : ys) {
      const SkinHit hit = g.HitTest(x, y, W, H, maximized);
      if (hit == SkinHit::kClose && !g.hasClose) std::abort();
      if (hit == SkinHit::kMinimize && !(g.minimizeBox && g.hasMinimize)) std::abort();
      if (hit == SkinHit::kMaximize && !(g.maximizeBox && g.hasMaximize)) std::abort();
      const bool edge = hit != SkinHit::kClient && hit != SkinHit::kCaption && hit != SkinHit::kSystemMenu &&
                        hit != SkinHit::kClose && hit != SkinHit::kMinimize && hit != SkinHit::kMaximize;
      if (edge && (!g.resizable || maximized)) std::abort();
      if (std::string(SkinHitName(hit)) == "?") std::abort();
    }
  }
  return 0;
}
