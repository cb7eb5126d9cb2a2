#pragma once
// Whiteboard: the whiteboard. It turns the local user's pointer actions into
// shapes of drawer slot 0 with live feedback on the screen surface, mirrors
// every action to the group, replays the group's actions in their senders'
// slots, keeps the per-slot history, the text box logic and the view.
//
// Threads: app thread only. The network side hands received records to the
// app thread before calling the On... handlers, so nothing here locks.
//
// Coordinates: pointer handlers take view coordinates; records, shapes and
// every anchor kept here are document coordinates (view + scroll offset).

#include "canvas/board_document.h"
#include "canvas/canvas_host.h"
#include "canvas/canvas_tool.h"
#include "canvas/canvas_view.h"
#include "canvas/document_renderer.h"
#include "canvas/drawing_link.h"
#include "canvas/order_key.h"
#include "canvas/text_box.h"
#include "drawing/pen_style_routines.h"
#include "drawing/raster_surface.h"
#include "drawing/shape_store.h"
#include "drawing/stroke_budget.h"
#include "wire/msg_bodies.h"
#include "wire/msg_codes.h"
#include "wire/record.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quorlux {

class PictureShape;
class TextShape;

// Loads stamp `number` (0..5) as a 48 x 48 image; null when it cannot.
using StampLoader = std::function<std::unique_ptr<RasterSurface>(int32_t number)>;

class Whiteboard {
 public:
  static constexpr int32_t kStampMargin = 40;          // stamps need this much room to the right/bottom
  static constexpr std::size_t kMaxPatternPoints = 20000;  // per stroke; more would stall every peer
  static constexpr std::size_t kMaxStrokePoints = 1000000;
  static constexpr std::size_t kMaxHistoryShapes = 8192;  // per slot
  static constexpr std::size_t kHistoryTrim = 1024;       // dropped at once at that count
  static constexpr std::size_t kMaxHistoryBytes = std::size_t(96) << 20;  // per slot

  Whiteboard(CanvasHost& host, DrawingLink& link, TextBoxPort& textBox, StampLoader stamps);
  ~Whiteboard();

  // ---- settings of slot 0 (panels) ----
  void SetTool(int32_t tool);
  void SetLineWidth(int32_t pixels) { Slot0().lineWidth = pixels; }
  void SetPenStyle(int32_t style) { Slot0().penStyle = style; }
  void SetStampNumber(int32_t n) { Slot0().stampNumber = n; }
  void SetShapeKind(int32_t kind) { Slot0().shapeKind = kind; }
  void SetEraserSizeIndex(int32_t i) { Slot0().eraserSizeIndex = i; }
  void SetOpacity(float value) { opacity_ = value; }
  void SetBaseColour(Colour c);
  void SetFillColour(Colour c) { fillColour_ = c; }
  void SetTextStyle(const TextStyle& style);
  Colour BaseColour() const { return baseColour_; }
  Colour FillColour() const { return fillColour_; }
  float Opacity() const { return opacity_; }
  const TextStyle& CurrentTextStyle() const { return textStyle_; }
  bool IsClean() const { return clean_; }
  int32_t Tool() const { return drawers_[0].tool; }

  // ---- pointer (view coordinates) ----
  void OnLeftDown(CanvasPoint p);
  // `onlyLeft`: the left button is the only button held, without Shift/Ctrl.
  void OnMouseMove(CanvasPoint p, bool onlyLeft, bool onlyMiddle, bool onlyRight);
  void OnLeftUp(CanvasPoint p);
  void OnLeftDoubleClick(CanvasPoint p);
  void OnRightDown(CanvasPoint p);
  void OnRightUp(CanvasPoint p);
  void OnMiddleDown(CanvasPoint p);
  void OnMiddleUp(CanvasPoint p);

  // ---- history ----
  void Undo();
  void Redo();
  // The main window's clear (the caller forgets its file name).
  void Clear();

  // ---- text box ----
  // Commits the text being edited (no-op when none) with the document
  // extent as the far corner.
  void CommitPendingText();
  // The box reports every typed character; the box grows by whole lines.
  void OnTextTyped(int lineCount);

