#pragma once
// RasterSurface: the software raster every shape draws on, identically on
// every peer. It follows one fixed set of pixel rules, those of the classic
// Windows graphics interface (which pixels a line, rectangle, ellipse or
// polygon covers), pinned down by the reference images in
// tests/data/gdi-golden/: every copy replays its peers' strokes on its own
// surface, so these rules, not the platform's drawing library, decide which
// pixels a stroke covers, and every copy shows the same picture.
//
// Pixels: one 32-bit word per pixel, 0xFFRRGGBB (QImage::Format_RGB32),
// rows top to bottom, no padding (stride == width). Colours in the API are
// 0x00BBGGRR (see drawing/colour.h).
//
// Every primitive clips to the surface first: any int coordinates are
// accepted (including ones far outside, near INT_MIN/INT_MAX); what lies
// outside the surface is simply not drawn. No call allocates more than the
// surface's own size.
//
// Scale: a surface may be made with a whole number of device pixels per
// pixel (Scaled; the screen on a high-density display). Its coordinates,
// Width(), Height(), Bounds() and the changed rectangle stay in logical
// pixels, each covering scale x scale device pixels; Pixels(), Row() and
// StrideBytes() are its device pixels. Pens draw `scale` times as wide,
// centred on the logical pixel's middle, text is drawn from a font `scale`
// times as high, and a surface of another scale is copied by
// nearest-neighbour stretching. At scale 1 every rule above is exact; at a
// larger scale a figure covers what its 1x pixels cover scaled, up to a
// device pixel at round ends and curves. Only the screen is scaled: saved,
// compared and sent boards are always 1x.
//
// Not thread-safe; one thread draws on a surface at a time (the app thread).

#include <cstddef>
#include <climits>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "drawing/colour.h"
#include "drawing/elliptic_region.h"
#include "drawing/geometry.h"

namespace quorlux {

class Font;  // drawing/text_font.h

// Storage of a surface's pixels. Buffers of 4 MiB and more are aligned to
// 2 MiB and offered to the kernel as transparent huge pages: a document of
// tens of megapixels then costs a few hundred page faults on its first
// fill instead of tens of thousands (which, on a virtual machine, took the
// better part of a second for a 64-Mpixel document).
void* AllocatePixelBuffer(std::size_t bytes);
void FreePixelBuffer(void* p, std::size_t bytes) noexcept;

template <class T>
struct PixelAllocator {
  using value_type = T;
  PixelAllocator() = default;
  template <class U>
  PixelAllocator(const PixelAllocator<U>&) {}
  T* allocate(std::size_t n) { return static_cast<T*>(AllocatePixelBuffer(n * sizeof(T))); }
  void deallocate(T* p, std::size_t n) noexcept { FreePixelBuffer(p, n * sizeof(T)); }
  friend bool operator==(const PixelAllocator&, const PixelAllocator&) { return true; }
};

// How the pen (and brush) combine with what is already on the surface.
enum class PenMode {
  kCopy,    // the pixel becomes the pen colour
  kNotXor,  // the pixel becomes NOT(pixel XOR pen colour) (rubber bands)
};

struct Pen {
  // 0 and 1: single-pixel lines. Above 1: a band of that width centred on the
  // path, with round caps and round joins.
  int width = 1;
  Colour colour = kBlack;
  friend bool operator==(const Pen&, const Pen&) = default;
};

struct Brush {
  bool hollow = true;  // true: no fill
  Colour colour = kWhite;
  static Brush Solid(Colour c) { return Brush{false, c}; }
  static Brush Hollow() { return Brush{}; }
  friend bool operator==(const Brush&, const Brush&) = default;
};

// Options of DrawText.
struct TextLayout {
  bool clip = true;  // clip the glyphs to the rectangle
};

class RasterSurface {
 public:
  // Largest surface side and pixel count accepted; larger requests give an
  // empty (0 x 0) surface.
  static constexpr int kMaxSide = 16384;
  static constexpr std::int64_t kMaxPixels = std::int64_t(64) * 1024 * 1024;
  // Largest device pixels per pixel.
  static constexpr int kMaxScale = 8;

  RasterSurface() = default;
  // A surface of width x height pixels filled with `fill`. Sizes below 0 or
  // above the limits give an empty surface (check IsEmpty()).
  RasterSurface(int width, int height, Colour fill = kWhite);

  RasterSurface(const RasterSurface&) = default;
  RasterSurface& operator=(const RasterSurface&) = default;
  RasterSurface(RasterSurface&&) noexcept = default;
  RasterSurface& operator=(RasterSurface&&) noexcept = default;
  ~RasterSurface();

