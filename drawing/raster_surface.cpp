#include "drawing/raster_surface.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <cstring>
#include <new>

#include <sys/mman.h>

#include "base/check.h"
#include "drawing/raster_painter.h"
#include "drawing/span_fill.h"

namespace quorlux {

namespace {
constexpr std::size_t kHugePage = std::size_t(2) << 20;
constexpr std::size_t kHugeFrom = std::size_t(4) << 20;

// A block copy cut to what lies inside both surfaces: `width` x `height`
// from (sx, sy) of a source `srcW` x `srcH` to (dx, dy) of a destination
// `dstW` x `dstH`, all in one unit (device or logical pixels). 64-bit, so
// that no sum of int coordinates can overflow.
struct BlitBox {
  std::int64_t dx, dy, sx, sy, width, height;
  bool IsEmpty() const { return width <= 0 || height <= 0; }
};

BlitBox ClipBlit(std::int64_t dx, std::int64_t dy, std::int64_t width, std::int64_t height, std::int64_t sx,
                 std::int64_t sy, std::int64_t dstW, std::int64_t dstH, std::int64_t srcW, std::int64_t srcH) {
  // Cut the low sides until both corners are inside, then the high sides.
  const std::int64_t cutX = std::max<std::int64_t>({0, -dx, -sx});
  const std::int64_t cutY = std::max<std::int64_t>({0, -dy, -sy});
  BlitBox b{dx + cutX, dy + cutY, sx + cutX, sy + cutY, width - cutX, height - cutY};
  b.width = std::min({b.width, dstW - b.dx, srcW - b.sx});
  b.height = std::min({b.height, dstH - b.dy, srcH - b.sy});
  return b;
}
}  // namespace

void* AllocatePixelBuffer(std::size_t bytes) {
  if (bytes < kHugeFrom) return ::operator new(bytes);
  const std::size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
  void* p = std::aligned_alloc(kHugePage, rounded);
  if (!p) throw std::bad_alloc();
  madvise(p, rounded, MADV_HUGEPAGE);  // a hint; without huge pages all still works
  return p;
}

void FreePixelBuffer(void* p, std::size_t bytes) noexcept {
  if (bytes < kHugeFrom) ::operator delete(p);
  else std::free(p);
}

RasterSurface::RasterSurface(int width, int height, Colour fill) {
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide ||
      std::int64_t(width) * height > kMaxPixels) {
    return;  // empty surface
  }
  width_ = logicalWidth_ = width;
  height_ = logicalHeight_ = height;
  pixels_.assign(std::size_t(width) * std::size_t(height), ToPixel(fill));
  NoteAllChanged();
}

RasterSurface RasterSurface::Scaled(int width, int height, int scale, Colour fill) {
  QX_CHECK(scale >= 1 && scale <= kMaxScale, "surface scale out of range");
  if (width <= 0 || height <= 0 || width > kMaxSide / scale || height > kMaxSide / scale) return {};
  RasterSurface s(width * scale, height * scale, fill);
  if (s.IsEmpty()) return s;
  s.scale_ = scale;
  s.logicalWidth_ = width;
  s.logicalHeight_ = height;
  return s;
}

Rect RasterSurface::ToLogical(const Rect& device) const {
  if (device.IsEmpty()) return {};
  return Rect{device.left / scale_, device.top / scale_, (device.right + scale_ - 1) / scale_,
              (device.bottom + scale_ - 1) / scale_};
}

RasterSurface::~RasterSurface() = default;

void RasterSurface::Clear(Colour colour) {
  FillPixels(pixels_.data(), pixels_.size(), ToPixel(colour));
  NoteAllChanged();
}

void RasterSurface::SelectPen(int width, Colour colour) {
  state_.pen.width = width < 1 ? 1 : width;
  state_.pen.colour = colour & 0x00FFFFFFu;
}

void RasterSurface::SaveState() { saved_.push_back(state_); }

void RasterSurface::RestoreState() {
  if (saved_.empty()) return;
  state_ = std::move(saved_.back());
  saved_.pop_back();
}

void RasterSurface::SetPixel(int x, int y, Colour colour) {
  if (x < 0 || y < 0 || x >= logicalWidth_ || y >= logicalHeight_) return;
  if (scale_ != 1) {
    FillRect(Rect{x, y, x + 1, y + 1}, colour);
    return;
  }
  Row(y)[x] = ToPixel(colour);
  NoteChanged(x, y, x + 1, y + 1);
}

Colour RasterSurface::GetPixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= logicalWidth_ || y >= logicalHeight_) return kInvalidColour;
  return FromPixel(Row(int(DeviceCentre(y)))[DeviceCentre(x)]);
}