  // ---- view ----
  // `width` x `height` view pixels, which the screen shows at its scale.
  void OnSize(int32_t width, int32_t height);
  // Device pixels per view pixel of the screen and the kept document (1 to
  // RasterSurface::kMaxScale; a high-density display). Takes effect at the
  // next OnSize. Records, shapes, saved and compared boards stay at 1.
  void SetScreenScale(int scale);
  int ScreenScale() const { return screenScale_; }
  void OnHScroll(ScrollCode code, int32_t thumb);
  void OnVScroll(ScrollCode code, int32_t thumb);
  // Recomposes the screen from the document (or the splash).
  void Paint();
  // Moves the view so that its top-left corner is at document point
  // `origin` as far as the document allows (a leader's view that members
  // follow); the link does not hear of it as a move of the local user.
  void ScrollViewTo(CanvasPoint origin);

  // ---- group ----
  // One more drawer slot (a user came online).
  void AddDrawerSlot();
  // Applies a received drawing record (151-153, 165-169, 173, 250). Records
  // that are short, from unknown senders or for missing slots are ignored.
  void HandleRecord(const uint8_t* data, std::size_t len);

  // ---- one order and board sync (canvas/board_sync.h) ----
  // The local logical clock: the highest clock of any key seen or made.
  uint32_t Clock() const { return clock_; }
  void ObserveClock(uint32_t clock) { clock_ = std::max(clock_, clock); }
  // The user whose shapes slot `slot` holds (0: none yet). A user keeps his
  // slot for the life of the canvas, whatever the roster order does later.
  uint32_t AuthorOf(std::size_t slot) const;
  // The slot of `author`, given one (the roster position if free, else the
  // first free slot) when he has none yet; none when every slot is taken.
  std::optional<std::size_t> SlotForAuthor(uint32_t author);
  // Replaces everything `slot` holds with `shapes` (keyed by their author,
  // rising) and `undoDepth`; the slot's stroke in progress is kept. The
  // slot then obeys the history bound like live drawing (its oldest shapes
  // go). The caller repaints (once for several slots).
  void ReplaceSlot(std::size_t slot, ShapeList shapes, int32_t undoDepth);
  // Empties slot `slot` (not 0) and gives it up: its author gets a slot
  // again when he next needs one. The caller repaints.
  void FreeSlot(std::size_t slot);
  // Empties every slot (a user entering a group takes the group's board).
  void ClearBoard();

  // ---- pictures (image input) ----
  // Adds a picture to slot `slot` (0: local); the picture takes `image`.
  // `clock`: the author's clock for the picture (0: the next local one).
  // A move of this picture that came before it (its file travels apart
  // from the drawing records) puts it where the move says. Returns the
  // clock the picture was keyed with (0: nothing was added).
  uint32_t AddPicture(std::size_t slot, std::unique_ptr<RasterSurface> image, int32_t pictureId,
                      bool stretch, CanvasPoint docPos, uint32_t clock = 0);
  // Own picture `pictureId` stays on this copy: its undo, redo and moves
  // are not sent and the board sync leaves it out.
  void KeepPictureLocal(int32_t pictureId);
  // Where picture `pictureId` of slot `slot` lies when the slot shows it
  // (not undone). A member's picture may already be there before its file
  // arrives: the board sync carries pictures inside the slot it repairs.
  std::optional<CanvasPoint> PictureAt(std::size_t slot, int32_t pictureId) const;

  // ---- pages (whiteboard_pages.cpp) ----
  // Each page is a whole board: its shapes, each author's slot and undo.
  // The shown page lives in the store; the others are parked. In a group
  // every copy shows one page, the one its leader turned to (any member's
  // when the group has no leader): the others' page controls do nothing.
  static constexpr std::size_t kMaxPages = kMaxDocumentPages;
  std::size_t PageCount() const { return pages_.size(); }
  std::size_t Page() const { return page_; }
  // Whether the local user's page changes are his to make (and are sent).
  bool MayTurnPages() const;
  // Show page `index`; false when out of range or not his to turn.
  bool GoToPage(std::size_t index);
  // A new empty page after the shown one, shown.
  bool AddPage();
  // Deletes page `index` (never the last one left); its neighbour is shown.
  bool DeletePage(std::size_t index);
  // Sends the page record (the shown page and the count) to `to`.
  void TellPage(const GroupMember& to, uint32_t change = 0);
  // Counts the page turns (the shown page changed), for the board sync.
  uint64_t PageTurns() const { return pageTurns_; }
  // Every page as it is now, as a document file.
  std::vector<uint8_t> EncodeDocument();
  // Replaces every page with the document's (each author's slot kept as
  // his); the text being edited is committed first. The caller repaints.
  void LoadDocument(BoardDocument doc);
  // A full render of page `page` (as RenderFull for the shown page).
  RasterSurface RenderPage(std::size_t page);
  // Changes whenever any page's content changes (shapes, undo, picture
  // moves, pages added or deleted); not when the view moves.
  uint64_t ContentFingerprint() const;

