#include "canvas/document_renderer.h"

#include "base/check.h"
#include "drawing/shape_images.h"

#include <algorithm>
#include <utility>

namespace quorlux {
namespace {

constexpr Colour kDocumentBorder = 0x00FAFFFF;

// The positions [pos, end) in slot `i` of its visible shapes (all but the
// undoDepth newest) with key >= first: the keys of one slot rise from front
// to back, so it is a bisection.
std::pair<std::size_t, std::size_t> VisibleFrom(const ShapeStore& store, std::span<const int32_t> undoDepth,
                                                std::size_t i, OrderKey first) {
  const ShapeList& list = store.ShapesOf(i);
  const int32_t depth = i < undoDepth.size() ? undoDepth[i] : 0;
  const std::size_t end = list.size() - std::min<std::size_t>(list.size(), std::max(depth, 0));
  auto it = std::lower_bound(list.begin(), list.begin() + static_cast<long>(end), first,
                             [](const std::unique_ptr<Shape>& g, OrderKey k) { return KeyOf(*g) < k; });
  return {static_cast<std::size_t>(it - list.begin()), end};
}

// Visits the visible shapes with key in [first, last] in key order. The
// keys of one slot rise from front to back, so each slot starts at a
// bisection and the merge repeatedly takes the smallest head.
template <class Visit>
int64_t MergeVisible(const ShapeStore& store, std::span<const int32_t> undoDepth, OrderKey first,
                     OrderKey last, Visit&& visit) {
  struct Cursor {
    const ShapeList* list;
    std::size_t pos, end;
  };
  std::vector<Cursor> cursors;
  for (std::size_t i = 0; i < store.SlotCount(); ++i) {
    auto [pos, end] = VisibleFrom(store, undoDepth, i, first);
    if (pos < end) cursors.push_back({&store.ShapesOf(i), pos, end});
  }
  int64_t count = 0;
  for (;;) {
    Cursor* best = nullptr;
    for (Cursor& c : cursors)
      if (c.pos < c.end && (!best || KeyOf(*(*c.list)[c.pos]) < KeyOf(*(*best->list)[best->pos]))) best = &c;
    if (!best) break;
    Shape& shape = *(*best->list)[best->pos];
    if (KeyOf(shape) > last) break;
    ++best->pos;
    ++count;
    if (!visit(shape)) break;
  }
  return count;
}

// How many visible shapes have a key >= first (a bisection per slot).
int64_t CountVisible(const ShapeStore& store, std::span<const int32_t> undoDepth, OrderKey first) {
  int64_t count = 0;
  for (std::size_t i = 0; i < store.SlotCount(); ++i) {
    auto [pos, end] = VisibleFrom(store, undoDepth, i, first);
    count += static_cast<int64_t>(end - pos);
  }
  return count;
}

// Key of the last visible clear marker with key in [first, last], or 0.
OrderKey LastVisibleClear(const ShapeStore& store, std::span<const int32_t> undoDepth, OrderKey first,
                          OrderKey last) {
  if (first > last) return 0;
  OrderKey clearAt = 0;
  MergeVisible(store, undoDepth, first, last, [&](Shape& g) {
    if (dynamic_cast<ClearMarker*>(&g)) clearAt = KeyOf(g);
    return true;
  });
  return clearAt;
}

}  // namespace

void PrepareDocumentSurface(RasterSurface& surface) {
  surface.SaveState();
  surface.SetPenMode(PenMode::kCopy);
  surface.SelectPen(1, kDocumentBorder);
  surface.SelectSolidBrush(kWhite);
  surface.Rectangle(0, 0, surface.Width(), surface.Height());
  surface.RestoreState();
}

void RenderDocument(RasterSurface& surface, const ShapeStore& store, std::span<const int32_t> undoDepth,
                    DocumentArea& area, OrderKey first, OrderKey last) {
  MergeVisible(store, undoDepth, first, last, [&](Shape& shape) {
    shape.Draw(surface, area);
    return true;
  });
}

void DocumentRenderer::SetScale(int scale) {
  QX_CHECK(scale >= 1 && scale <= RasterSurface::kMaxScale, "document scale out of range");
  if (scale == scale_) return;
  scale_ = scale;
  surface_ = RasterSurface();
  snapshots_.clear();
}

int64_t DocumentRenderer::SnapshotsThatFit() const {
  const std::int64_t bytes = std::int64_t(surface_.DeviceWidth()) * surface_.DeviceHeight() * 4;
  if (bytes <= 0 || bytes > kMaxSnapshotBytes) return 0;
  return std::min<std::int64_t>(kMaxSnapshots, kMaxSnapshotBytes / bytes);
}

void DocumentRenderer::KeepSnapshot(OrderKey key) {
  const std::size_t fit = static_cast<std::size_t>(SnapshotsThatFit());
  if (fit == 0) return;
  while (!snapshots_.empty() && snapshots_.size() >= fit) snapshots_.erase(snapshots_.begin());
  snapshots_.push_back({key, surface_});
}

void DocumentRenderer::Invalidate(OrderKey key) { dirtyFrom_ = std::min(dirtyFrom_, key); }

const RasterSurface& DocumentRenderer::Render(const ShapeStore& store, std::span<const int32_t> undoDepth,
                                              DocumentArea& area) {
  auto blank = [&] {
    surface_ = RasterSurface::Scaled(area.width, area.height, scale_);
    if (surface_.IsEmpty()) surface_ = RasterSurface(area.width, area.height);
    PrepareDocumentSurface(surface_);
  };
  lastDrawCount_ = 0;
  // A picture may enlarge the document while it is drawn; then the render
  // starts over at the new size (the document only grows, so this ends).
  for (;;) {
    OrderKey start;
    if (surface_.Width() != area.width || surface_.Height() != area.height) {
      snapshots_.clear();
      blank();
      start = 0;
    } else if (dirtyFrom_ <= renderedThrough_) {
      std::erase_if(snapshots_, [&](const Snapshot& s) { return s.key >= dirtyFrom_; });
      OrderKey from = snapshots_.empty() ? 0 : snapshots_.back().key + 1;
      // A visible clear marker after the snapshot and before the change
      // hides everything earlier: restart there on a blank document.
      const OrderKey clearAt = dirtyFrom_ > from ? LastVisibleClear(store, undoDepth, from, dirtyFrom_ - 1) : 0;
      if (clearAt > 0) {
        blank();
        start = clearAt;
      } else if (!snapshots_.empty()) {
        surface_ = snapshots_.back().surface;
        surface_.NoteAllChanged();
        start = from;
      } else {
        blank();
        start = 0;
      }
    } else {
      start = renderedThrough_ + 1;
    }
    dirtyFrom_ = std::numeric_limits<OrderKey>::max();
    // Whatever lies behind the newest visible clear marker is never seen:
    // start there (a flood of clears costs one fill, not one per clear).
    if (OrderKey clearAt = LastVisibleClear(store, undoDepth, start + 1, std::numeric_limits<OrderKey>::max());
        clearAt > 0) {
      blank();
      start = clearAt;
    }
    OrderKey through = start ? start - 1 : 0;

    const DocumentArea before = area;
    // Only the newest few snapshots are kept: copying the document every
    // kSnapshotSpacing shapes of a long render (a late joiner's first paint
    // of 100,000 shapes) only to drop the copies again cost more than the
    // drawing. The snapshots taken are those that would have survived.
    const int64_t toDraw = CountVisible(store, undoDepth, start);
    const int64_t firstKept = (toDraw / kSnapshotSpacing - SnapshotsThatFit()) * kSnapshotSpacing;
    int64_t drawn = 0;
    lastDrawCount_ += MergeVisible(store, undoDepth, start, std::numeric_limits<OrderKey>::max(), [&](Shape& shape) {
      shape.Draw(surface_, area);
      through = KeyOf(shape);
      if (++drawn % kSnapshotSpacing == 0 && drawn > firstKept) KeepSnapshot(through);
      return true;
    });
    renderedThrough_ = through;
    if (area.width == before.width && area.height == before.height) return surface_;
  }
}

Rect ScreenComposer::Compose(RasterSurface& screen, const RasterSurface& doc, Rect docChanged, const Rect& view) {
  const bool same = composed_ && view == view_ && screen.Width() == screenWidth_ &&
                    screen.Height() == screenHeight_ && doc.Width() == docWidth_ && doc.Height() == docHeight_;
  const Rect drawnOver = screen.TakeChanged();
  composed_ = true;
  view_ = view;
  screenWidth_ = screen.Width();
  screenHeight_ = screen.Height();
  docWidth_ = doc.Width();
  docHeight_ = doc.Height();
  const int width = static_cast<int>(view.Width()), height = static_cast<int>(view.Height());
  if (!same) {
    screen.Clear(kWhite);
    screen.Blit(0, 0, width, height, doc, view.left, view.top);
    screen.TakeChanged();
    return screen.Bounds();
  }
  // The region to redo, in screen coordinates: what was drawn on the screen
  // and what changed on the document, seen through the view.
  Rect redo = drawnOver;
  auto add = [&redo](int64_t l, int64_t t, int64_t r, int64_t b) {
    if (r <= l || b <= t) return;
    if (redo.IsEmpty()) {
      redo = Rect{static_cast<int32_t>(l), static_cast<int32_t>(t), static_cast<int32_t>(r), static_cast<int32_t>(b)};
      return;
    }
    redo.left = std::min<int32_t>(redo.left, static_cast<int32_t>(l));
    redo.top = std::min<int32_t>(redo.top, static_cast<int32_t>(t));
    redo.right = std::max<int32_t>(redo.right, static_cast<int32_t>(r));
    redo.bottom = std::max<int32_t>(redo.bottom, static_cast<int32_t>(b));
  };
  if (!docChanged.IsEmpty()) {
    const int64_t l = std::max<int64_t>(int64_t(docChanged.left) - view.left, 0);
    const int64_t t = std::max<int64_t>(int64_t(docChanged.top) - view.top, 0);
    const int64_t r = std::min<int64_t>(int64_t(docChanged.right) - view.left, std::min(width, screen.Width()));
    const int64_t b = std::min<int64_t>(int64_t(docChanged.bottom) - view.top, std::min(height, screen.Height()));
    add(l, t, r, b);
  }
  if (redo.IsEmpty()) return redo;
  // The part of the redone region that document pixels cover is copied;
  // only the rest is made white.
  const int64_t coverRight = std::min<int64_t>(width, int64_t(doc.Width()) - view.left);
  const int64_t coverBottom = std::min<int64_t>(height, int64_t(doc.Height()) - view.top);
  Rect cover{redo.left, redo.top, static_cast<int32_t>(std::min<int64_t>(redo.right, coverRight)),
             static_cast<int32_t>(std::min<int64_t>(redo.bottom, coverBottom))};
  if (view.left < 0 || view.top < 0 || cover.IsEmpty()) {
    screen.FillRect(redo, kWhite);
    if (!cover.IsEmpty())
      screen.Blit(cover.left, cover.top, static_cast<int>(cover.Width()), static_cast<int>(cover.Height()), doc,
                  view.left + cover.left, view.top + cover.top);
  } else {
    screen.Blit(cover.left, cover.top, static_cast<int>(cover.Width()), static_cast<int>(cover.Height()), doc,
                view.left + cover.left, view.top + cover.top);
    screen.FillRect({cover.right, redo.top, redo.right, redo.bottom}, kWhite);
    screen.FillRect({redo.left, cover.bottom, cover.right, redo.bottom}, kWhite);
  }
  screen.TakeChanged();
  return redo;
}

}  // namespace quorlux