void RasterSurface::FillRect(const Rect& rect, Colour colour) {
  int l = std::max(rect.left, 0);
  int t = std::max(rect.top, 0);
  int r = std::min(rect.right, logicalWidth_);
  int b = std::min(rect.bottom, logicalHeight_);
  if (l >= r || t >= b) return;
  l *= scale_;
  t *= scale_;
  r *= scale_;
  b *= scale_;
  const Pixel p = ToPixel(colour);
  for (int y = t; y < b; ++y) FillPixels(Row(y) + l, std::size_t(r - l), p);
  NoteChanged(l, t, r, b);
}

void RasterSurface::FillRegion(const EllipticRegion& region, Colour colour) {
  const Rect& bb = region.Bounds();
  const int t = std::max(bb.top, 0);
  const int b = std::min(bb.bottom, logicalHeight_);
  const Pixel p = ToPixel(colour);
  for (int y = t; y < b; ++y) {
    const auto span = region.RowSpan(y);
    const int l = std::max(span.left, 0);
    const int r = std::min(span.right, logicalWidth_);
    if (l < r) {
      const int dl = l * scale_, dr = r * scale_;
      for (int dy = y * scale_; dy < (y + 1) * scale_; ++dy) FillPixels(Row(dy) + dl, std::size_t(dr - dl), p);
      NoteChanged(dl, y * scale_, dr, (y + 1) * scale_);
    }
  }
}

void RasterSurface::FloodFill(int x, int y, Colour surfaceColour) {
  if (state_.brush.hollow) return;
  if (x < 0 || y < 0 || x >= logicalWidth_ || y >= logicalHeight_) return;
  // A scaled surface fills its device pixels from the seed's middle.
  x = int(DeviceCentre(x));
  y = int(DeviceCentre(y));
  const Pixel target = ToPixel(surfaceColour);
  if (Row(y)[x] != target) return;
  // Scanline fill. Filled pixels are first marked in a mask so that a brush
  // colour equal to the target (or an inverting pen mode) cannot loop.
  std::vector<std::uint8_t> done(std::size_t(width_) * std::size_t(height_), 0);
  auto inside = [&](int px, int py) {
    const std::size_t i = std::size_t(py) * std::size_t(width_) + std::size_t(px);
    return !done[i] && Row(py)[px] == target;
  };
  struct Seed {
    int x, y;
  };
  std::vector<Seed> stack{{x, y}};
  RasterPainter painter(*this);
  painter.BeginBrush();
  while (!stack.empty()) {
    const Seed s = stack.back();
    stack.pop_back();
    if (!inside(s.x, s.y)) continue;
    int l = s.x;
    int r = s.x;
    std::uint8_t* doneRow = done.data() + std::size_t(s.y) * std::size_t(width_);
    while (l > 0 && inside(l - 1, s.y)) --l;
    while (r + 1 < width_ && inside(r + 1, s.y)) ++r;
    std::fill(doneRow + l, doneRow + r + 1, 1);
    for (int ny : {s.y - 1, s.y + 1}) {
      if (ny < 0 || ny >= height_) continue;
      bool inRun = false;
      for (int i = l; i <= r; ++i) {
        const bool in = inside(i, ny);
        if (in && !inRun) stack.push_back({i, ny});
        inRun = in;
      }
    }
    painter.Span(s.y, l, r + 1);
  }
}

void RasterSurface::Blit(int dx, int dy, int width, int height, const RasterSurface& src, int sx,
                         int sy) {
  if (width <= 0 || height <= 0) return;
  if (scale_ != 1 || src.scale_ != 1) {
    BlitScaled(dx, dy, width, height, src, sx, sy);
    return;
  }
  const BlitBox b = ClipBlit(dx, dy, width, height, sx, sy, width_, height_, src.width_, src.height_);
  if (b.IsEmpty()) return;
  // Within one surface the rectangles may overlap: copy row by row in the
  // direction that never reads a row already written.
  const bool upward = (&src == this) && b.dy > b.sy;
  for (std::int64_t i = 0; i < b.height; ++i) {
    const std::int64_t r = upward ? b.height - 1 - i : i;
    const Pixel* from = src.Row(int(b.sy + r)) + b.sx;
    Pixel* to = Row(int(b.dy + r)) + b.dx;
    std::memmove(to, from, std::size_t(b.width) * sizeof(Pixel));
  }
  NoteChanged(int(b.dx), int(b.dy), int(b.dx + b.width), int(b.dy + b.height));
}

namespace {

// Maps destination index i (0 .. dstLen-1) to a source index by sampling the
// middle of the destination pixel; negative lengths mirror.
struct AxisMap {
  std::int64_t dstStart, dstLen, srcStart, srcLen;
  std::int64_t Source(std::int64_t i) const {
    // Source coordinate of destination pixel centre (i + 0.5) in exact
    // integer arithmetic: srcStart + floor((2i + 1) * srcLen / (2 * dstLen)).
    const __int128 num = __int128(2 * i + 1) * srcLen;
    const __int128 den = __int128(2) * dstLen;
    __int128 q = num / den;
    if ((num % den != 0) && ((num < 0) != (den < 0))) --q;
    return srcStart + std::int64_t(q);
  }
};

// A rectangle in device pixels (a scaled logical one may not fit in int).
struct DeviceRect {
  std::int64_t left, top, right, bottom;
  DeviceRect(const Rect& r, int scale)
      : left(std::int64_t(r.left) * scale), top(std::int64_t(r.top) * scale),
        right(std::int64_t(r.right) * scale), bottom(std::int64_t(r.bottom) * scale) {}
};

}  // namespace