  // ---- state for the GUI, saving and tests ----
  const RasterSurface& Screen() const { return screen_; }
  // A full render of the document, as saving writes it.
  RasterSurface RenderFull();
  // The incrementally kept document (what Paint copies from).
  const RasterSurface& RenderedDocument();
  const CanvasView& View() const { return view_; }
  const ShapeStore& Store() const { return store_; }
  const DrawerState& Drawer(std::size_t slot) const { return drawers_.at(slot); }
  std::size_t SlotCount() const { return drawers_.size(); }
  int32_t SerialCounter() const { return serial_; }
  bool SplashShown() const { return splash_; }
  void SetSplash(std::unique_ptr<RasterSurface> picture) { splashPicture_ = std::move(picture); }
  CanvasCursor Cursor() const { return cursor_; }

 private:
  DrawerState& Slot0() { return drawers_[0]; }

  // Per-slot live state that is not part of DrawerState.
  struct LiveStroke {
    std::vector<Point> viewPattern;           // pattern points in view coordinates
    std::optional<PatternStroke> pattern;     // the live renderer's state
    StrokeBudget budget;                      // what the stroke has cost so far
  };

  // The tool logic shared by the local user (slot 0) and replayed peers.
  void ToolPress(std::size_t slot, CanvasPoint doc, bool local);
  void ToolMove(std::size_t slot, CanvasPoint doc, bool local);
  void ToolRelease(std::size_t slot, CanvasPoint doc, bool local);
  // The stroke budget of the slot's current stroke (drawing/stroke_budget.h):
  // false when `cost` would exceed it, and the caller then drops the point.
  bool Afford(std::size_t slot, int64_t cost);
  bool AffordRubberBand(std::size_t slot, CanvasPoint doc);
  void RubberBand(std::size_t slot, CanvasPoint doc);
  void DrawFigure(std::size_t slot, CanvasPoint from, CanvasPoint to, bool rubber);
  void StoreFigure(std::size_t slot, CanvasPoint from, CanvasPoint to);
  void PatternExtend(std::size_t slot, CanvasPoint doc, bool draw);
  void RedrawLiveStrokes();
  int32_t NextSerial();
  // Keys the shape just stored at the back of `slot`, if any: with `clock`
  // from the author's record, or the next local clock when it is 0 (own
  // shapes; records of copies that send no clock). Returns the clock used
  // (0: nothing was stored). A remote shape that sorts before shapes already
  // drawn repaints the screen.
  uint32_t OrderStored(std::size_t slot, uint32_t clock, bool remote);

  void SelectPress(CanvasPoint doc);
  void StampPress(CanvasPoint doc, CanvasPoint view);

  // History.
  void DiscardUndone(std::size_t slot);
  // The history limit of a slot: at kMaxHistoryShapes shapes the oldest
  // kHistoryTrim go, and the oldest go while the shapes hold more than
  // kMaxHistoryBytes (docs/whiteboard-limits.md).
  void KeepHistoryBounded(std::size_t slot);
  void CanvasClear();
  void ClearSplashIfShown();
  void UndoSlot(std::size_t slot);
  void RedoSlot(std::size_t slot);

  // Text.
  void OpenTextBox();
  void CommitText(CanvasPoint anchorView, int32_t farX, int32_t farY);
  void ReEditText(std::size_t index);