  // A surface of width x height logical pixels, each scale x scale device
  // pixels (1 <= scale <= kMaxScale), filled with `fill`. Empty when the
  // device size is over the limits above.
  static RasterSurface Scaled(int width, int height, int scale, Colour fill = kWhite);

  // A new off-screen surface of the given size (white), with default state.
  RasterSurface CreateCompatible(int width, int height) const {
    return RasterSurface(width, height);
  }

  // Logical size.
  int Width() const { return logicalWidth_; }
  int Height() const { return logicalHeight_; }
  bool IsEmpty() const { return width_ <= 0 || height_ <= 0; }
  Rect Bounds() const { return Rect{0, 0, logicalWidth_, logicalHeight_}; }
  // Device pixels per logical pixel, and the size in device pixels.
  int Scale() const { return scale_; }
  int DeviceWidth() const { return width_; }
  int DeviceHeight() const { return height_; }

  // Pixel memory: DeviceHeight() rows of DeviceWidth() words, 0xFFRRGGBB.
  Pixel* Pixels() { return pixels_.data(); }
  const Pixel* Pixels() const { return pixels_.data(); }
  Pixel* Row(int y) { return pixels_.data() + std::size_t(y) * std::size_t(width_); }
  const Pixel* Row(int y) const { return pixels_.data() + std::size_t(y) * std::size_t(width_); }
  std::size_t StrideBytes() const { return std::size_t(width_) * sizeof(Pixel); }

  // Fills the whole surface with `colour` (ignores the pen mode).
  void Clear(Colour colour = kWhite);

  // ---- changed pixels ----
  // The smallest rectangle holding every pixel that a call of this class
  // wrote since the surface was made or since the last TakeChanged (empty:
  // none). A repaint copies only that much. Writes through Pixels() and
  // Row() are not seen: whoever writes there reports it with NoteChanged.
  // Logical pixels (a part-covered logical pixel counts as changed).
  Rect ChangedRect() const { return scale_ == 1 ? changed_ : ToLogical(changed_); }
  Rect TakeChanged() {
    const Rect r = ChangedRect();
    changed_ = Rect{};
    return r;
  }
  // Every pixel counts as changed.
  void NoteAllChanged() {
    if (!IsEmpty()) changed_ = Rect{0, 0, width_, height_};
  }
  // Adds left .. right - 1, top .. bottom - 1 in device pixels (already
  // clipped, not empty).
  void NoteChanged(int left, int top, int right, int bottom) {
    if (changed_.IsEmpty()) {
      changed_ = Rect{left, top, right, bottom};
      return;
    }
    if (left < changed_.left) changed_.left = left;
    if (top < changed_.top) changed_.top = top;
    if (right > changed_.right) changed_.right = right;
    if (bottom > changed_.bottom) changed_.bottom = bottom;
  }

  // ---- drawing state ----
  void SelectPen(int width, Colour colour);
  void SelectPen(const Pen& pen) { SelectPen(pen.width, pen.colour); }
  const Pen& CurrentPen() const { return state_.pen; }
  void SelectSolidBrush(Colour colour) { state_.brush = Brush::Solid(colour); }
  void SelectHollowBrush() { state_.brush = Brush::Hollow(); }
  void SelectBrush(const Brush& brush) { state_.brush = brush; }
  const Brush& CurrentBrush() const { return state_.brush; }
  void SetPenMode(PenMode mode) { state_.mode = mode; }
  PenMode CurrentPenMode() const { return state_.mode; }
  Point CurrentPosition() const { return state_.position; }
  // Text colour for DrawText (the background is always transparent).
  void SetTextColour(Colour colour) { state_.textColour = colour; }
  Colour TextColour() const { return state_.textColour; }
  // The font DrawText and TextExtent use (null: the default font).
  void SelectFont(std::shared_ptr<const Font> font) { state_.font = std::move(font); }
  const std::shared_ptr<const Font>& CurrentFont() const { return state_.font; }

  // Pushes / pops pen, brush, pen mode, position, text colour and font.
  // Restore without a matching Save does nothing.
  void SaveState();
  void RestoreState();

  // ---- pixels ----
  // Sets one pixel (always copy mode, as the platform does).
  void SetPixel(int x, int y, Colour colour);
  // The pixel's colour, or kInvalidColour outside the surface.
  Colour GetPixel(int x, int y) const;

