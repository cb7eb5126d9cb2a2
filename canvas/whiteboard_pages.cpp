// Pages of the whiteboard, and the board as a document.

#include "canvas/whiteboard.h"

#include "base/check.h"
#include "base/log_file.h"
#include "drawing/shape_images.h"
#include "wire/record.h"

#include <algorithm>

namespace quorlux {
namespace {

// The author written for slot 0 while the local user has no id yet (no
// network): a document needs a name for every slot.
constexpr uint32_t kUnnamedAuthor = 0xFFFFFFFEu;

}  // namespace

bool Whiteboard::MayTurnPages() const {
  if (link_.GroupName().empty()) return true;
  const uint32_t leader = link_.LeaderId();
  return leader == 0 || leader == link_.LocalUserId();
}

void Whiteboard::DropLiveStrokes() {
  // A stroke being drawn belongs to the page it began on; what is left of
  // it after a page turn is dropped on every copy alike (its records name
  // the old page).
  for (std::size_t slot = 0; slot < drawers_.size(); ++slot) {
    store_.StrokePoints(slot).clear();
    store_.PatternPoints(slot).clear();
    live_[slot] = LiveStroke{};
    drawers_[slot].rubberBandCount = 0;
    drawers_[slot].polygonRestart = true;
  }
  drawing_ = false;
  buttonDown_ = false;
  selectedPicture_ = nullptr;
}

void Whiteboard::ParkShownPage() {
  ParkedPage& parked = pages_[page_];
  parked.slotList.clear();
  for (std::size_t slot = 0; slot < drawers_.size(); ++slot) {
    const ShapeList& shapes = store_.ShapesOf(slot);
    uint32_t author = AuthorOf(slot);
    if (shapes.empty() || author == 0) {
      drawers_[slot].undoDepth = 0;
      continue;
    }
    SlotContent c;
    c.author = author;
    c.undoDepth = drawers_[slot].undoDepth;
    c.shapes = store_.TakeShapes(slot);
    drawers_[slot].undoDepth = 0;
    parked.slotList.push_back(std::move(c));
  }
}

std::size_t Whiteboard::EnsureSlotFor(uint32_t author) {
  if (author == link_.LocalUserId()) return 0;
  std::optional<std::size_t> slot = SlotForAuthor(author);
  while (!slot && drawers_.size() < ShapeStore::kMaxSlots) {
    AddDrawerSlot();
    slot = SlotForAuthor(author);
  }
  return slot.value_or(0);
}

void Whiteboard::RestorePage(std::size_t index) {
  std::vector<SlotContent> slots = std::move(pages_[index].slotList);
  pages_[index].slotList.clear();
  for (SlotContent& c : slots) {
    const std::size_t slot = EnsureSlotFor(c.author);
    // Only a full board leaves an author without a slot: his shapes are
    // lost rather than mixed into another's history.
    if (slot == 0 && c.author != link_.LocalUserId()) {
      AppLog().Write("whiteboard: no drawer slot left for author " + std::to_string(c.author) + " on a page", 3);
      continue;
    }
    ReplaceSlot(slot, std::move(c.shapes), c.undoDepth);
  }
}

void Whiteboard::ShowPage(std::size_t index) {
  if (Tool() == kToolText) CommitPendingText();
  DropLiveStrokes();
  if (index != page_) {
    ParkShownPage();
    page_ = index;
    ++pageTurns_;
    RestorePage(index);
  }
  renderer_.InvalidateAll();
  ClearSplashIfShown();
  Paint();
}

bool Whiteboard::GoToPage(std::size_t index) {
  if (index >= pages_.size() || !MayTurnPages()) return false;
  if (index == page_) return true;
  ShowPage(index);
  SendPageToGroup();
  return true;
}

bool Whiteboard::AddPage() {
  if (pages_.size() >= kMaxPages || !MayTurnPages()) return false;
  if (Tool() == kToolText) CommitPendingText();
  pages_.insert(pages_.begin() + static_cast<std::ptrdiff_t>(page_ + 1), ParkedPage{});
  ShowPage(page_ + 1);
  SendPageToGroup(kPageInserted | static_cast<uint32_t>(page_));
  return true;
}

bool Whiteboard::DeletePage(std::size_t index) {
  if (index >= pages_.size() || pages_.size() < 2 || !MayTurnPages()) return false;
  if (index == page_) {
    // Show a neighbour first; the deleted page is then parked and dropped.
    const std::size_t next = index + 1 < pages_.size() ? index + 1 : index - 1;
    ShowPage(next);
  }
  pages_.erase(pages_.begin() + static_cast<std::ptrdiff_t>(index));
  if (page_ > index) --page_;
  SendPageToGroup(kPageDeleted | static_cast<uint32_t>(index));
  Paint();
  return true;
}

void Whiteboard::TellPage(const GroupMember& to, uint32_t change) {
  auto r = MakeRecord<BoardPageRecord>(MSG_BOARD_PAGE, link_.LocalUserId());
  r.senderId = link_.LocalUserId();
  r.page = static_cast<uint32_t>(page_);
  r.count = static_cast<uint32_t>(pages_.size());
  r.change = change;
  link_.Send(to, {reinterpret_cast<const uint8_t*>(&r), sizeof r});
}

void Whiteboard::SendPageToGroup(uint32_t change) {
  if (!link_.MaySendDrawing() || link_.GroupName().empty()) return;
  for (const GroupMember& m : link_.FellowMembers()) TellPage(m, change);
}

void Whiteboard::OnPageRecord(const uint8_t* data, std::size_t len) {
  auto r = *ReadRecord<BoardPageRecord>(data, len);
  // Only the one whose page the group follows is heard, and only a fellow.
  const uint32_t leader = link_.LeaderId();
  if (r.senderId != HeaderSender(r.h) || !link_.SlotOf(r.senderId)) return;
  if (leader != 0 ? r.senderId != leader : false) return;
  if (r.count == 0 || r.count > kMaxPages || r.page >= r.count) return;
  // A page inserted or deleted where the sender did it, when this copy had
  // the pages he had before; else the count is simply matched.
  const uint32_t at = r.change & 0xFFFF;
  if ((r.change & ~0xFFFFu) == kPageInserted && r.count == pages_.size() + 1 && at <= pages_.size()) {
    pages_.insert(pages_.begin() + at, ParkedPage{});
    if (at <= page_) ++page_;
  } else if ((r.change & ~0xFFFFu) == kPageDeleted && r.count + 1 == pages_.size() && at < pages_.size()) {
    if (at == page_) ShowPage(at + 1 < pages_.size() ? at + 1 : at - 1);
    pages_.erase(pages_.begin() + at);
    if (page_ > at) --page_;
  }
  // Pages beyond the count go (they cannot hold what the group draws);
  // missing ones are added empty at the end.
  if (page_ >= r.count) ShowPage(r.page);
  pages_.resize(r.count);
  if (r.page != page_) ShowPage(r.page);
  Changed();
}

// ---------------------------------------------------------------- documents

std::vector<uint8_t> Whiteboard::EncodeDocument() {
  if (Tool() == kToolText) CommitPendingText();
  const Rect& d = view_.Document();
  const int32_t width = std::max(d.right, 1), height = std::max(d.bottom, 1);
  std::vector<PageView> views(pages_.size());
  for (std::size_t i = 0; i < pages_.size(); ++i) {
    views[i].width = width;
    views[i].height = height;
    if (i == page_) {
      for (std::size_t slot = 0; slot < drawers_.size(); ++slot) {
        const ShapeList& shapes = store_.ShapesOf(slot);
        uint32_t author = AuthorOf(slot);
        if (slot == 0 && author == 0) author = kUnnamedAuthor;
        if (shapes.empty() || author == 0) continue;
        views[i].slotList.push_back({author, &shapes, drawers_[slot].undoDepth});
      }
    } else {
      for (const SlotContent& c : pages_[i].slotList)
        views[i].slotList.push_back({c.author == 0 ? kUnnamedAuthor : c.author, &c.shapes, c.undoDepth});
    }
    std::sort(views[i].slotList.begin(), views[i].slotList.end(),
              [](const PageSlotView& a, const PageSlotView& b) { return a.author < b.author; });
  }
  return EncodeBoardDocument(views, static_cast<uint32_t>(page_));
}

void Whiteboard::LoadDocument(BoardDocument doc) {
  QX_CHECK(!doc.pages.empty() && doc.shownPage < doc.pages.size(), "a read document has pages");
  if (Tool() == kToolText) CommitPendingText();
  DropLiveStrokes();
  ClearBoard();
  pages_.clear();
  pages_.resize(doc.pages.size());
  int32_t width = 0, height = 0;
  for (std::size_t i = 0; i < doc.pages.size(); ++i) {
    width = std::max(width, doc.pages[i].width);
    height = std::max(height, doc.pages[i].height);
    pages_[i].slotList = std::move(doc.pages[i].slotList);
  }
  page_ = doc.shownPage;
  RestorePage(page_);
  view_.GrowDocumentTo(width, height);
  SyncView();
  renderer_.InvalidateAll();
  ClearSplashIfShown();
}

RasterSurface Whiteboard::RenderPage(std::size_t page) {
  if (page == page_ || page >= pages_.size()) return RenderFull();
  // A parked page is drawn from a store of its own, lent its shapes.
  ParkedPage& parked = pages_[page];
  ShapeStore store;
  std::vector<int32_t> depths{0};
  for (std::size_t i = 0; i < parked.slotList.size(); ++i) {
    store.AddSlot();
    depths.push_back(parked.slotList[i].undoDepth);
    for (auto& shape : parked.slotList[i].shapes) store.AppendShape(i + 1, std::move(shape));
    parked.slotList[i].shapes.clear();
  }
  DocumentArea area = Area();
  RasterSurface doc;
  for (;;) {
    doc = RasterSurface(area.width, area.height);
    PrepareDocumentSurface(doc);
    DocumentArea before = area;
    RenderDocument(doc, store, depths, area);
    if (area.width == before.width && area.height == before.height) break;
  }
  for (std::size_t i = 0; i < parked.slotList.size(); ++i) parked.slotList[i].shapes = store.TakeShapes(i + 1);
  return doc;
}

uint64_t Whiteboard::ContentFingerprint() const {
  uint64_t h = Fnv1a({});
  auto mix = [&h](uint64_t v) { h = Fnv1a({reinterpret_cast<const uint8_t*>(&v), sizeof v}, h); };
  auto slot = [&](uint32_t author, const ShapeList& shapes, int32_t depth) {
    mix(author);
    mix(shapes.size());
    mix(static_cast<uint64_t>(depth));
    for (const auto& s : shapes) {
      mix(KeyOf(*s));
      if (s->kind == kKindPicture) {
        auto* p = static_cast<const PictureShape*>(s.get());
        mix(static_cast<uint64_t>(static_cast<uint32_t>(p->x)) << 32 | static_cast<uint32_t>(p->y));
      }
    }
  };
  mix(pages_.size());
  mix(page_);
  for (std::size_t i = 0; i < pages_.size(); ++i) {
    mix(i);
    if (i == page_) {
      for (std::size_t s = 0; s < drawers_.size(); ++s)
        slot(AuthorOf(s), store_.ShapesOf(s), drawers_[s].undoDepth);
    } else {
      for (const SlotContent& c : pages_[i].slotList) slot(c.author, c.shapes, c.undoDepth);
    }
  }
  return h;
}

}  // namespace quorlux
