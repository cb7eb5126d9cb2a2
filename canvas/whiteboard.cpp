/*
 * Runs the shared drawing board. It keeps per-slot drawer state (drawers_, live_ and slotAuthor_,
 * which grow together, with slot 0 the local user) around a ShapeStore and draws in-progress
 * strokes straight onto the screen surface. Local pointer handlers refuse presses from a user who
 * may not draw. They build draw records, run ToolPress, ToolMove and ToolRelease on slot 0 and
 * send the records, and the release sends the clock returned by OrderStored. Those three tool
 * steps take a slot and a local flag; each press resets the slot's stroke budget, and moves spend
 * from it. Paint recomposes the screen from the rendered document, then redraws live patterned
 * strokes and the outline of the picture being dragged.
 */
#include "canvas/whiteboard.h"

#include "base/log_file.h"
#include "drawing/pen_style.h"
#include "drawing/shape_coords.h"
#include "drawing/shape_figures.h"
#include "drawing/shape_images.h"
#include "drawing/shape_patterned.h"
#include "drawing/shape_strokes.h"
#include "drawing/shape_text.h"
#include "drawing/spray.h"
#include "drawing/text_font.h"
#include "wire/record.h"

#include <algorithm>
#include <cstdlib>

namespace quorlux {
namespace {

bool IsPatterned(int32_t style) { return IsPatternedStyle(style); }

// Maps the size index to a square side; out-of-range indexes clamp, so 7 gives 128 and -1 gives 8.
int32_t EraserSide(int32_t index) {
  static constexpr int32_t kSides[] = {8, 32, 64, 128};
  return kSides[std::clamp(index, 0, 3)];
}

// The colour under the point is the region to fill. A point off the surface yields kInvalidColour
// and nothing is drawn. SaveState/RestoreState keep the brush change from leaking into later
// drawing.
void FloodAt(RasterSurface& s, CanvasPoint p, Colour colour) {
  Colour target = s.GetPixel(p.x, p.y);
  if (target == kInvalidColour) return;
  s.SaveState();
  s.SelectSolidBrush(colour);
  s.FloodFill(p.x, p.y, target);
  s.RestoreState();
}

}  // namespace

// Each of the three parallel vectors starts with one entry for slot 0, the local drawer.
Whiteboard::Whiteboard(CanvasHost& host, DrawingLink& link, TextBoxPort& textBox, StampLoader stamps)
    : host_(host), link_(link), textBox_(textBox), stamps_(std::move(stamps)) {
  drawers_.push_back(DrawerState::Local());
  live_.emplace_back();
  slotAuthor_.push_back(0);
}

Whiteboard::~Whiteboard() = default;

// ---------------------------------------------------------------- settings

void Whiteboard::SetTool(int32_t tool) {
  // Text typed in the box is committed before the tool changes, so switching away keeps it on the
  // board.
  if (Tool() == kToolText) {
    CommitPendingText();
    textActive_ = false;
  }
  Slot0().tool = tool;
  UpdateCursor();
}

void Whiteboard::SetBaseColour(Colour c) {
  baseColour_ = c;  // the text colour is the text panel's alone
  // The text style is re-applied unchanged; only the base colour used by pens and shapes changes.
  textBox_.ApplyStyle(textStyle_);
}

void Whiteboard::SetTextStyle(const TextStyle& style) {
  textStyle_ = style;
  textBox_.ApplyStyle(textStyle_);
}

void Whiteboard::UpdateCursor() {
  CanvasCursor c = CursorFor(drawers_[0], panning_);
  // Unchanged from CursorFor means keep the current cursor; the host is told only on a real
  // change.
  if (c == CanvasCursor::Unchanged || c == cursor_) return;
  cursor_ = c;
  host_.CursorChanged(c);
}

// Pre-increment, so the first serial handed out is 1.
int32_t Whiteboard::NextSerial() { return ++serial_; }

// One depth per slot, in slot order, as the renderer and SelectPress index them.
std::vector<int32_t> Whiteboard::UndoDepths() const {
  std::vector<int32_t> d;
  d.reserve(drawers_.size());
  for (const DrawerState& s : drawers_) d.push_back(s.undoDepth);
  return d;
}

void Whiteboard::AdoptArea(const DocumentArea& area) {
  // Only growth is adopted; a smaller area never shrinks the document.
  if (area.width > view_.Document().right || area.height > view_.Document().bottom) {
    view_.GrowDocumentTo(area.width, area.height);
    SyncView();
  }
}

void Whiteboard::SyncView() { host_.ScrollBarsChanged(view_.HBar(), view_.VBar()); }

// ---------------------------------------------------------------- slots

void Whiteboard::AddDrawerSlot() {
  // When the store refuses a slot, none of the vectors grows, so they stay one-to-one with the
  // store's slots.
  if (!store_.AddSlot()) return;
  drawers_.emplace_back();
  live_.emplace_back();
  slotAuthor_.push_back(0);
}

// ---------------------------------------------------------------- tool logic

void Whiteboard::ToolPress(std::size_t slot, CanvasPoint doc, bool local) {
  DrawerState& s = drawers_[slot];
  CanvasPoint v = ToView(doc);
  // Every press starts a fresh budget, so the cost limit applies per stroke.
  live_[slot].budget = StrokeBudget{};
  switch (s.tool) {
    case kToolPen:
      if (s.penStyle == kPenFreehand) {
        if (s.lineWidth <= 1) screen_.SetPixel(v.x, v.y, s.penColour);
        screen_.SelectPen(s.lineWidth, s.penColour);
        screen_.SetPenMode(PenMode::kCopy);
        screen_.MoveTo(v.x, v.y);
        screen_.LineTo(v.x, v.y);
        // Points past kMaxStrokePoints are still drawn on screen but no longer stored.
        if (store_.StrokePoints(slot).size() < kMaxStrokePoints) store_.StrokePoints(slot).push_back(doc);
      } else if (s.penStyle == kPenSpray) {
        store_.StrokePoints(slot).push_back(doc);
      } else if (IsPatterned(s.penStyle)) {
        // A patterned stroke starts from empty points and a fresh live renderer, and the press
        // point is its first point; the first point costs nothing in PatternExtend.
        store_.PatternPoints(slot).clear();
        live_[slot] = LiveStroke{};
        live_[slot].pattern.emplace(s.penStyle);
        PatternExtend(slot, doc, true);
      }
      s.anchor = s.lastPoint = doc;
      break;
    case kToolShape:
      // A polygon's anchor is kept from the previous edge so that edges chain, unless a right
      // press set polygonRestart.
      if (s.shapeKind != kShapePolygon || s.polygonRestart) s.anchor = s.lastPoint = doc;
      break;
    case kToolFill:
      s.anchor = s.lastPoint = doc;
      break;
    case kToolEraser: {
      // The square has its top-left corner at the press point, in view coordinates.
      s.eraserSize = EraserSide(s.eraserSizeIndex);
      screen_.FillRect({v.x, v.y, v.x + s.eraserSize, v.y + s.eraserSize}, kWhite);
      store_.StrokePoints(slot).push_back(doc);
      s.anchor = s.lastPoint = doc;
      break;
    }
    case kToolSelect:
      if (local) SelectPress(doc);
      break;
    default:
      break;
  }
}

void Whiteboard::PatternExtend(std::size_t slot, CanvasPoint doc, bool draw) {
  std::vector<Point>& points = store_.PatternPoints(slot);
  // Points past the cap, or ones the budget refuses, are dropped silently and the stroke just
  // stops growing. viewPattern mirrors points in view coordinates for the live renderer.
  if (points.size() >= kMaxPatternPoints) return;
  if (!points.empty() && !Afford(slot, PatternSegmentCost(points.back(), doc))) return;
  points.push_back(doc);
  LiveStroke& live = live_[slot];
  live.viewPattern.push_back(ToView(doc));
  if (draw && live.pattern) live.pattern->Extend(live.viewPattern, screen_);
}

void Whiteboard::DrawFigure(std::size_t slot, CanvasPoint from, CanvasPoint to, bool rubber) {
  const DrawerState& s = drawers_[slot];
  CanvasPoint a = ToView(from), b = ToView(to);
  screen_.SaveState();
  // NotXor lets a rubber-band figure be erased by drawing it a second time; the final figure is
  // drawn in copy mode.
  screen_.SetPenMode(rubber ? PenMode::kNotXor : PenMode::kCopy);
  std::unique_ptr<Shape> figure;
  // The temporary figure is built in view coordinates with serial 0. The pen tool draws an arrow
  // for the arrow style and a line otherwise; any other tool draws by shape kind, with the polygon
  // edge as the fallback.
  if (s.tool == kToolPen && s.penStyle == kPenArrow) {
    figure = std::make_unique<ArrowShape>(a.x, a.y, b.x, b.y, 0, s.penColour, s.lineWidth, 0u);
  } else if (s.tool == kToolPen) {
    figure = std::make_unique<LineShape>(a.x, a.y, b.x, b.y, 0, s.penColour, s.lineWidth, 0u);
  } else {
    switch (s.shapeKind) {
      case kShapeRectangle:
        figure = std::make_unique<RectangleShape>(a.x, a.y, b.x, b.y, 0, s.penColour, s.lineWidth, 0u);
        break;
      case kShapeCircle:
        figure = std::make_unique<CircleShape>(a.x, a.y, b.x, b.y, 0, s.penColour, s.lineWidth, 0u);
        break;
      case kShapeEllipse:
        figure = std::make_unique<EllipseShape>(a.x, a.y, b.x, b.y, 0, s.penColour, s.lineWidth, 0u);
        break;
      default:
        figure = std::make_unique<PolygonEdge>(a.x, a.y, b.x, b.y, 0, s.penColour, s.lineWidth, 0u);
        break;
    }
  }
  figure->Draw(screen_);
  screen_.RestoreState();
}

bool Whiteboard::Afford(std::size_t slot, int64_t cost) { return live_[slot].budget.Spend(cost); }

bool Whiteboard::AffordRubberBand(std::size_t slot, CanvasPoint doc) {
  // Each move erases the last figure and draws the new one.
  const DrawerState& s = drawers_[slot];
  // Both figures count: e.g. anchor (0,0), last (10,0), new (20,0) spends the cost of a 10-pixel
  // figure plus that of a 20-pixel figure.
  return Afford(slot, FigureCost(s.anchor, s.lastPoint, s.lineWidth) + FigureCost(s.anchor, doc, s.lineWidth));
}

void Whiteboard::RubberBand(std::size_t slot, CanvasPoint doc) {
  DrawerState& s = drawers_[slot];
  // The first move has nothing to erase; later moves redraw the previous figure in NotXor to
  // remove it.
  if (s.rubberBandCount > 0) DrawFigure(slot, s.anchor, s.lastPoint, true);
  DrawFigure(slot, s.anchor, doc, true);
  ++s.rubberBandCount;
}

void Whiteboard::ToolMove(std::size_t slot, CanvasPoint doc, bool local) {
  DrawerState& s = drawers_[slot];
  CanvasPoint v = ToView(doc);
  switch (s.tool) {
    case kToolPen:
      if (s.penStyle == kPenFreehand) {
        // A refused segment returns before the anchor and lastPoint move, so the next move is
        // priced from the same anchor.
        if (!Afford(slot, PenSegmentCost(s.anchor, doc, s.lineWidth))) return;
        CanvasPoint a = ToView(s.anchor);
        screen_.SelectPen(s.lineWidth, s.penColour);
        screen_.SetPenMode(PenMode::kCopy);
        screen_.MoveTo(a.x, a.y);
        screen_.LineTo(v.x, v.y);
        if (store_.StrokePoints(slot).size() < kMaxStrokePoints) store_.StrokePoints(slot).push_back(doc);
        s.anchor = doc;
      } else if (s.penStyle == kPenLine || s.penStyle == kPenArrow) {
        if (!AffordRubberBand(slot, doc)) return;
        RubberBand(slot, doc);
      } else if (s.penStyle == kPenSpray) {
        if (!Afford(slot, kSprayBlotCost)) return;
        SprayBlot(v.x, v.y, s.penColour, screen_);
        if (store_.StrokePoints(slot).size() < kMaxStrokePoints) store_.StrokePoints(slot).push_back(doc);
      } else if (IsPatterned(s.penStyle)) {
        PatternExtend(slot, doc, true);
      }
      break;
    case kToolShape:
      if (!AffordRubberBand(slot, doc)) return;
      RubberBand(slot, doc);
      break;
    case kToolEraser: {
      if (!Afford(slot, PenSegmentCost(s.anchor, doc, s.eraserSize))) return;
      // Erasing on screen discards the undone shapes at the first move, before anything is stored.
      DiscardUndone(slot);
      CanvasPoint a = ToView(s.anchor);
      // The eraser's squares are anchored at their top-left corner, so the wide pen runs through
      // their centres, half a side down and right.
      int32_t half = s.eraserSize / 2;
      screen_.SelectPen(s.eraserSize, kWhite);
      screen_.SetPenMode(PenMode::kCopy);
      screen_.MoveTo(a.x + half, a.y + half);
      screen_.LineTo(v.x + half, v.y + half);
      if (store_.StrokePoints(slot).size() < kMaxStrokePoints) store_.StrokePoints(slot).push_back(doc);
      s.anchor = doc;
      break;
    }
    case kToolSelect:
      if (local && selectedPicture_) {
        const Rect& d = view_.Document();
        // The drag point is clamped to the document, and the picture moves by the clamped delta;
        // e.g. a drag from (5,5) to (-3,9) with left 0 moves it by (-5,+4).
        CanvasPoint c{std::clamp(doc.x, d.left, d.right), std::clamp(doc.y, d.top, d.bottom)};
        if (!(c == dragPoint_)) {
          selectedPicture_->x += c.x - dragPoint_.x;
          selectedPicture_->y += c.y - dragPoint_.y;
          renderer_.Invalidate(KeyOf(*selectedPicture_));
          dragPoint_ = c;
          Paint();
        }
      }
      break;
    default:
      break;
  }
  // Reached by every tool that did not return early on a refused budget.
  s.lastPoint = doc;
}

// Every stored figure takes a fresh serial; the pen tool stores an arrow or a line, and other
// tools store by shape kind.
void Whiteboard::StoreFigure(std::size_t slot, CanvasPoint a, CanvasPoint b) {
  const DrawerState& s = drawers_[slot];
  int32_t serial = NextSerial();
  if (s.tool == kToolPen) {
    if (s.penStyle == kPenArrow)
      store_.AddArrow(a.x, a.y, b.x, b.y, serial, s.penColour, s.lineWidth, 0, slot);
    else
      store_.AddLine(a.x, a.y, b.x, b.y, serial, s.penColour, s.lineWidth, 0, slot);
    return;
  }
  switch (s.shapeKind) {
    case kShapeRectangle: store_.AddRectangle(a.x, a.y, b.x, b.y, serial, s.penColour, s.lineWidth, 0, slot); break;
    case kShapeCircle: store_.AddCircle(a.x, a.y, b.x, b.y, serial, s.penColour, s.lineWidth, 0, slot); break;
    case kShapeEllipse: store_.AddEllipse(a.x, a.y, b.x, b.y, serial, s.penColour, s.lineWidth, 0, slot); break;
    default: store_.AddPolygonEdge(a.x, a.y, b.x, b.y, serial, s.penColour, s.lineWidth, 0, slot); break;
  }
}

void Whiteboard::ToolRelease(std::size_t slot, CanvasPoint doc, bool local) {
  DrawerState& s = drawers_[slot];
  CanvasPoint v = ToView(doc);
  switch (s.tool) {
    case kToolPen:
      if (s.penStyle == kPenFreehand) {
        DiscardUndone(slot);
        // The final segment is added only if the budget allows; the hand stroke is stored either
        // way.
        if (Afford(slot, PenSegmentCost(s.anchor, doc, s.lineWidth))) store_.StrokePoints(slot).push_back(doc);
        store_.AddHand(NextSerial(), s.penColour, s.lineWidth, 0, slot);
        // Cleared after the shape is stored, so the next stroke starts empty.
        store_.StrokePoints(slot).clear();
      } else if (s.penStyle == kPenLine || s.penStyle == kPenArrow) {
        DiscardUndone(slot);
        s.rubberBandCount = 0;
        // The line style also marks the end pixel.
        if (s.penStyle == kPenLine) screen_.SetPixel(v.x, v.y, s.penColour);
        DrawFigure(slot, s.anchor, doc, false);
        StoreFigure(slot, s.anchor, doc);
      } else if (s.penStyle == kPenSpray) {
        DiscardUndone(slot);
        SprayBlot(v.x, v.y, s.penColour, screen_);
        store_.AddSpray(NextSerial(), s.penColour, s.lineWidth, 0, slot);
        store_.StrokePoints(slot).clear();
      } else if (IsPatterned(s.penStyle)) {
        // Strokes of fewer than five points draw nothing and are dropped on
        // every copy alike, so that the histories stay in step.
        if (store_.PatternPoints(slot).size() >= 5) {
          DiscardUndone(slot);
          if (live_[slot].pattern) live_[slot].pattern->Finish(screen_);
          store_.AddPatterned(s.penStyle, NextSerial(), slot);
        }
        store_.PatternPoints(slot).clear();
        live_[slot] = LiveStroke{};
      }
      break;
    case kToolShape:
      if (s.shapeKind == kShapePolygon) {
        // Each polygon release stores one edge and moves the anchor to the release point, so the
        // next press continues from there.
        s.polygonRestart = false;
        DrawFigure(slot, s.anchor, doc, false);
        DiscardUndone(slot);
        StoreFigure(slot, s.anchor, doc);
        s.anchor = s.lastPoint = doc;
      } else if (!(doc == s.anchor)) {
        DiscardUndone(slot);
        CanvasPoint end = doc;
        // The circle's far corner is normalised before both drawing and storing, so the stored
        // shape matches what was drawn.
        if (s.shapeKind == kShapeCircle) CircleShape::NormaliseCorner(s.anchor.x, s.anchor.y, end.x, end.y);
        DrawFigure(slot, s.anchor, end, false);
        StoreFigure(slot, s.anchor, end);
      }
      s.rubberBandCount = 0;
      break;
    case kToolFill:
      // A local fill takes the fill colour with opacity; for another slot the slot's pen colour
      // already set is used.
      if (local) s.penColour = EffectiveColour(fillColour_, opacity_);
      FloodAt(screen_, v, s.penColour);
      DiscardUndone(slot);
      store_.AddFill(doc.x, doc.y, NextSerial(), s.penColour, slot);
      break;
    case kToolEraser:
      if (Afford(slot, PenSegmentCost(s.anchor, doc, s.eraserSize))) {
        screen_.FillRect({v.x, v.y, v.x + s.eraserSize, v.y + s.eraserSize}, kWhite);
        store_.StrokePoints(slot).push_back(doc);
      }
      DiscardUndone(slot);
      // The eraser is stored even when the last segment was refused.
      store_.AddEraser(NextSerial(), s.penColour, s.eraserSize, s.lineWidth, 0, slot);
      s.anchor = s.lastPoint = doc;
      store_.StrokePoints(slot).clear();
      break;
    default:
      break;
  }
  // Reset for every tool, so no rubber band outlives its stroke.
  s.rubberBandCount = 0;
}

// ---------------------------------------------------------------- local pointer

void Whiteboard::OnLeftDown(CanvasPoint p) {
  host_.RaiseChatBubble();
  // A locked member's press draws nothing, here or anywhere.
  pressRefused_ = !link_.MayDrawLocally();
  if (pressRefused_) return;
  DrawerState& s = Slot0();
  CanvasPoint doc = view_.ToDocument(p);
  s.penColour = EffectiveColour(baseColour_, opacity_);
  ClearSplashIfShown();
  buttonDown_ = true;
  sendPointer_ = true;
  // Panning is allowed inside the client rectangle less half a pen width
  // (the whole rectangle while the spray style is set, whatever the tool).
  int32_t inset = s.penStyle == kPenSpray ? 0 : s.lineWidth / 2;
  const Rect& vr = view_.View();
  view_.SetPanArea({inset, inset, static_cast<int32_t>(vr.Width()) - inset, static_cast<int32_t>(vr.Height()) - inset});
  docAnchor_ = doc;

  auto down = MakeDrawRecord<DrawBeginRecord>(MSG_DRAW_BEGIN);
  down.tool = s.tool;
  down.width = s.lineWidth;
  down.x = doc.x;
  down.y = doc.y;
  switch (s.tool) {
    // The colour as drawn here, opacity applied: every member then draws,
    // stores and digests the same colour as the author.
    case kToolPen: down.subType = s.penStyle; down.colour = s.penColour; break;
    case kToolText: down.colour = s.penColour; break;
    case kToolShape: down.subType = s.shapeKind; down.colour = s.penColour; break;
    case kToolFill: down.colour = EffectiveColour(fillColour_, opacity_); break;
    case kToolEraser: down.subType = s.eraserSizeIndex; break;
    default: break;
  }
  UpdateCursor();

  if (s.tool == kToolText) {
    // The previous text is committed at textAnchor_, bounded by the document's right and bottom
    // edges, before the anchor moves to this press.
    textActive_ = true;
    CommitText(textAnchor_, view_.Document().right, view_.Document().bottom);
    s.anchor = s.lastPoint = doc;
    textAnchor_ = p;
  } else if (s.tool == kToolStamp) {
    StampPress(doc, p);
  } else {
    ToolPress(0, doc, true);
  }
  // Stamps send their own record, with a clock, from StampPress.
  if (s.tool != kToolStamp) Send(down);
  drawing_ = true;
  Changed();
}

void Whiteboard::OnMouseMove(CanvasPoint p, bool onlyLeft, bool onlyMiddle, bool onlyRight) {
  if (panning_) {
    // Panning goes on only while the middle or right button alone is held inside the pan area; any
    // other move ends it and restores the saved tool.
    if ((onlyMiddle || onlyRight) && view_.PanArea() && view_.PanArea()->Contains(p.x, p.y)) {
      CommitPendingText();
      view_.Pan(p, panPoint_);
      SyncView();
      Paint();
      link_.LocalViewMoved(view_.Offset().x, view_.Offset().y);
    } else {
      panning_ = false;
      Slot0().tool = savedTool_;
    }
    UpdateCursor();
    return;
  }
  UpdateCursor();
  // Drawing moves need a press that was accepted and only the left button held.
  if (!drawing_ || !buttonDown_ || !onlyLeft) return;
  CanvasPoint doc = view_.ToDocument(p);
  ToolMove(0, doc, true);
  if (sendPointer_) {
    auto move = MakeDrawRecord<DrawPointRecord>(MSG_DRAW_MOVE);
    move.x = doc.x;
    move.y = doc.y;
    Send(move);
  }
  Changed();
}

void Whiteboard::OnLeftUp(CanvasPoint p) {
  buttonDown_ = false;
  if (pressRefused_) {
    pressRefused_ = false;
    return;
  }
  CanvasPoint doc = view_.ToDocument(p);
  DrawerState& s = Slot0();
  bool pictureDrag = s.tool == kToolSelect && selectedPicture_;
  // Ending a picture drag sends the final position, unless the picture is kept on this copy only,
  // and draws no stroke.
  if (pictureDrag) {
    auto moved = MakeRecord<DrawPictureMoveRecord>(MSG_DRAW_PICTURE_MOVE, link_.LocalUserId());
    moved.picture = selectedPicture_->pictureId;
    moved.x = selectedPicture_->x;
    moved.y = selectedPicture_->y;
    if (!selectedPicture_->localOnly) Send(moved);
    selectedPicture_ = nullptr;
    Paint();
  } else {
    if (s.tool == kToolText) {
      OpenTextBox();
    } else {
      ToolRelease(0, doc, true);
    }
    // The clock the stored shape got travels in the end record's reserved header field.
    uint32_t clock = OrderStored(0, 0, false);
    if (sendPointer_) {
      auto up = MakeDrawRecord<DrawPointRecord>(MSG_DRAW_END);
      up.h.reserved = clock;
      up.x = doc.x;
      up.y = doc.y;
      Send(up);
    }
  }
  // Any completed drawing marks the board as changed since it was last clean.
  if (drawing_) clean_ = false;
  Changed();
}

void Whiteboard::OnLeftDoubleClick(CanvasPoint p) {
  if (Tool() == kToolText) CommitPendingText();
  OnLeftDown(p);
}

void Whiteboard::OnMiddleDown(CanvasPoint p) {
  if (Tool() == kToolText) CommitPendingText();
  // A repeated middle press while already panning keeps the original tool saved.
  if (Tool() != kToolHand) savedTool_ = Tool();
  Slot0().tool = kToolHand;
  panning_ = true;
  panPoint_ = p;
  UpdateCursor();
}

void Whiteboard::OnMiddleUp(CanvasPoint) {
  Slot0().tool = savedTool_;
  panning_ = false;
  UpdateCursor();
}

void Whiteboard::OnRightDown(CanvasPoint p) {
  // A right press pans like the middle button and also restarts polygons. Clearing drawing_ stops
  // later moves from drawing until the next left press.
  OnMiddleDown(p);
  Slot0().polygonRestart = true;
  auto r = MakeDrawRecord<DrawPointRecord>(MSG_DRAW_RBUTTON);
  r.x = p.x;
  r.y = p.y;
  Send(r);
  drawing_ = false;
}

void Whiteboard::OnRightUp(CanvasPoint) {
  panning_ = false;
  Slot0().tool = savedTool_;
  UpdateCursor();
}

void Whiteboard::SelectPress(CanvasPoint doc) {
  const ShapeList& shapes = store_.ShapesOf(0);
  // Undone shapes are skipped, and the search runs from the newest visible shape back, so the
  // topmost hit wins.
  std::size_t visible = shapes.size() - std::min<std::size_t>(shapes.size(), Slot0().undoDepth);
  const Rect& d = view_.Document();
  for (std::size_t i = visible; i-- > 0;) {
    Shape* g = shapes[i].get();
    if (g->kind == kKindPicture) {
      auto* pic = static_cast<PictureShape*>(g);
      int32_t w = pic->image ? pic->image->Width() : 0, h = pic->image ? pic->image->Height() : 0;
      // A slot handed back by a peer may hold any position.
      Rect r{pic->x, pic->y, ClampCoord(int64_t{pic->x} + w), ClampCoord(int64_t{pic->y} + h)};
      // Only pictures smaller than the document in both sides can be picked up for dragging.
      if (w < d.Width() && h < d.Height() && r.Contains(doc.x, doc.y)) {
        selectedPicture_ = pic;
        dragPoint_ = doc;
        return;
      }
    } else if (g->kind == kKindText) {
      auto* text = static_cast<TextShape*>(g);
      Rect r = Rect{text->x1, text->y1, text->x2, text->y2}.Normalised();
      if (r.Contains(doc.x, doc.y)) {
        ReEditText(i);
        return;
      }
    }
  }
}

void Whiteboard::StampPress(CanvasPoint doc, CanvasPoint view) {
  std::unique_ptr<RasterSurface> image = stamps_ ? stamps_(Slot0().stampNumber) : nullptr;
  if (!image) return;
  const Rect& d = view_.Document();
  // The stamp must fit inside the document less kStampMargin on the right and bottom.
  Rect area{d.left, d.top, d.right - kStampMargin, d.bottom - kStampMargin};
  if (!area.Contains(doc.x, doc.y)) return;
  auto stamp = MakeRecord<DrawStampRecord>(MSG_DRAW_STAMP, link_.LocalUserId());
  stamp.stamp = Slot0().stampNumber;
  stamp.x = doc.x;
  stamp.y = doc.y;
  stamp.senderId = static_cast<int32_t>(link_.LocalUserId());
  // The next clock is predicted and sent first, then passed to OrderStored so the stored stamp
  // takes that same clock.
  stamp.h.reserved = clock_ + 1;
  Send(stamp);
  DiscardUndone(0);
  // The screen is drawn from a copy, because the image itself is moved into the store.
  StampShape live(0, view.x, view.y, std::make_unique<RasterSurface>(*image));
  live.Draw(screen_);
  store_.AddStamp(NextSerial(), doc.x, doc.y, std::move(image), 0);
  OrderStored(0, stamp.h.reserved, false);
}

// ---------------------------------------------------------------- view

void Whiteboard::OnSize(int32_t width, int32_t height) {
  view_.OnSize(width, height);
  // A scaled surface may come back empty; an unscaled one of the same size is used then.
  screen_ = RasterSurface::Scaled(std::max(width, 0), std::max(height, 0), screenScale_);
  if (screen_.IsEmpty()) screen_ = RasterSurface(std::max(width, 0), std::max(height, 0));
  if (textShown_ && Tool() == kToolText) {
    // An open text box is stretched to the document's right edge as seen from the current offset.
    boxRect_.right = view_.Document().right - view_.Offset().x;
    textBox_.Place(boxRect_);
  }
  SyncView();
  Paint();
}

void Whiteboard::SetScreenScale(int scale) {
  scale = std::clamp(scale, 1, RasterSurface::kMaxScale);
  // Same scale: nothing to redo. Otherwise the composer forgets its screen so the next compose
  // starts over.
  if (scale == screenScale_) return;
  screenScale_ = scale;
  renderer_.SetScale(scale);
  composer_.Forget();
}

void Whiteboard::OnHScroll(ScrollCode code, int32_t thumb) {
  view_.OnHScroll(code, thumb);
  SyncView();
  Paint();
  link_.LocalViewMoved(view_.Offset().x, view_.Offset().y);
}

void Whiteboard::OnVScroll(ScrollCode code, int32_t thumb) {
  view_.OnVScroll(code, thumb);
  SyncView();
  Paint();
  link_.LocalViewMoved(view_.Offset().x, view_.Offset().y);
}

void Whiteboard::ScrollViewTo(CanvasPoint origin) {
  // Both offsets are set through ThumbTrack. Unlike the scroll handlers, this does not report the
  // move to the link.
  view_.OnHScroll(ScrollCode::ThumbTrack, origin.x);
  view_.OnVScroll(ScrollCode::ThumbTrack, origin.y);
  SyncView();
  Paint();
}

const RasterSurface& Whiteboard::RenderedDocument() {
  DocumentArea area = Area();
  std::vector<int32_t> depths = UndoDepths();
  const RasterSurface& doc = renderer_.Render(store_, depths, area);
  // Rendering may grow the area; the document adopts it.
  AdoptArea(area);
  return doc;
}

RasterSurface Whiteboard::RenderFull() {
  DocumentArea area = Area();
  std::vector<int32_t> depths = UndoDepths();
  // A render pass may report a larger area than the surface it drew on; the loop renders again
  // into a surface of the new size until the area stops growing.
  for (;;) {
    RasterSurface doc(area.width, area.height);
    PrepareDocumentSurface(doc);
    DocumentArea before = area;
    RenderDocument(doc, store_, depths, area);
    if (area.width == before.width && area.height == before.height) {
      AdoptArea(area);
      return doc;
    }
  }
}

void Whiteboard::Paint() {
  if (screen_.IsEmpty()) return;
  if (splash_) {
    screen_.Clear(kWhite);
    if (splashPicture_ && !splashPicture_->IsEmpty()) {
      int32_t w = splashPicture_->Width(), h = splashPicture_->Height();
      // The splash picture is centred: a 200-pixel-wide picture on an 800-pixel screen starts at x
      // 300.
      screen_.Blit((screen_.Width() - w) / 2, (screen_.Height() - h) / 2, w, h, *splashPicture_, 0, 0);
    }
    Changed();
    return;
  }
  view_.RefreshBars();
  const RasterSurface& doc = RenderedDocument();
  // Only the regions the renderer marks as changed are recomposed onto the screen.
  composer_.Compose(screen_, doc, renderer_.TakeChanged(), view_.View());
  RedrawLiveStrokes();
  if (selectedPicture_ && selectedPicture_->image) {
    CanvasPoint a = ToView({selectedPicture_->x, selectedPicture_->y});
    screen_.SaveState();
    screen_.SetPenMode(PenMode::kNotXor);
    screen_.SelectPen(1, kBlack);
    screen_.SelectHollowBrush();
    // The outline lies one pixel outside the picture and is drawn in NotXor so it stays visible on
    // any background.
    screen_.Rectangle(a.x - 1, a.y - 1, a.x + selectedPicture_->image->Width() + 1,
                      a.y + selectedPicture_->image->Height() + 1);
    screen_.RestoreState();
  }
  SyncView();
  Changed();
}

void Whiteboard::RedrawLiveStrokes() {
  // A patterned stroke lives only on the screen until its release; a
  // recomposed screen would lose what was drawn of it. Its document points
  // are kept, so it is drawn again from the start at the current scroll
  // position, and its renderer carries on from there.
  for (std::size_t slot = 0; slot < live_.size(); ++slot) {
    LiveStroke& live = live_[slot];
    if (!live.pattern) continue;
    const std::vector<Point>& points = store_.PatternPoints(slot);
    live.viewPattern.clear();
    for (const Point& p : points) live.viewPattern.push_back(ToView(p));
    // Replaying into a fresh renderer, then keeping it, lets later Extend calls continue from the
    // replayed state.
    PatternStroke fresh(live.pattern->style());
    fresh.Extend(live.viewPattern, screen_);
    *live.pattern = std::move(fresh);
  }
}

// ---------------------------------------------------------------- pictures

uint32_t Whiteboard::AddPicture(std::size_t slot, std::unique_ptr<RasterSurface> image, int32_t pictureId,
                               bool stretch, CanvasPoint docPos, uint32_t clock) {
  if (slot >= drawers_.size() || !image) return 0;
  // A move that arrived for this author's picture before the picture itself replaces the given
  // position and is used once.
  const std::pair<uint32_t, int32_t> key{AuthorOf(slot), pictureId};
  for (auto it = earlyMoves_.begin(); it != earlyMoves_.end(); ++it) {
    if (it->first == key) {
      docPos = it->second;
      earlyMoves_.erase(it);
      break;
    }
  }
  ClearSplashIfShown();
  DiscardUndone(slot);
  // The store takes the image through pictureBitmap, which must be set before AddPicture.
  store_.pictureBitmap = std::move(image);
  store_.AddPicture(NextSerial(), slot, pictureId, stretch, docPos.x, docPos.y);
  // Returns the clock OrderStored used, or 0 above when the slot or image is missing.
  uint32_t used = OrderStored(slot, clock, slot != 0);
  Paint();
  return used;
}

std::optional<CanvasPoint> Whiteboard::PictureAt(std::size_t slot, int32_t pictureId) const {
  if (slot >= drawers_.size()) return std::nullopt;
  const ShapeList& list = store_.ShapesOf(slot);
  // Only shapes that are not undone are searched.
  const std::size_t live = list.size() - std::min<std::size_t>(list.size(), drawers_[slot].undoDepth);
  std::optional<std::size_t> at = store_.FindPicture(slot, pictureId, live);
  if (!at) return std::nullopt;
  const auto* picture = static_cast<const PictureShape*>(list[*at].get());
  return CanvasPoint{picture->x, picture->y};
}

void Whiteboard::KeepPictureLocal(int32_t pictureId) {
  const ShapeList& own = store_.ShapesOf(0);
  // Searches the whole local slot, undone shapes included. A local-only picture is left out of
  // encoded slots and digests, and its drags send no move record.
  if (std::optional<std::size_t> at = store_.FindPicture(0, pictureId, own.size())) own[*at]->localOnly = true;
}

}  // namespace quorlux
