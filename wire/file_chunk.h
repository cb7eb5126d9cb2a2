#pragma once
// The chunks file data travels in on its TCP stream (wire/file_stream.h):
// a 32-byte header followed by at most 2 MiB of the file, every part in
// order from the stream's start offset. The sender passes the file from the
// disk cache to the socket chunk by chunk; the receiver writes each chunk
// as it arrives. Offers and answers travel as records on ENet channel 0;
// this is only the data.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>

namespace quorlux {

inline constexpr uint32_t kFileChunkBytes = 2097152;  // 2 MiB
inline constexpr char kFileChunkMagic[4] = {'Q', 'X', 'F', 'C'};

struct FileChunkHeader {
  char magic[4];        // "QXFC"
  uint32_t setId;       // always 0: one transfer per direction and peer
  uint32_t fileSize;    // bytes of the whole file
  uint32_t offset;      // where this chunk's data starts
  uint32_t partIndex;   // 0-based
  uint32_t partTotal;   // chunks of the whole file, at least 1 (an empty file sends one empty chunk)
  uint32_t length;      // data bytes following the header
  uint32_t zero;
};
static_assert(sizeof(FileChunkHeader) == 32);
static_assert(offsetof(FileChunkHeader, fileSize) == 8);
static_assert(offsetof(FileChunkHeader, offset) == 12);
static_assert(offsetof(FileChunkHeader, partIndex) == 16);
static_assert(offsetof(FileChunkHeader, partTotal) == 20);
static_assert(offsetof(FileChunkHeader, length) == 24);

// Chunks a file of `size` bytes travels in.
inline uint32_t FileChunkCount(uint32_t size) {
  return size == 0 ? 1 : static_cast<uint32_t>((uint64_t{size} + kFileChunkBytes - 1) / kFileChunkBytes);
}

// The header at the start of `data` when it is a well-formed chunk header:
// magic, a part index inside the total, an offset that is the part's, and
// a length that keeps the data inside the file. Anything else is refused.
inline std::optional<FileChunkHeader> ParseFileChunkHeader(const uint8_t* data, std::size_t len) {
  if (len < sizeof(FileChunkHeader)) return std::nullopt;
  FileChunkHeader h;
  std::memcpy(&h, data, sizeof h);
  if (std::memcmp(h.magic, kFileChunkMagic, 4) != 0) return std::nullopt;
  if (h.partTotal != FileChunkCount(h.fileSize) || h.partIndex >= h.partTotal) return std::nullopt;
  if (uint64_t{h.partIndex} * kFileChunkBytes != h.offset) return std::nullopt;
  uint64_t expected = std::min<uint64_t>(kFileChunkBytes, uint64_t{h.fileSize} - std::min<uint64_t>(h.offset, h.fileSize));
  if (h.length != expected) return std::nullopt;
  return h;
}

// The header of a packet when it is a well-formed chunk whose data follows
// the header, exactly `length` bytes of it.
inline std::optional<FileChunkHeader> ParseFileChunk(const uint8_t* data, std::size_t len) {
  auto h = ParseFileChunkHeader(data, len);
  if (!h || len - sizeof(FileChunkHeader) != h->length) return std::nullopt;
  return h;
}

}  // namespace quorlux
