#pragma once
// Rendering the document: every visible shape of every drawer slot, merged
// by order key (canvas/order_key.h), onto a surface of the document's size.
//
// RenderDocument is the full render. DocumentRenderer keeps the rendered
// document between repaints and only draws what is new; when shapes that
// were already drawn change (undo, redo, removal, a moved picture, a
// replaced text, a shape stored behind others) the caller names the smallest
// order key involved and the
// renderer restarts from the newest kept snapshot before it, or from a
// visible clear marker, instead of from the first shape. Its pixels always
// equal those of a full render. App thread only.

#include "canvas/order_key.h"
#include "drawing/raster_surface.h"
#include "drawing/shape.h"
#include "drawing/shape_store.h"

#include <cstdint>
#include <limits>
#include <span>
#include <vector>

namespace quorlux {

// The surface a render starts from: the document rectangle outlined in
// 0x00FAFFFF and filled white.
void PrepareDocumentSurface(RasterSurface& surface);

// Draws, in key order, the visible shapes (the first count - undoDepth of
// each slot) whose order key lies in [first, last]. `undoDepth[i]` belongs
// to slot i. A picture may enlarge `area`.
void RenderDocument(RasterSurface& surface, const ShapeStore& store, std::span<const int32_t> undoDepth,
                    DocumentArea& area, OrderKey first = 0,
                    OrderKey last = std::numeric_limits<OrderKey>::max());

class DocumentRenderer {
 public:
  static constexpr int kSnapshotSpacing = 256;  // shapes drawn between two snapshots
  static constexpr int kMaxSnapshots = 4;
  // All snapshots together never hold more pixels than this (bytes); on a
  // large document fewer are kept, on one larger than it none at all.
  static constexpr std::int64_t kMaxSnapshotBytes = std::int64_t(64) * 1024 * 1024;

  // Device pixels per document pixel of the kept document (1 to
  // RasterSurface::kMaxScale): the screen's scale, so that the screen shows
  // it sharp on a high-density display. Pixels are those of a full render
  // at scale 1 only; a document too large at `scale` is kept at 1 (and the
  // screen then stretches it). A new scale renders everything again.
  void SetScale(int scale);
  int Scale() const { return scale_; }

  // Shapes with key >= `key` may have changed (or been added behind shapes
  // already drawn). A key above everything drawn costs nothing.
  void Invalidate(OrderKey key);
  void InvalidateAll() { Invalidate(0); }

  // Brings the document up to date and returns it. `area` is the document
  // rectangle (grown when a picture needs more room; the caller then adopts
  // the new size).
  const RasterSurface& Render(const ShapeStore& store, std::span<const int32_t> undoDepth,
                              DocumentArea& area);

  // Every visible shape with a key up to this one is on the kept document.
  OrderKey RenderedThrough() const { return renderedThrough_; }

  // How many shapes the last Render drew (for tests and benchmarks).
  int64_t LastDrawCount() const { return lastDrawCount_; }

  // The part of the kept document whose pixels may differ from what they
  // were at the previous call (the whole of it after a restart, a restored
  // snapshot or a new size). For the one screen that shows it.
  Rect TakeChanged() { return surface_.TakeChanged(); }

 private:
  struct Snapshot {
    OrderKey key;  // every visible shape up to and including it is drawn
    RasterSurface surface;
  };

  void KeepSnapshot(OrderKey key);
  // How many snapshots of the kept document's size may be held (0 to
  // kMaxSnapshots).
  int64_t SnapshotsThatFit() const;

  int scale_ = 1;
  OrderKey renderedThrough_ = 0;
  OrderKey dirtyFrom_ = std::numeric_limits<OrderKey>::max();
  RasterSurface surface_;
  std::vector<Snapshot> snapshots_;
  int64_t lastDrawCount_ = 0;
};

// Puts the visible part of the kept document on the screen: the screen
// white, then `view.Width() x view.Height()` document pixels from
// (view.left, view.top) at (0, 0), exactly what Clear and Blit give (all in
// logical pixels: a screen and a document of one scale copy device pixels). Only
// what changed is redone: the document's changed rectangle (taken from the
// renderer) and every screen pixel written since the previous Compose (the
// screen's own changed rectangle, so whatever was drawn over the last
// composition, live strokes and markers, is composed afresh). A new view,
// screen size or document size recomposes all of it. App thread only.
class ScreenComposer {
 public:
  // Returns the screen rectangle composed afresh (empty: nothing).
  Rect Compose(RasterSurface& screen, const RasterSurface& doc, Rect docChanged, const Rect& view);
  // The next Compose redoes the whole screen.
  void Forget() { composed_ = false; }

 private:
  bool composed_ = false;
  Rect view_;
  int screenWidth_ = 0, screenHeight_ = 0, docWidth_ = 0, docHeight_ = 0;
};

}  // namespace quorlux
