/*
 * Writes and reads the board document format. A file is a 24-byte header, then a manifest (page
 * count, shown page, maker string, one 12-byte entry per page), then every page's slots from one
 * SlotEncoder, then an 8-byte Fnv1a sum of all that precedes it. The decoder checks length,
 * checksum and reserved fields before it trusts any count. It gives the most specific
 * DocumentError it can. The file helpers write through a temporary file and a rename, and refuse
 * oversized input before allocating.
 */
#include "canvas/board_document.h"

#include "base/check.h"
#include "canvas/canvas_view.h"
#include "canvas/whiteboard.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>

#include <fcntl.h>
#include <unistd.h>

namespace quorlux {
namespace {

constexpr char kMagic[8] = {'Q', 'L', 'X', 'B', 'O', 'A', 'R', 'D'};
// The header holds the magic at 0, the version at 8, flags at 10, the total length at 12, the
// manifest length at 16, and a zero word at 20.
constexpr std::size_t kHeaderBytes = 24;
constexpr std::size_t kTrailerBytes = 8;
// A page entry holds width, height and slot count, four bytes each.
constexpr std::size_t kPageEntryBytes = 12;
constexpr uint32_t kMaxMakerBytes = 64;
constexpr char kMaker[] = "Quorlux";

// Writes little-endian: 0x01020304 becomes the bytes 04 03 02 01.
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void Put16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
// Overwrites four bytes already reserved, for lengths known only after later parts are written.
void Set32(std::vector<uint8_t>& out, std::size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t Get32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

}  // namespace

std::string DocumentErrorText(DocumentError e) {
  switch (e) {
    case DocumentError::None: return {};
    case DocumentError::Foreign: return "This file is not a Quorlux board.";
    case DocumentError::Truncated: return "This board file is incomplete (it was cut short).";
    case DocumentError::Corrupted: return "This board file is damaged.";
    case DocumentError::Newer: return "This board was made by a newer version of Quorlux.";
    case DocumentError::TooLarge: return "This board is larger than Quorlux can open.";
    case DocumentError::Io: return "The file could not be read.";
  }
  // Reached only for a value outside the enumerators.
  return {};
}

std::vector<uint8_t> EncodeBoardDocument(std::span<const PageView> pages, uint32_t shownPage) {
  QX_CHECK(!pages.empty() && pages.size() <= kMaxDocumentPages && shownPage < pages.size(), "a document has pages and shows one of them");
  std::vector<uint8_t> out(kMagic, kMagic + sizeof kMagic);
  Put16(out, kBoardDocumentVersion);
  Put16(out, 0);  // flags
  Put32(out, 0);  // total length, set below
  Put32(out, 0);  // manifest length, set below
  Put32(out, 0);
  const std::size_t manifestAt = out.size();
  Put32(out, static_cast<uint32_t>(pages.size()));
  Put32(out, shownPage);
  // The maker is stored without its terminator, so its length is sizeof minus one.
  Put32(out, sizeof kMaker - 1);
  out.insert(out.end(), kMaker, kMaker + sizeof kMaker - 1);
  for (const PageView& page : pages) {
    Put32(out, static_cast<uint32_t>(page.width));
    Put32(out, static_cast<uint32_t>(page.height));
    Put32(out, static_cast<uint32_t>(page.slotList.size()));
  }
  // The manifest length counts from after the header. With one page and the seven-character maker
  // it is 12 + 7 + 12 = 31, the value the decoder recomputes.
  Set32(out, 16, static_cast<uint32_t>(out.size() - manifestAt));
  // One encoder for the whole document: an image is written once however
  // many pages show it.
  SlotEncoder encoder;
  for (const PageView& page : pages)
    for (const PageSlotView& slot : page.slotList) {
      QX_CHECK(slot.shapes != nullptr, "a slot view names its shapes");
      encoder.Encode(slot.author, *slot.shapes, slot.undoDepth, true);
    }
  const std::vector<uint8_t>& body = encoder.Bytes();
  out.insert(out.end(), body.begin(), body.end());
  // The total includes the trailer and is stored before the sum is taken, so the checksum covers
  // it too.
  Set32(out, 12, static_cast<uint32_t>(out.size() + kTrailerBytes));
  const uint64_t sum = Fnv1a(out);
  // The checksum goes last, little-endian, like every other field.
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<uint8_t>(sum >> (8 * i)));
  return out;
}

bool LooksLikeBoardDocument(std::span<const uint8_t> head) {
  // Checks only the magic, so a file of any version passes.
  return head.size() >= sizeof kMagic && std::memcmp(head.data(), kMagic, sizeof kMagic) == 0;
}

DocumentReadResult DecodeBoardDocument(std::span<const uint8_t> bytes) {
  auto fail = [](DocumentError e) { return DocumentReadResult{std::nullopt, e}; };
  // The magic and the version are where every version keeps them.
  const std::size_t head = std::min(bytes.size(), sizeof kMagic);
  // Compares only as many bytes as there are. A short prefix of the magic, such as five correct
  // bytes, goes on and is reported as Truncated. An empty file passes this check and is called
  // Foreign on the next line.
  if (std::memcmp(bytes.data(), kMagic, head) != 0) return fail(DocumentError::Foreign);
  if (bytes.size() < kHeaderBytes) return fail(bytes.empty() ? DocumentError::Foreign : DocumentError::Truncated);
  const uint8_t* p = bytes.data();
  // The version is read before any length, so a newer layout reports Newer rather than Corrupted.
  if (Get16(p + 8) > kBoardDocumentVersion) return fail(DocumentError::Newer);
  if (Get16(p + 8) == 0) return fail(DocumentError::Corrupted);
  const uint32_t total = Get32(p + 12), manifestBytes = Get32(p + 16);
  // 32 is the smallest total: the header plus the trailer with no manifest.
  if (total < kHeaderBytes + kTrailerBytes) return fail(DocumentError::Corrupted);
  // Fewer bytes than the total claims means the file was cut short; more means it is damaged.
  if (bytes.size() < total) return fail(DocumentError::Truncated);
  if (bytes.size() > total) return fail(DocumentError::Corrupted);
  uint64_t sum = 0;
  for (int i = 0; i < 8; ++i) sum |= uint64_t(p[total - 8 + i]) << (8 * i);
  // The whole file must match its sum before any count in the manifest is believed.
  if (Fnv1a(bytes.first(total - kTrailerBytes)) != sum) return fail(DocumentError::Corrupted);
  if (Get16(p + 10) != 0 || Get32(p + 20) != 0) return fail(DocumentError::Corrupted);

  // The manifest.
  const std::size_t bodyEnd = total - kTrailerBytes;
  // Because total is at least 32, the right-hand bound is at least 8 and cannot wrap.
  if (manifestBytes < 12 || manifestBytes > bodyEnd - kHeaderBytes) return fail(DocumentError::Corrupted);
  const uint8_t* m = p + kHeaderBytes;
  const uint32_t pageCount = Get32(m), shown = Get32(m + 4), makerBytes = Get32(m + 8);
  if (pageCount == 0 || shown >= pageCount || makerBytes > kMaxMakerBytes) return fail(DocumentError::Corrupted);
  // The page limit is tested only once the manifest is otherwise well formed, so TooLarge is
  // reported for a file that would be valid but for its size.
  if (pageCount > kMaxDocumentPages) return fail(DocumentError::TooLarge);
  // The manifest must match its declared counts exactly, for example 31 bytes for one page with a
  // seven-byte maker.
  if (manifestBytes != 12 + makerBytes + std::size_t(pageCount) * kPageEntryBytes) return fail(DocumentError::Corrupted);
  BoardDocument doc;
  doc.shownPage = shown;
  std::vector<uint32_t> slotCounts;
  const uint8_t* e = m + 12 + makerBytes;
  for (uint32_t i = 0; i < pageCount; ++i, e += kPageEntryBytes) {
    BoardPage page;
    page.width = static_cast<int32_t>(Get32(e));
    page.height = static_cast<int32_t>(Get32(e + 4));
    const uint32_t slots = Get32(e + 8);
    // Each page needs a positive extent within kMaxDocumentSide, and no more slots than the store
    // holds.
    if (page.width <= 0 || page.height <= 0 || page.width > kMaxDocumentSide || page.height > kMaxDocumentSide ||
        slots > ShapeStore::kMaxSlots)
      return fail(DocumentError::Corrupted);
    slotCounts.push_back(slots);
    doc.pages.push_back(std::move(page));
  }

  // The slots: each within what live drawing lets a slot hold.
  SlotDecodeLimits limits;
  limits.shapesPerSlot = static_cast<uint32_t>(Whiteboard::kMaxHistoryShapes);
  limits.slotBytes = Whiteboard::kMaxHistoryBytes;
  limits.totalBytes = kMaxDocumentDecodedBytes;
  // The decoder sees only the body, between the manifest and the trailer.
  SlotDecoder decoder(bytes.subspan(kHeaderBytes + manifestBytes, bodyEnd - kHeaderBytes - manifestBytes), limits);
  for (uint32_t i = 0; i < pageCount; ++i) {
    std::set<uint32_t> authors;
    for (uint32_t s = 0; s < slotCounts[i]; ++s) {
      std::optional<SlotContent> slot = decoder.Next();
      // The decoder's running byte count tells a bound hit (TooLarge) from malformed data
      // (Corrupted).
      if (!slot) return fail(decoder.DecodedBytes() > limits.totalBytes ? DocumentError::TooLarge : DocumentError::Corrupted);
      // Author 0 and a repeated author are refused within one page; the same author may appear on
      // several pages.
      if (slot->author == 0 || !authors.insert(slot->author).second) return fail(DocumentError::Corrupted);
      doc.pages[i].slotList.push_back(std::move(*slot));
    }
  }
  // Leftover body bytes after the declared slots also mean damage.
  if (!decoder.AtEnd()) return fail(DocumentError::Corrupted);
  return {std::move(doc), DocumentError::None};
}

bool WriteFileAtomically(const std::string& path, std::span<const uint8_t> bytes, std::string* error) {
  // The temporary name adds the process id, so two processes saving to the same path use different
  // temporary files.
  const std::string tmp = path + ".part" + std::to_string(::getpid());
  auto failed = [&](const char* what) {
    // Every failure reports errno from the call that failed and removes the temporary file.
    if (error) *error = std::string(what) + " " + tmp + ": " + std::strerror(errno);
    ::unlink(tmp.c_str());
    return false;
  };
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return failed("cannot create");
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    // An interrupted write is retried; a write of zero bytes counts as a failure, so the loop
    // cannot spin.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ::close(fd);
      return failed("cannot write");
    }
    done += static_cast<std::size_t>(n);
  }
  // On disk before the rename, so that a crash leaves the old file or the
  // whole new one.
  if (::fsync(fd) != 0) {
    ::close(fd);
    return failed("cannot flush");
  }
  ::close(fd);
  // The rename replaces `path` in one step; a failed rename leaves the old file as it was.
  if (std::rename(tmp.c_str(), path.c_str()) != 0) return failed("cannot rename");
  return true;
}

DocumentReadResult ReadBoardDocumentFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {std::nullopt, DocumentError::Io};
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  if (size < 0) return {std::nullopt, DocumentError::Io};
  // A file far beyond what a document may decode to is not read at all.
  if (static_cast<uint64_t>(size) > kMaxDocumentDecodedBytes) return {std::nullopt, DocumentError::TooLarge};
  in.seekg(0);
  std::vector<uint8_t> bytes(static_cast<std::size_t>(size));
  // An empty file skips the read, and the decoder then reports it as Foreign.
  if (size > 0 && !in.read(reinterpret_cast<char*>(bytes.data()), size)) return {std::nullopt, DocumentError::Io};
  return DecodeBoardDocument(bytes);
}

}  // namespace quorlux
