#pragma once
// The board document: every page of a board with each author's slot and
// undo depth, in one file that reopens exactly (docs/board-document.md).
// Pages hold their slots in the board-sync slot encoding (shape_codec.h);
// one encoder runs over the whole document, so a picture or stamp image
// used on several pages is stored once.
//
// Reading treats the bytes as hostile: a file that is not ours, cut short,
// damaged or made by a newer version gives a clear error and no document;
// the caller changes nothing unless a whole document was read.
//
// Threads: none of its own. Encoding reads the shapes it is given, so it
// runs where those shapes are safe to read (the app thread for a live
// board); writing bytes to disk may run on any thread.

#include "canvas/shape_codec.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quorlux {

inline constexpr char kBoardDocumentExtension[] = ".qlx";
inline constexpr uint16_t kBoardDocumentVersion = 1;
inline constexpr uint32_t kMaxDocumentPages = 999;
// Everything one document may decode to (Shape::MemoryBytes, images once).
inline constexpr std::size_t kMaxDocumentDecodedBytes = std::size_t(1) << 30;

// One slot as the writer sees it: borrowed, read while encoding.
struct PageSlotView {
  uint32_t author = 0;
  const ShapeList* shapes = nullptr;
  int32_t undoDepth = 0;
};

struct PageView {
  int32_t width = 0, height = 0;  // the page's document extent, pixels
  std::vector<PageSlotView> slotList;
};

// A page as read: owns its slots (authors distinct, rising).
struct BoardPage {
  int32_t width = 0, height = 0;
  std::vector<SlotContent> slotList;
};

struct BoardDocument {
  std::vector<BoardPage> pages;  // at least one
  uint32_t shownPage = 0;        // the page shown when it was saved
};

enum class DocumentError { None, Foreign, Truncated, Corrupted, Newer, TooLarge, Io };

// A sentence for the user (English; the GUI translates by error kind).
std::string DocumentErrorText(DocumentError e);

// The whole file. `pages` must not be empty and `shownPage` names one.
std::vector<uint8_t> EncodeBoardDocument(std::span<const PageView> pages, uint32_t shownPage);

struct DocumentReadResult {
  std::optional<BoardDocument> document;
  DocumentError error = DocumentError::None;
};
DocumentReadResult DecodeBoardDocument(std::span<const uint8_t> bytes);

// Quick test on a file's first bytes (for the open dialog: document or
// picture). True for any version, newer ones included.
bool LooksLikeBoardDocument(std::span<const uint8_t> head);

// Writes `bytes` to `path` by way of a temporary file beside it and a
// rename, so that `path` holds either the old file or the whole new one.
// False (and `error` set) when it could not.
bool WriteFileAtomically(const std::string& path, std::span<const uint8_t> bytes, std::string* error);

// Reads a document file; DocumentError::Io when it cannot be read.
DocumentReadResult ReadBoardDocumentFile(const std::string& path);

}  // namespace quorlux