  // Received records.
  void OnPointerDown(std::size_t slot, const DrawBeginRecord& r);
  void OnPointerMove(std::size_t slot, CanvasPoint doc);
  void OnPointerUp(std::size_t slot, CanvasPoint doc);
  void OnStampPlaced(std::size_t slot, const DrawStampRecord& r);
  void OnPictureMoved(std::size_t slot, const DrawPictureMoveRecord& r);
  void OnTextCommitted(std::size_t slot, const TextRecord& r);

  // A record with the local user as sender, in the header and in the body.
  template <class R>
  R MakeDrawRecord(MsgCode code) const {
    R r = MakeRecord<R>(code, link_.LocalUserId());
    r.senderId = static_cast<decltype(r.senderId)>(link_.LocalUserId());
    return r;
  }
  // Every drawing record names the page it belongs to (docs/protocol.md).
  template <class R>
  void Send(const R& record) {
    R copy = record;
    SetRecordPage(copy.h, static_cast<uint16_t>(page_));
    SendToGroup(link_, copy);
  }

  void Changed() { host_.ScreenChanged(); }
  void UpdateCursor();
  void SyncView();
  std::vector<int32_t> UndoDepths() const;
  DocumentArea Area() const { return {view_.Document().right, view_.Document().bottom}; }
  void AdoptArea(const DocumentArea& area);
  CanvasPoint ToView(CanvasPoint doc) const { return view_.ToView(doc); }

  // Pages.
  struct ParkedPage {
    std::vector<SlotContent> slotList;  // by author; empty while shown
  };
  void ShowPage(std::size_t index);  // no record, no check
  void ParkShownPage();
  void RestorePage(std::size_t index);
  void DropLiveStrokes();
  void SendPageToGroup(uint32_t change = 0);
  void OnPageRecord(const uint8_t* data, std::size_t len);
  std::size_t EnsureSlotFor(uint32_t author);

  CanvasHost& host_;
  DrawingLink& link_;
  TextBoxPort& textBox_;
  StampLoader stamps_;

  ShapeStore store_;
  std::vector<ParkedPage> pages_ = std::vector<ParkedPage>(1);
  std::size_t page_ = 0;
  uint64_t pageTurns_ = 0;
  std::vector<DrawerState> drawers_;
  std::vector<LiveStroke> live_;
  CanvasView view_;
  bool pressRefused_ = false;  // the last left press came while the local user may not draw
  RasterSurface screen_;
  int screenScale_ = 1;
  DocumentRenderer renderer_;
  ScreenComposer composer_;
  std::unique_ptr<RasterSurface> splashPicture_;

  int32_t serial_ = 0;
  uint32_t clock_ = 0;
  std::vector<uint32_t> slotAuthor_;  // per slot; slot 0 is the local user
  Colour baseColour_ = 0x000000FF;
  Colour fillColour_ = 0x00000000;
  float opacity_ = 1.0f;
  bool buttonDown_ = false;
  bool drawing_ = false;
  bool sendPointer_ = false;
  bool clean_ = true;
  bool splash_ = true;
  bool silentClear_ = false;
  bool panning_ = false;
  int32_t savedTool_ = kToolSelect;
  CanvasPoint panPoint_;
  CanvasPoint docAnchor_;  // document point of the last press
  CanvasCursor cursor_ = CanvasCursor::Arrow;

  // Picture drag with the select tool.
  PictureShape* selectedPicture_ = nullptr;
  CanvasPoint dragPoint_;
  // Moves of pictures not (yet) on the board, by author and picture number;
  // at most kMaxEarlyMoves, the oldest go first.
  static constexpr std::size_t kMaxEarlyMoves = 64;
  std::vector<std::pair<std::pair<uint32_t, int32_t>, CanvasPoint>> earlyMoves_;

  // Text box state.
  TextStyle textStyle_;
  bool textActive_ = false;
  bool textShown_ = false;
  CanvasPoint textAnchor_;  // view coordinates
  Rect boxRect_;            // view coordinates
  int knownLines_ = 1;
  int32_t textCounter_ = 100;
  bool reEdit_ = false;
  int32_t reEditTextId_ = 0;
  std::string reEditText_;  // the picked-up text, restored if the edit is emptied
  Rect reEditRect_;
};

}  // namespace quorlux