  // ---- lines and figures (current pen, brush and pen mode) ----
  void MoveTo(int x, int y);
  // With a 1-pixel pen the end pixel is not drawn; a LineTo to the current
  // position then draws nothing. Wider pens draw round caps, so a LineTo to
  // the current position draws a dot of the pen's width.
  void LineTo(int x, int y);
  // Open polyline with round joins (wide pens); for a 1-pixel pen the same
  // as MoveTo(p0) and LineTo(p1..pn-1). Leaves the position unchanged.
  void Polyline(std::span<const Point> points);
  // Outline with the pen, interior with the brush; corners are normalised and
  // the figure covers left .. right - 1, top .. bottom - 1.
  void Rectangle(int left, int top, int right, int bottom);
  void Ellipse(int left, int top, int right, int bottom);
  // Closed polygon: outline with the pen, interior with the brush
  // (alternate / even-odd fill).
  void Polygon(std::span<const Point> points);

  // Fills left .. right - 1, top .. bottom - 1 with `colour` (copy mode, no
  // outline). The corners are not normalised: an inverted rect fills nothing.
  void FillRect(const Rect& rect, Colour colour);
  // Paints every pixel of `region` with `colour` (copy mode).
  void FillRegion(const EllipticRegion& region, Colour colour);

  // Surface flood fill: replaces the 4-connected area of pixels equal to
  // `surfaceColour` that contains (x, y) with the current brush. Nothing
  // happens when (x, y) is outside, the pixel there differs from
  // `surfaceColour`, or the brush is hollow. Memory: O(surface size) at most.
  void FloodFill(int x, int y, Colour surfaceColour);

  // ---- copies between surfaces (src may be *this for Blit) ----
  // Copies a width x height block from src (sx, sy) to (dx, dy); parts
  // outside either surface are skipped.
  void Blit(int dx, int dy, int width, int height, const RasterSurface& src, int sx, int sy);
  // Copies src's rectangle into dst's rectangle with nearest-neighbour
  // scaling (mirroring when a rectangle is reversed).
  void StretchBlit(const Rect& dst, const RasterSurface& src, const Rect& srcRect);
  // As StretchBlit, but source pixels equal to `key` are not copied.
  void TransparentBlit(const Rect& dst, const RasterSurface& src, const Rect& srcRect, Colour key);

  // ---- text (UTF-8; implemented in raster_text.cpp) ----
  // Draws `utf8` into `rect`: left-aligned, from the top, a new line at every
  // "\n" (no word wrap), transparent background, clipped to the rectangle
  // (and the surface). Uses the current font and text colour.
  void DrawText(const Rect& rect, std::string_view utf8, TextLayout layout = {});
  // Width and height of one line of text (no line breaks interpreted) with
  // the current font; height is the font's cell height.
  Size TextExtent(std::string_view utf8) const;

 private:
  struct State {
    Pen pen;
    Brush brush;
    PenMode mode = PenMode::kCopy;
    Point position;
    Colour textColour = kBlack;
    std::shared_ptr<const Font> font;
  };

  friend class RasterPainter;  // the primitives (raster_painter.h)

  // Device rectangle -> the logical pixels it touches.
  Rect ToLogical(const Rect& device) const;
  // The device point at the middle of logical pixel (x, y).
  std::int64_t DeviceCentre(std::int64_t v) const { return v * scale_ + scale_ / 2; }
  // Where the current pen's path runs in device pixels: through the middle
  // of a pixel for an odd width, on its top-left corner for an even one,
  // so that a pen's band covers exactly its 1x pixels scaled.
  std::int64_t PenCentre(std::int64_t v) const {
    return v * scale_ + (state_.pen.width % 2 ? scale_ / 2 : 0);
  }
  // Blit between surfaces of one scale (device copy) or of two (stretch).
  void BlitScaled(int dx, int dy, int width, int height, const RasterSurface& src, int sx, int sy);
  // While it lives the pen is `scale` times as wide, as the painter, which
  // works in device pixels, must see it.
  class DevicePen {
   public:
    explicit DevicePen(RasterSurface& s) : s_(s), width_(s.state_.pen.width) {
      const std::int64_t w = std::int64_t(width_) * s.scale_;
      s.state_.pen.width = w > INT32_MAX ? INT32_MAX : int(w);
    }
    ~DevicePen() { s_.state_.pen.width = width_; }
    DevicePen(const DevicePen&) = delete;
    DevicePen& operator=(const DevicePen&) = delete;

   private:
    RasterSurface& s_;
    int width_;
  };

  int width_ = 0;   // device pixels
  int height_ = 0;
  int logicalWidth_ = 0;
  int logicalHeight_ = 0;
  int scale_ = 1;
  std::vector<Pixel, PixelAllocator<Pixel>> pixels_;
  Rect changed_;
  State state_;
  std::vector<State> saved_;
};

}  // namespace quorlux
