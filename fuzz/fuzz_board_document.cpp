// Board document files as a user might be handed them: the whole reader
// (header, manifest, checksum, every page's slots). A file whose checksum
// is wrong is read once more with the checksum made right, so that the
// fuzzer reaches the manifest and slot checks behind it.

#include "canvas/board_document.h"
#include "canvas/shape_codec.h"

#include <cstddef>
#include <cstdint>
#include <vector>

using namespace quorlux;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size > (1u << 20)) return 0;
  const std::span<const uint8_t> bytes(data, size);
  DocumentReadResult r = DecodeBoardDocument(bytes);
  if (r.error == DocumentError::Corrupted && size >= 32) {
    std::vector<uint8_t> fixed(data, data + size);
    // The length field says the whole input; the checksum covers it.
    const uint32_t total = static_cast<uint32_t>(size);
    for (int i = 0; i < 4; ++i) fixed[12 + i] = static_cast<uint8_t>(total >> (8 * i));
    const uint64_t sum = Fnv1a(std::span<const uint8_t>(fixed).first(size - 8));
    for (int i = 0; i < 8; ++i) fixed[size - 8 + i] = static_cast<uint8_t>(sum >> (8 * i));
    r = DecodeBoardDocument(fixed);
  }
  if (r.document) {
    // What was read writes again and reads back whole.
    std::vector<PageView> pages;
    for (const BoardPage& p : r.document->pages) {
      PageView v{p.width, p.height, {}};
      for (const SlotContent& s : p.slotList) v.slotList.push_back({s.author, &s.shapes, s.undoDepth});
      pages.push_back(std::move(v));
    }
    std::vector<uint8_t> again = EncodeBoardDocument(pages, r.document->shownPage);
    if (!DecodeBoardDocument(again).document) __builtin_trap();
  }
  return 0;
}
