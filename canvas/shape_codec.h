#pragma once
// The byte form of a drawer slot, for sending a slot whole (a user entering
// a group, a copy that missed records) and for the slot digest. Format in
// docs/protocol.md ("Board sync"). Little-endian; points as zig-zag varint
// differences; each distinct stamp or picture image travels once per
// stream. Decoding treats its input as hostile: every count, length and
// size is checked against what is left and against fixed caps.

#include "canvas/order_key.h"
#include "drawing/shape_store.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <map>
#include <optional>
#include <span>
#include <vector>

namespace quorlux {

inline constexpr std::size_t kMaxCodecPoints = 1000000;      // per shape
inline constexpr int32_t kMaxCodecImageSide = 8192;          // pixels
inline constexpr uint32_t kMaxCodecShapes = 1u << 20;        // per slot
inline constexpr int32_t kMaxCodecWidth = 1000;              // pen widths and eraser sizes, pixels
inline constexpr std::size_t kMaxCodecPatternPoints = 20000;  // per patterned stroke

// What one decoder may build, so that a stream costs what it decodes to and
// no more than this. Bytes are counted like Shape::MemoryBytes.
struct SlotDecodeLimits {
  uint32_t shapesPerSlot = kMaxCodecShapes;
  // A slot's shapes before its newest may hold at most this (the history
  // bound: the newest shape may pass it).
  std::size_t slotBytes = SIZE_MAX;
  // Everything decoded by one decoder, each distinct image once.
  std::size_t totalBytes = SIZE_MAX;
};

// One slot as it travels: the author, his shapes with their clocks (their
// keys are the clock and the author) and his undo depth.
struct SlotContent {
  uint32_t author = 0;
  int32_t undoDepth = 0;
  ShapeList shapes;
};

class SlotEncoder {
 public:
  // `forDigest`: images are named by a hash instead of their pixels, and a
  // text's far corner is left out (the author stores the measured box, the
  // others the box the record names; both draw the same).
  explicit SlotEncoder(bool forDigest = false) : digest_(forDigest) {}

  // Shapes kept on this copy only are left out (and the undo depth counts
  // only the shapes written) unless `withLocal`.
  void Encode(uint32_t author, const ShapeList& shapes, int32_t undoDepth, bool withLocal = false);
  const std::vector<uint8_t>& Bytes() const { return out_; }
  std::vector<uint8_t> Take() { return std::move(out_); }

 private:
  void Shape(const quorlux::Shape& shape);
  void Image(const RasterSurface* image);
  uint64_t HashOf(const RasterSurface& image);
  void Points(const std::vector<Point>& points);
  void U8(uint8_t v) { out_.push_back(v); }
  void U32(uint32_t v);
  void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
  void Varint(uint64_t v);
  void Text(const std::string& s);

  bool digest_;
  std::vector<uint8_t> out_;
  std::map<uint64_t, uint32_t> images_;  // pixel hash -> index in this stream
  // Shared images are hashed once per encoder.
  std::map<const RasterSurface*, uint64_t> hashes_;
};

class SlotDecoder {
 public:
  explicit SlotDecoder(std::span<const uint8_t> bytes, SlotDecodeLimits limits = {})
      : in_(bytes), limits_(limits) {}
  // The next slot, or none when the bytes are malformed or pass a limit
  // (then stop). Image references share the image decoded first.
  std::optional<SlotContent> Next();
  bool AtEnd() const { return pos_ == in_.size(); }
  // Memory the decoded shapes and images take, each distinct image once.
  std::size_t DecodedBytes() const { return decoded_; }

 private:
  std::unique_ptr<quorlux::Shape> Shape(uint32_t author);
  bool Image(std::shared_ptr<const RasterSurface>& image);
  bool Points(std::vector<Point>& points);
  bool U8(uint8_t& v);
  bool U32(uint32_t& v);
  bool I32(int32_t& v);
  bool Varint(uint64_t& v);
  bool Text(std::string& s, std::size_t max);

  std::span<const uint8_t> in_;
  SlotDecodeLimits limits_;
  std::size_t pos_ = 0;
  std::size_t decoded_ = 0;
  std::vector<std::shared_ptr<const RasterSurface>> images_;
};

// 64-bit FNV-1a.
uint64_t Fnv1a(std::span<const uint8_t> bytes, uint64_t seed = 0xcbf29ce484222325ull);

// The digest of a slot: equal on two copies exactly when they hold the same
// shapes (as the digest encoding sees them) and the same undo depth.
uint64_t SlotDigest(uint32_t author, const ShapeList& shapes, int32_t undoDepth);

}  // namespace quorlux
