/*
 * Turns a drawer slot into bytes and back, and hashes it into a slot digest. SlotEncoder::Encode
 * writes the author, the count of shapes kept, the undo depth and then each shape as a tag, its
 * clock and its fields; images are written in full once and referred to by index after that. In
 * digest mode an image is named by its pixel hash and some fields are left out, so copies that
 * draw alike give equal bytes. SlotDecoder::Next reads one slot at a time and checks every read
 * against the bytes left, the fixed caps and the SlotDecodeLimits. Each shape is also checked
 * against the live stroke budget, and the order keys built from clock and author must rise.
 */
#include "canvas/shape_codec.h"

#include "drawing/raster_surface.h"
#include "drawing/shape_figures.h"
#include "drawing/shape_images.h"
#include "drawing/shape_patterned.h"
#include "drawing/shape_strokes.h"
#include "drawing/shape_text.h"
#include "drawing/stroke_budget.h"
#include "wire/msg_bodies.h"

#include <cstring>

namespace quorlux {
namespace {

// Shape type tags of the stream.
enum : uint8_t {
  kTagLine = 1, kTagArrow, kTagRectangle, kTagEllipse, kTagCircle, kTagPolygonEdge,
  kTagFreehand, kTagSpray, kTagEraser, kTagPatterned, kTagFill, kTagClear, kTagStamp,
  kTagPicture, kTagText,
};

// Maps signed values to unsigned so that small magnitudes give short varints: 0→0, -1→1, 1→2,
// -2→3. The arithmetic shift of v>>63 yields all ones for negatives.
uint64_t ZigZag(int64_t v) { return (static_cast<uint64_t>(v) << 1) ^ static_cast<uint64_t>(v >> 63); }
// Inverse of ZigZag: 3 → 1 ^ -1 = -2, and 2 → 1 ^ 0 = 1.
int64_t UnZigZag(uint64_t v) { return static_cast<int64_t>(v >> 1) ^ -static_cast<int64_t>(v & 1); }

// Hashes the RGBA bytes (four per pixel) with FNV-1a, then folds in the width shifted by 40 and
// the height. A 2×3 image hashes to Fnv1a(24 bytes) ^ (2<<40) ^ 3, so equal pixel bytes in a
// different shape give a different hash.
uint64_t PixelHash(const RasterSurface& image) {
  const auto* p = reinterpret_cast<const uint8_t*>(image.Pixels());
  std::size_t n = static_cast<std::size_t>(image.Width()) * static_cast<std::size_t>(image.Height()) * 4;
  uint64_t h = Fnv1a({p, n});
  return h ^ (static_cast<uint64_t>(image.Width()) << 40) ^ static_cast<uint64_t>(image.Height());
}

// The first cast that succeeds decides the tag, so a type that derives from one listed earlier
// takes the earlier tag. A type listed nowhere gets 0, which SlotDecoder::Shape rejects.
uint8_t TagOf(const Shape& s) {
  if (dynamic_cast<const LineShape*>(&s)) return kTagLine;
  if (dynamic_cast<const ArrowShape*>(&s)) return kTagArrow;
  if (dynamic_cast<const RectangleShape*>(&s)) return kTagRectangle;
  if (dynamic_cast<const EllipseShape*>(&s)) return kTagEllipse;
  if (dynamic_cast<const CircleShape*>(&s)) return kTagCircle;
  if (dynamic_cast<const PolygonEdge*>(&s)) return kTagPolygonEdge;
  if (dynamic_cast<const FreehandStroke*>(&s)) return kTagFreehand;
  if (dynamic_cast<const SprayStroke*>(&s)) return kTagSpray;
  if (dynamic_cast<const EraserStroke*>(&s)) return kTagEraser;
  if (dynamic_cast<const PatternedShape*>(&s)) return kTagPatterned;
  if (dynamic_cast<const FloodFillShape*>(&s)) return kTagFill;
  if (dynamic_cast<const ClearMarker*>(&s)) return kTagClear;
  if (dynamic_cast<const StampShape*>(&s)) return kTagStamp;
  if (dynamic_cast<const PictureShape*>(&s)) return kTagPicture;
  if (dynamic_cast<const TextShape*>(&s)) return kTagText;
  return 0;
}

// Whether `s` keeps within what live drawing lets one shape cost to draw
// (drawing/stroke_budget.h): widths and eraser sizes as records may carry
// them, and the stroke budget over its points (the budget of a stroke as
// its author drew it; the first point of a stroke costs nothing more).
bool Affordable(const Shape& s) {
  // Widths must lie in 0..kMaxCodecWidth; negatives are refused.
  auto width = [](int32_t w) { return w >= 0 && w <= kMaxCodecWidth; };
  // Replays the stroke through a fresh budget one segment at a time, as it was spent while
  // drawing, and fails at the first segment the budget refuses.
  auto pen = [](const std::vector<Point>& p, int32_t w) {
    StrokeBudget budget;
    for (std::size_t i = 1; i < p.size(); ++i)
      if (!budget.Spend(PenSegmentCost(p[i - 1], p[i], w))) return false;
    return true;
  };
  if (auto* t = dynamic_cast<const TwoPointShape*>(&s))
    return width(t->width) && FigureCost({t->x1, t->y1}, {t->x2, t->y2}, t->width) <= kMaxStrokeCost;
  if (auto* f = dynamic_cast<const FreehandStroke*>(&s)) return width(f->width) && pen(f->points, f->width);
  if (auto* e = dynamic_cast<const EraserStroke*>(&s)) return width(e->size) && pen(e->points, e->size);
  // A spray of n points costs n-1 blots. With kMaxStrokeCost / kSprayBlotCost = B, a spray of up
  // to B+1 points passes.
  if (auto* p = dynamic_cast<const SprayStroke*>(&s))
    return p->points.size() <= 1 || int64_t(p->points.size() - 1) <= kMaxStrokeCost / kSprayBlotCost;
  // A patterned shape may have at most kMaxCodecPatternPoints points, and each segment is spent
  // from a single budget. Once the loop finishes, control falls through to the final return true.
  if (auto* pat = dynamic_cast<const PatternedShape*>(&s)) {
    if (pat->points.size() > kMaxCodecPatternPoints) return false;
    StrokeBudget budget;
    for (std::size_t i = 1; i < pat->points.size(); ++i)
      if (!budget.Spend(PatternSegmentCost(pat->points[i - 1], pat->points[i]))) return false;
  }
  // Fills, clears, stamps, pictures and texts carry no stroke cost here.
  return true;
}

}  // namespace

// 64-bit FNV-1a: each byte is XORed in and then multiplied by the FNV prime. The seed lets a
// caller chain hashes across several spans.
uint64_t Fnv1a(std::span<const uint8_t> bytes, uint64_t h) {
  for (uint8_t b : bytes) {
    h ^= b;
    h *= 0x100000001b3ull;
  }
  return h;
}

// Encodes with the digest encoder and withLocal false, so shapes kept on this copy only never
// affect the digest.
uint64_t SlotDigest(uint32_t author, const ShapeList& shapes, int32_t undoDepth) {
  SlotEncoder e(true);
  e.Encode(author, shapes, undoDepth);
  return Fnv1a(e.Bytes());
}

// ---------------------------------------------------------------- encoder

void SlotEncoder::U32(uint32_t v) {
  // Little-endian: 0x11223344 is written as 44 33 22 11.
  for (int i = 0; i < 4; ++i) out_.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// LEB128 style, seven bits per byte, with the high bit set on every byte except the last. 300
// becomes AC 02, and a full 64-bit value takes ten bytes.
void SlotEncoder::Varint(uint64_t v) {
  while (v >= 0x80) {
    out_.push_back(static_cast<uint8_t>(v | 0x80));
    v >>= 7;
  }
  out_.push_back(static_cast<uint8_t>(v));
}

void SlotEncoder::Text(const std::string& s) {
  // Length as a varint, then the raw bytes with no terminator.
  Varint(s.size());
  out_.insert(out_.end(), s.begin(), s.end());
}

// Each point is written as the difference from the one before, starting from (0, 0). (10,5),(12,3)
// becomes deltas (10,5),(2,-2), which are zig-zagged to 20,10,4,3. The int64 subtraction cannot
// overflow for 32-bit coordinates.
void SlotEncoder::Points(const std::vector<Point>& points) {
  Varint(points.size());
  int64_t x = 0, y = 0;
  for (const Point& p : points) {
    Varint(ZigZag(int64_t{p.x} - x));
    Varint(ZigZag(int64_t{p.y} - y));
    x = p.x;
    y = p.y;
  }
}

// Caches the hash per surface address, so a surface shared by many shapes is hashed once for the
// encoder's life. try_emplace inserts 0 first, and only a fresh entry is filled.
uint64_t SlotEncoder::HashOf(const RasterSurface& image) {
  auto [it, fresh] = hashes_.try_emplace(&image, 0);
  if (fresh) it->second = PixelHash(image);
  return it->second;
}

void SlotEncoder::Image(const RasterSurface* image) {
  // Kind 0: no image, or an empty one.
  if (!image || image->IsEmpty()) {
    U8(0);
    return;
  }
  uint64_t hash = HashOf(*image);
  // Digest mode always writes the full 64-bit hash, low word first, and never the pixels, so no
  // index table is kept.
  if (digest_) {
    U8(1);
    U32(static_cast<uint32_t>(hash));
    U32(static_cast<uint32_t>(hash >> 32));
    return;
  }
  // The index of a new image is the number of distinct images written before it. It is 0 for the
  // first, which matches the order in which SlotDecoder::Image appends kind 1 images.
  auto [it, fresh] = images_.try_emplace(hash, static_cast<uint32_t>(images_.size()));
  if (!fresh) {
    // Kind 2: a reference to an image already written in this stream.
    U8(2);
    U32(it->second);
    return;
  }
  // Kind 1: width, height, then width×height×4 pixel bytes.
  U8(1);
  U32(static_cast<uint32_t>(image->Width()));
  U32(static_cast<uint32_t>(image->Height()));
  const auto* p = reinterpret_cast<const uint8_t*>(image->Pixels());
  out_.insert(out_.end(), p, p + static_cast<std::size_t>(image->Width()) * static_cast<std::size_t>(image->Height()) * 4);
}

void SlotEncoder::Encode(uint32_t author, const ShapeList& shapes, int32_t undoDepth, bool withLocal) {
  // The index from which shapes count as undone. 5 shapes with depth 2 give 3; a negative depth
  // gives 5 and a depth over 5 gives 0.
  const std::size_t firstUndone = shapes.size() - std::min<std::size_t>(shapes.size(), std::max(undoDepth, 0));
  uint32_t count = 0;
  int32_t depth = 0;
  // The count and the depth must cover only the shapes written. Five shapes with depth 2, where
  // shape 4 is local-only, give count 4 and depth 1 (only index 3 is both written and undone).
  for (std::size_t i = 0; i < shapes.size(); ++i) {
    if (!withLocal && shapes[i]->localOnly) continue;
    ++count;
    if (i >= firstUndone) ++depth;
  }
  U32(author);
  U32(count);
  I32(depth);
  for (const auto& shape : shapes)
    if (withLocal || !shape->localOnly) Shape(*shape);
}

// The field order in each branch must match SlotDecoder::Shape exactly, or every later shape would
// be misread.
void SlotEncoder::Shape(const quorlux::Shape& s) {
  const uint8_t tag = TagOf(s);
  U8(tag);
  U32(ClockOf(KeyOf(s)));
  // Any shape deriving from TwoPointShape: two corners, width, colour and pen style.
  if (auto* t = dynamic_cast<const TwoPointShape*>(&s)) {
    I32(t->x1), I32(t->y1), I32(t->x2), I32(t->y2), I32(t->width), U32(t->colour), U32(t->penStyle);
  } else if (auto* f = dynamic_cast<const FreehandStroke*>(&s)) {
    // The points follow the fixed fields so that they end the record.
    I32(f->width), U32(f->colour), U32(f->penStyle), Points(f->points);
  } else if (auto* p = dynamic_cast<const SprayStroke*>(&s)) {
    // Spray draws with its colour and points only, the eraser with its size
    // and points only; the author's copy and the others' may differ in the
    // unused fields (the eraser's colour is the pen's at home, 0 elsewhere).
    if (!digest_) I32(p->width), U32(p->penStyle);
    U32(p->colour), Points(p->points);
  } else if (auto* e = dynamic_cast<const EraserStroke*>(&s)) {
    if (!digest_) I32(e->width), U32(e->colour), U32(e->penStyle);
    I32(e->size), Points(e->points);
  } else if (auto* pat = dynamic_cast<const PatternedShape*>(&s)) {
    U8(static_cast<uint8_t>(pat->Style())), Points(pat->points);
  } else if (auto* fill = dynamic_cast<const FloodFillShape*>(&s)) {
    I32(fill->x), I32(fill->y), U32(fill->colour);
  } else if (auto* st = dynamic_cast<const StampShape*>(&s)) {
    I32(st->x), I32(st->y), Image(st->image.get());
  } else if (auto* pic = dynamic_cast<const PictureShape*>(&s)) {
    I32(pic->x), I32(pic->y), I32(pic->pictureId), U8(pic->stretch ? 1 : 0), Image(pic->image.get());
  } else if (auto* tx = dynamic_cast<const TextShape*>(&s)) {
    I32(tx->x1), I32(tx->y1);
    // The far corner is written only outside digest mode; SlotEncoder's constructor comment gives
    // the reason.
    if (!digest_) I32(tx->x2), I32(tx->y2);
    // A height of 14 turns into 13 at the first draw; both draw alike.
    U32(tx->colour), I32(tx->height == 14 ? 13 : tx->height), I32(tx->textId), Text(tx->text), Text(tx->faceName);
  }
}

// ---------------------------------------------------------------- decoder

bool SlotDecoder::U8(uint8_t& v) {
  if (pos_ >= in_.size()) return false;
  v = in_[pos_++];
  return true;
}

bool SlotDecoder::U32(uint32_t& v) {
  // pos_ never passes in_.size(), so the subtraction cannot wrap.
  if (in_.size() - pos_ < 4) return false;
  v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(in_[pos_ + i]) << (8 * i);
  pos_ += 4;
  return true;
}

bool SlotDecoder::I32(int32_t& v) {
  uint32_t u;
  if (!U32(u)) return false;
  v = static_cast<int32_t>(u);
  return true;
}

bool SlotDecoder::Varint(uint64_t& v) {
  v = 0;
  // At most ten bytes are read: shifts 0, 7, …, 63. A tenth byte that still has its high bit set
  // fails.
  for (int shift = 0; shift < 64; shift += 7) {
    uint8_t b;
    if (!U8(b)) return false;
    v |= static_cast<uint64_t>(b & 0x7F) << shift;
    if (!(b & 0x80)) return true;
  }
  return false;
}

bool SlotDecoder::Text(std::string& s, std::size_t max) {
  uint64_t n;
  // The length must be within the caller's cap and within the bytes left, checked before any
  // allocation.
  if (!Varint(n) || n > max || n > in_.size() - pos_) return false;
  s.assign(reinterpret_cast<const char*>(in_.data() + pos_), static_cast<std::size_t>(n));
  pos_ += static_cast<std::size_t>(n);
  return true;
}

bool SlotDecoder::Points(std::vector<Point>& points) {
  uint64_t n;
  // Every point takes at least two bytes.
  if (!Varint(n) || n > kMaxCodecPoints || n > (in_.size() - pos_) / 2) return false;
  points.resize(static_cast<std::size_t>(n));
  // x and y stay in 32 bits, so a step larger than 2^32 leaves the range
  // and is refused before it is added (the sum could not overflow then).
  constexpr int64_t kMaxStep = int64_t{1} << 32;
  int64_t x = 0, y = 0;
  for (Point& p : points) {
    uint64_t dx, dy;
    if (!Varint(dx) || !Varint(dy)) return false;
    const int64_t sx = UnZigZag(dx), sy = UnZigZag(dy);
    if (sx < -kMaxStep || sx > kMaxStep || sy < -kMaxStep || sy > kMaxStep) return false;
    x += sx;
    y += sy;
    // A sum that leaves int32 range is refused, even though each step alone passed.
    if (x < INT32_MIN || x > INT32_MAX || y < INT32_MIN || y > INT32_MAX) return false;
    p = {static_cast<int32_t>(x), static_cast<int32_t>(y)};
  }
  return true;
}

bool SlotDecoder::Image(std::shared_ptr<const RasterSurface>& image) {
  uint8_t kind;
  if (!U8(kind)) return false;
  // Kind 0 leaves `image` as the caller passed it (empty in every caller here).
  if (kind == 0) return true;
  if (kind == 2) {
    uint32_t index;
    // An index may only name an image already decoded earlier in this stream.
    if (!U32(index) || index >= images_.size()) return false;
    image = images_[index];
    return true;
  }
  if (kind != 1) return false;
  uint32_t w, h;
  // Zero sides are refused, because the encoder writes kind 0 for empty images. The side cap
  // bounds one image to 8192×8192×4 = 268,435,456 bytes before the byte checks.
  if (!U32(w) || !U32(h) || w == 0 || h == 0 || w > static_cast<uint32_t>(kMaxCodecImageSide) ||
      h > static_cast<uint32_t>(kMaxCodecImageSide))
    return false;
  std::size_t bytes = std::size_t{w} * h * 4;
  // The pixel bytes must be present and must fit what is left of the decoder's total budget.
  // decoded_ never passes totalBytes, so the subtraction does not wrap.
  if (bytes > in_.size() - pos_ || bytes > limits_.totalBytes - decoded_) return false;
  auto surface = std::make_shared<RasterSurface>(static_cast<int>(w), static_cast<int>(h));
  std::memcpy(surface->Pixels(), in_.data() + pos_, bytes);
  pos_ += bytes;
  decoded_ += bytes;
  // Appended so that later kind 2 indexes can share this surface.
  images_.push_back(surface);
  image = std::move(surface);
  return true;
}

std::unique_ptr<Shape> SlotDecoder::Shape(uint32_t author) {
  uint8_t tag;
  uint32_t clock;
  // A clock of 0 is refused; the key built from it would not rise above the initial previous key
  // of 0 in Next.
  if (!U8(tag) || !U32(clock) || clock == 0) return nullptr;
  std::unique_ptr<quorlux::Shape> out;
  // Every shape is built with serial 0; its place on the board comes from the order key set at the
  // end.
  auto twoPoint = [&]<class Figure>() -> std::unique_ptr<quorlux::Shape> {
    int32_t x1, y1, x2, y2, width;
    uint32_t colour, penStyle;
    if (!I32(x1) || !I32(y1) || !I32(x2) || !I32(y2) || !I32(width) || !U32(colour) || !U32(penStyle))
      return nullptr;
    return std::make_unique<Figure>(x1, y1, x2, y2, 0, colour, width, penStyle);
  };
  auto stroke = [&]<class Stroke>() -> std::unique_ptr<quorlux::Shape> {
    int32_t width;
    uint32_t colour, penStyle;
    if (!I32(width) || !U32(colour) || !U32(penStyle)) return nullptr;
    auto s = std::make_unique<Stroke>(0, colour, width, penStyle);
    if (!Points(s->points)) return nullptr;
    return s;
  };
  switch (tag) {
    case kTagLine: out = twoPoint.template operator()<LineShape>(); break;
    case kTagArrow: out = twoPoint.template operator()<ArrowShape>(); break;
    case kTagRectangle: out = twoPoint.template operator()<RectangleShape>(); break;
    case kTagEllipse: out = twoPoint.template operator()<EllipseShape>(); break;
    case kTagCircle: out = twoPoint.template operator()<CircleShape>(); break;
    case kTagPolygonEdge: out = twoPoint.template operator()<PolygonEdge>(); break;
    case kTagFreehand: out = stroke.template operator()<FreehandStroke>(); break;
    case kTagSpray: {
      int32_t width;
      uint32_t colour, penStyle;
      // Read in the order SprayStroke is encoded outside digest mode: width, pen style, colour.
      if (!I32(width) || !U32(penStyle) || !U32(colour)) return nullptr;
      auto sp = std::make_unique<SprayStroke>(0, colour, width, penStyle);
      if (!Points(sp->points)) return nullptr;
      out = std::move(sp);
      break;
    }
    case kTagEraser: {
      int32_t width, size;
      uint32_t colour, penStyle;
      if (!I32(width) || !U32(colour) || !U32(penStyle) || !I32(size)) return nullptr;
      // The EraserStroke constructor takes size before width, unlike the stream order.
      auto s = std::make_unique<EraserStroke>(0, colour, size, width, penStyle);
      if (!Points(s->points)) return nullptr;
      out = std::move(s);
      break;
    }
    case kTagPatterned: {
      uint8_t style;
      if (!U8(style)) return nullptr;
      // A style byte that MakePatternedShape does not accept yields null and fails the shape.
      std::unique_ptr<PatternedShape> s = MakePatternedShape(style, 0);
      if (!s || !Points(s->points)) return nullptr;
      out = std::move(s);
      break;
    }
    case kTagFill: {
      int32_t x, y;
      uint32_t colour;
      if (!I32(x) || !I32(y) || !U32(colour)) return nullptr;
      out = std::make_unique<FloodFillShape>(x, y, 0, colour);
      break;
    }
    case kTagClear: out = std::make_unique<ClearMarker>(0); break;
    case kTagStamp: {
      int32_t x, y;
      std::shared_ptr<const RasterSurface> image;
      if (!I32(x) || !I32(y) || !Image(image)) return nullptr;
      out = std::make_unique<StampShape>(0, x, y, std::move(image));
      break;
    }
    case kTagPicture: {
      int32_t x, y, id;
      uint8_t stretch;
      std::shared_ptr<const RasterSurface> image;
      if (!I32(x) || !I32(y) || !I32(id) || !U8(stretch) || !Image(image)) return nullptr;
      auto p = std::make_unique<PictureShape>(0, std::move(image), stretch != 0, x, y);
      p->pictureId = id;
      p->kind = kKindPicture;
      out = std::move(p);
      break;
    }
    case kTagText: {
      int32_t x1, y1, x2, y2, height, textId;
      uint32_t colour;
      std::string text, face;
      // Text and face lengths are capped at four times the record's limits. textId is narrowed to
      // 16 bits when the record is filled.
      if (!I32(x1) || !I32(y1) || !I32(x2) || !I32(y2) || !U32(colour) || !I32(height) || !I32(textId) ||
          !Text(text, 4 * kTextRecordMaxText) || !Text(face, 4 * kTextRecordMaxFace))
        return nullptr;
      TextRecord record;
      FillTextRecord(record, author, static_cast<uint16_t>(textId), 0, x1, y1, text, colour, face, height, x2, y2);
      auto t = std::make_unique<TextShape>(0, x1, y1, x2, y2, record);
      t->kind = kKindText;
      out = std::move(t);
      break;
    }
    default:
      return nullptr;
  }
  // Shapes that would cost more to draw than live drawing allows are refused like malformed ones.
  if (!out || !Affordable(*out)) return nullptr;
  out->order = MakeOrderKey(clock, author);
  return out;
}

std::optional<SlotContent> SlotDecoder::Next() {
  SlotContent slot;
  uint32_t count;
  // Author 0 is refused, and so is a count or depth that cannot be read.
  if (!U32(slot.author) || slot.author == 0 || !U32(count) || !I32(slot.undoDepth)) return std::nullopt;
  // Every shape takes at least five bytes.
  if (count > kMaxCodecShapes || count > limits_.shapesPerSlot || count > (in_.size() - pos_) / 5)
    return std::nullopt;
  // The depth counts undone shapes, so it must lie in 0..count.
  if (slot.undoDepth < 0 || static_cast<uint32_t>(slot.undoDepth) > count) return std::nullopt;
  slot.shapes.reserve(count);
  OrderKey previous = 0;
  std::size_t slotBytes = 0;
  for (uint32_t i = 0; i < count; ++i) {
    // Checked before each shape is decoded, so the bytes of earlier shapes are held to the limit
    // while the newest may still push the total past it.
    if (slotBytes > limits_.slotBytes) return std::nullopt;
    std::unique_ptr<quorlux::Shape> s = Shape(slot.author);
    // Keys must rise within a slot: the renderer bisects on them.
    if (!s || s->order <= previous) return std::nullopt;
    previous = s->order;
    const std::size_t bytes = s->MemoryBytes();
    slotBytes += bytes;
    // An image was counted once when it was decoded; its shape adds only
    // itself.
    const std::size_t own = s->kind == kKindPicture || dynamic_cast<const StampShape*>(s.get())
                                ? quorlux::Shape::kShapeBaseBytes
                                : bytes;
    if (own > limits_.totalBytes - decoded_) return std::nullopt;
    decoded_ += own;
    slot.shapes.push_back(std::move(s));
  }
  return slot;
}

}  // namespace quorlux