static void StretchCopy(RasterSurface& dst, const DeviceRect& d, const RasterSurface& src, const DeviceRect& s,
                        bool useKey, Colour key) {
  std::int64_t dl = d.left, dr = d.right, dt = d.top, db = d.bottom;
  std::int64_t sw = s.right - s.left, sh = s.bottom - s.top;
  if (dr == dl || db == dt || sw == 0 || sh == 0) return;
  // A reversed destination rectangle mirrors: normalise it and flip the
  // source direction instead.
  std::int64_t sl = s.left, st = s.top;
  if (dr < dl) {
    std::swap(dl, dr);
    sl = s.right;
    sw = -sw;
  }
  if (db < dt) {
    std::swap(dt, db);
    st = s.bottom;
    sh = -sh;
  }
  // With a reversed direction (negative length) Source() counts down from
  // the far edge: right + floor(-(k + 0.5)) = right - 1 - k.
  AxisMap mx{dl, dr - dl, sl, sw};
  AxisMap my{dt, db - dt, st, sh};
  const std::int64_t x0 = std::max<std::int64_t>(dl, 0), x1 = std::min<std::int64_t>(dr, dst.DeviceWidth());
  const std::int64_t y0 = std::max<std::int64_t>(dt, 0), y1 = std::min<std::int64_t>(db, dst.DeviceHeight());
  if (x0 >= x1 || y0 >= y1) return;
  const Pixel keyPixel = ToPixel(key);
  std::vector<std::int32_t> cols(std::size_t(x1 - x0));
  for (std::int64_t x = x0; x < x1; ++x) {
    const std::int64_t sx = mx.Source(x - dl);
    cols[std::size_t(x - x0)] = (sx < 0 || sx >= src.DeviceWidth()) ? -1 : std::int32_t(sx);
  }
  for (std::int64_t y = y0; y < y1; ++y) {
    const std::int64_t sy = my.Source(y - dt);
    if (sy < 0 || sy >= src.DeviceHeight()) continue;
    const Pixel* from = src.Row(int(sy));
    Pixel* to = dst.Row(int(y));
    for (std::int64_t x = x0; x < x1; ++x) {
      const std::int32_t sx = cols[std::size_t(x - x0)];
      if (sx < 0) continue;
      const Pixel p = from[sx];
      if (useKey && p == keyPixel) continue;
      to[x] = p;
    }
  }
  dst.NoteChanged(int(x0), int(y0), int(x1), int(y1));
}

void RasterSurface::StretchBlit(const Rect& dst, const RasterSurface& src, const Rect& srcRect) {
  const DeviceRect d(dst, scale_), s(srcRect, src.scale_);
  if (&src == this) {
    const RasterSurface copy = src;
    StretchCopy(*this, d, copy, s, false, 0);
    return;
  }
  StretchCopy(*this, d, src, s, false, 0);
}

void RasterSurface::TransparentBlit(const Rect& dst, const RasterSurface& src, const Rect& srcRect,
                                    Colour key) {
  const DeviceRect d(dst, scale_), s(srcRect, src.scale_);
  if (&src == this) {
    const RasterSurface copy = src;
    StretchCopy(*this, d, copy, s, true, key);
    return;
  }
  StretchCopy(*this, d, src, s, true, key);
}

void RasterSurface::BlitScaled(int dx, int dy, int width, int height, const RasterSurface& src, int sx,
                               int sy) {
  // Clip in logical pixels (each surface's device size is a whole number of
  // them), then copy device pixels.
  const BlitBox b =
      ClipBlit(dx, dy, width, height, sx, sy, logicalWidth_, logicalHeight_, src.logicalWidth_, src.logicalHeight_);
  if (b.IsEmpty()) return;
  const Rect d{int(b.dx), int(b.dy), int(b.dx + b.width), int(b.dy + b.height)};
  const Rect s{int(b.sx), int(b.sy), int(b.sx + b.width), int(b.sy + b.height)};
  if (src.scale_ != scale_ || &src == this) {
    StretchBlit(d, src, s);
    return;
  }
  const int k = scale_;
  for (std::int64_t r = 0; r < b.height * k; ++r)
    std::memcpy(Row(int(b.dy * k + r)) + b.dx * k, src.Row(int(b.sy * k + r)) + b.sx * k,
                std::size_t(b.width * k) * sizeof(Pixel));
  NoteChanged(int(b.dx * k), int(b.dy * k), int((b.dx + b.width) * k), int((b.dy + b.height) * k));
}

}  // namespace quorlux
