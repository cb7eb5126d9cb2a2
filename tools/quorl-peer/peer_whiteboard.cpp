/*
 * Runs the shared whiteboard for the headless peer. The constructor builds the canvas, picture
 * handling and chat on the copy's drawing, picture and chat links. It attaches them to the copy
 * with observers that emit events, and sets up autosave. The main loop calls Tick, which tries to
 * restore the autosaved board once, then drives the copy's board and the autosave; MsUntilNextTick
 * says how long the loop may sleep. Handle routes each command name to the picture handler, then
 * the document handler, then the drawing, history, snapshot, digest, testing and chat commands.
 */
#include "peer_whiteboard.h"

#include "drawing/image_codec.h"
#include "drawing/shape_images.h"
#include "drawing/stamp_image.h"
#include "wire/record.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <random>

namespace quorlux::peer {
namespace {

// A missing x or y makes at() throw; both are read as 32-bit signed integers.
CanvasPoint PointOf(const Json& cmd) { return {cmd.at("x").get<int32_t>(), cmd.at("y").get<int32_t>()}; }

int64_t MonotonicMicros() {
  using namespace std::chrono;
  return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

int64_t MonotonicMillis() { return MonotonicMicros() / 1000; }

// Sixteen zero-padded hex digits, so equal digests always print identically and can be compared as
// strings; buf holds the 16 digits plus the terminator.
std::string Hex(uint64_t v) {
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
  return buf;
}

// A board of its own, seen by nobody and sending nothing.
struct Unseen : CanvasHost, DrawingLink {
  void ScreenChanged() override {}
  void ScrollBarsChanged(const ScrollBarState&, const ScrollBarState&) override {}
  void CursorChanged(CanvasCursor) override {}
  uint32_t LocalUserId() const override { return 1; }
  // The scratch board may never send, so drawing on it produces no network traffic.
  bool MaySendDrawing() const override { return false; }
  std::vector<GroupMember> FellowMembers() const override { return {}; }
  std::optional<std::size_t> SlotOf(uint32_t) const override { return std::nullopt; }
  void Send(const GroupMember&, std::span<const uint8_t>) override {}
};

// Testing aid: the own slot replaced by `shapes` handwriting-sized strokes
// and figures (8-point strokes within 60 pixels, every fourth a figure up to
// 100) spread over a `width` x `height` area, drawn on a board of their own
// through the canvas's input as a user draws them. Much faster than drawing
// each through the headless commands; what reaches the others is the slot,
// through the board sync, as after any change of it.
void FillOwnSlot(Whiteboard& canvas, uint32_t me, int shapes, int width, int height, uint32_t seed) {
  // A fixed seed gives the same sequence of shapes on every run with the same seed and area.
  std::mt19937 rng(seed);
  // at(hi) yields 0 to hi-1, with hi raised to at least 1 to avoid a zero modulus. For example,
  // width 800 gives x in 0..699, leaving 100 pixels for a figure.
  auto at = [&](int hi) { return static_cast<int32_t>(rng() % static_cast<unsigned>(std::max(1, hi))); };
  Unseen unseen;
  MemoryTextBox box;
  Whiteboard scratch(unseen, unseen, box, nullptr);
  scratch.OnSize(width, height);
  // Clocks pass both ways: the scratch board starts from the canvas's clock here, and the canvas
  // takes the scratch board's clock back before its slot is replaced.
  scratch.ObserveClock(canvas.Clock());
  for (int k = 0; k < shapes; ++k) {
    const int32_t x = at(width - 100), y = at(height - 100);
    scratch.SetBaseColour(static_cast<Colour>(rng() & 0xFFFFFF));
    scratch.SetLineWidth(1 + at(4));
    // k % 4 == 3 makes every fourth shape a figure: k = 3, 7, 11 and so on.
    if (k % 4 == 3) {
      scratch.SetTool(kToolShape);
      scratch.SetShapeKind(at(3));
      scratch.OnLeftDown({x, y});
      const CanvasPoint to{x + at(100), y + at(100)};
      scratch.OnMouseMove(to, true, false, false);
      scratch.OnLeftUp(to);
    } else {
      scratch.SetTool(kToolPen);
      // Pen style alternates with k's parity: 0 for even strokes, 1 for odd ones.
      scratch.SetPenStyle(k % 2);
      CanvasPoint p{x + at(60), y + at(60)};
      scratch.OnLeftDown(p);
      // One press plus seven moves gives the 8 points of each stroke.
      for (int i = 1; i < 8; ++i) {
        p = {x + at(60), y + at(60)};
        scratch.OnMouseMove(p, true, false, false);
      }
      scratch.OnLeftUp(p);
    }
  }
  // Encoding the scratch slot under me and decoding it again yields shapes attributed to this
  // copy's user rather than to the scratch board's id 1.
  SlotEncoder encoder;
  encoder.Encode(me, scratch.Store().ShapesOf(0), 0);
  std::optional<SlotContent> content = SlotDecoder(encoder.Bytes()).Next();
  // If decoding yields nothing, the own slot is left unchanged.
  if (!content) return;
  canvas.ObserveClock(scratch.Clock());
  canvas.ReplaceSlot(0, std::move(content->shapes), 0);
}

}  // namespace

PeerWhiteboard::PeerWhiteboard(RunningCopy& copy, UiPort& ui, int width, int height)
    : copy_(copy),
      canvas_(*this, copy.drawingLink(), textBox_, LoadStampImage),
      pictures_(canvas_, copy.drawingLink(), copy.pictureLink(), ui, &decoder_),
      chat_(copy.chatLink(), ui, *this) {
  pictures_.placed = [](const PlacedPicture& p) {
    Emit({{"event", "picture_placed"}, {"number", p.number}, {"author", p.author}, {"slot", p.slot},
          {"stretch", p.stretch}, {"x", p.at.x}, {"y", p.at.y}, {"width", p.width}, {"height", p.height},
          {"path", p.path}, {"shared", p.shared}});
  };
  BoardObservers observers;
  observers.pictureComing = [] { Emit({{"event", "picture_coming"}}); };
  observers.pictureArrived = [](const std::string& path, uint32_t sender, int64_t picture, uint8_t display) {
    Emit({{"event", "picture_arrived"}, {"path", path}, {"sender", sender}, {"picture", picture},
          {"display", display}});
  };
  // Incoming drawing records are dropped while the monotonic millisecond clock is below
  // dropUntilMs_, which drop_drawing sets. Applied records go to OnDrawingApplied for the drawn
  // event.
  observers.drawing.dropping = [this] { return MonotonicMillis() < dropUntilMs_; };
  observers.drawing.applied = [this](const uint8_t* d, std::size_t n) { OnDrawingApplied(d, n); };
  copy.AttachBoard(canvas_, pictures_, std::move(observers));
  copy.AttachChat(chat_);
  canvas_.OnSize(width, height);
  // QUORLUX_AUTOSAVE_MS: how often the board is looked at for autosave.
  const char* every = std::getenv("QUORLUX_AUTOSAVE_MS");
  // Without QUORLUX_AUTOSAVE_MS the board is looked at every 2000 ms; the autosave writes to
  // kAutosaveFileName.
  autosave_ = std::make_unique<BoardAutosave>(canvas_, kAutosaveFileName, every ? std::atoll(every) : 2000);
}

PeerWhiteboard::~PeerWhiteboard() { autosave_->Discard(); }

void PeerWhiteboard::Tick() {
  // Restore is tried on the first Tick only, not in the constructor. A false result with no error
  // stays silent, while a failure carrying a DocumentError becomes an error event.
  if (!restoreTried_) {
    restoreTried_ = true;
    DocumentError error = DocumentError::None;
    if (autosave_->Restore(&error))
      Emit({{"event", "board_restored"}, {"path", autosave_->path()}, {"pages", canvas_.PageCount()}});
    else if (error != DocumentError::None)
      Emit({{"event", "error"}, {"text", "autosaved board not restored: " + DocumentErrorText(error)}});
  }
  copy_.TickBoard();
  // The autosave gets the same monotonic millisecond clock that MsUntilNextTick passes it.
  autosave_->Tick(MonotonicMillis());
}

void PeerWhiteboard::OnDrawingApplied(const uint8_t* data, std::size_t) {
  const MsgHeader h = ReadHeader(data);
  // With watching on, a watched sender of 0 means every sender; otherwise only that sender's
  // records emit drawn, stamped in monotonic microseconds.
  if (watch_ && (watchSender_ == 0 || HeaderSender(h) == watchSender_))
    Emit({{"event", "drawn"}, {"code", h.type}, {"sender", HeaderSender(h)}, {"t_us", MonotonicMicros()}});
}

void PeerWhiteboard::ScreenChanged() {}

// Takes the sooner of the copy's board tick and the autosave's, capped at 60000 ms so the value
// fits an int and the loop wakes at least once a minute.
int PeerWhiteboard::MsUntilNextTick() const {
  const int64_t board = std::min<int64_t>(copy_.MsUntilBoardTick(), autosave_->MsUntilNextTick(MonotonicMillis()));
  return static_cast<int>(std::min<int64_t>(board, 60000));
}

void PeerWhiteboard::ShowLine(const std::string& bubbleText) {
  std::string line = bubbleText;
  // One trailing newline is stripped from the bubble text; text without one is emitted as it
  // stands.
  if (!line.empty() && line.back() == '\n') line.pop_back();
  Emit({{"event", "chat"}, {"text", line}});
}

// Only the fields present are applied, in this order. For example, {"tool":1,"width":3} changes
// the tool and width and leaves colour, fill and the rest as they were.
void PeerWhiteboard::ApplyOptions(const Json& cmd) {
  if (cmd.contains("tool")) canvas_.SetTool(cmd["tool"].get<int32_t>());
  if (cmd.contains("style")) canvas_.SetPenStyle(cmd["style"].get<int32_t>());
  if (cmd.contains("width")) canvas_.SetLineWidth(cmd["width"].get<int32_t>());
  if (cmd.contains("colour")) canvas_.SetBaseColour(cmd["colour"].get<uint32_t>());
  if (cmd.contains("fill")) canvas_.SetFillColour(cmd["fill"].get<uint32_t>());
  if (cmd.contains("opacity")) canvas_.SetOpacity(cmd["opacity"].get<float>());
  if (cmd.contains("shape")) canvas_.SetShapeKind(cmd["shape"].get<int32_t>());
  if (cmd.contains("eraser")) canvas_.SetEraserSizeIndex(cmd["eraser"].get<int32_t>());
  if (cmd.contains("stamp")) canvas_.SetStampNumber(cmd["stamp"].get<int32_t>());
}

bool PeerWhiteboard::HandlePicture(const std::string& name, const Json& cmd) {
  if (name == "open_picture") {
    // The size question and the messages come as `msgbox` events.
    if (!pictures_.OpenPicture(cmd.at("path").get<std::string>()))
      Emit({{"event", "picture_refused"}, {"path", cmd["path"]}});
  } else if (name == "paste_picture") {
    // The file stands in for the clipboard's picture; `time` ([y, m, d, h,
    // min, s]) for the local time, `depth` for the screen's.
    DecodedImage clip = LoadImageFile(cmd.at("path").get<std::string>());
    // A file that fails to decode ends the command with an error event before the tool or canvas
    // is touched.
    if (!clip.ok()) return Emit({{"event", "error"}, {"text", clip.error}}), true;
    LocalTime t;
    if (cmd.contains("time")) {
      const Json& v = cmd["time"];
      // time is read as [year, month, day, hour, minute, second]. The fallback converts tm's
      // years-since-1900 and zero-based month into the same form.
      t = {v.at(0).get<int>(), v.at(1).get<int>(), v.at(2).get<int>(),
           v.at(3).get<int>(), v.at(4).get<int>(), v.at(5).get<int>()};
    } else {
      std::time_t now = std::time(nullptr);
      std::tm tm{};
      localtime_r(&now, &tm);
      t = {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
    }
    canvas_.SetTool(kToolSelect);
    // depth defaults to 24 when the command has none.
    if (!pictures_.PastePicture(clip.image, t, cmd.value("depth", 24)))
      Emit({{"event", "error"}, {"text", "nothing pasted"}});
  } else if (name == "move_picture") {
    // {"number", "x", "y"}: drags own picture `number` with the select tool
    // so that its top-left corner lands on document point (x, y).
    const int32_t number = cmd.at("number").get<int32_t>();
    const ShapeList& own = canvas_.Store().ShapesOf(0);
    const PictureShape* pic = nullptr;
    // The scan does not stop at a match, so if several own pictures share the number, the last one
    // is used.
    for (const auto& s : own)
      if (s->kind == kKindPicture && static_cast<const PictureShape*>(s.get())->pictureId == number)
        pic = static_cast<const PictureShape*>(s.get());
    if (!pic) return Emit({{"event", "error"}, {"text", "no such picture"}}), true;
    // The press lands one pixel inside the picture's top-left corner, in view coordinates, to hit
    // the picture. The release is that view point shifted by the document offset: for a picture at
    // (10,10) moved to (50,30), the press is at the view point of (11,11) and the release is 40
    // right and 20 down from it.
    CanvasPoint from = canvas_.View().ToView({pic->x + 1, pic->y + 1});
    CanvasPoint to{from.x + cmd.at("x").get<int32_t>() - pic->x, from.y + cmd.at("y").get<int32_t>() - pic->y};
    canvas_.SetTool(kToolSelect);
    canvas_.OnLeftDown(from);
    canvas_.OnMouseMove(to, true, false, false);
    canvas_.OnLeftUp(to);
    Emit({{"event", "picture_moved"}, {"number", number}, {"x", pic->x}, {"y", pic->y}});
  } else {
    return false;
  }
  return true;
}

bool PeerWhiteboard::Handle(const std::string& name, const Json& cmd) {
  // Picture commands are tried first, then document commands; a name neither knows falls through
  // to the commands below.
  if (HandlePicture(name, cmd)) return true;
  if (HandleDocument(name, cmd)) return true;
  if (name == "set") {
    ApplyOptions(cmd);
  } else if (name == "press") {
    // press applies any options in the command before pressing, so one command can pick the tool
    // and start a stroke; move and release take no options.
    ApplyOptions(cmd);
    canvas_.OnLeftDown(PointOf(cmd));
  } else if (name == "move") {
    canvas_.OnMouseMove(PointOf(cmd), true, false, false);
  } else if (name == "release") {
    canvas_.OnLeftUp(PointOf(cmd));
  } else if (name == "right") {
    // A right click is a press and release at the same point.
    canvas_.OnRightDown(PointOf(cmd));
    canvas_.OnRightUp(PointOf(cmd));
  } else if (name == "drag") {
    // {"points":[[x,y],...]}: press at the first, moves, release at the last.
    ApplyOptions(cmd);
    const Json& pts = cmd.at("points");
    // An empty or non-array points is refused. A single point presses and releases there with no
    // move in between.
    if (!pts.is_array() || pts.empty()) return Emit({{"event", "error"}, {"text", "drag needs points"}}), true;
    auto at = [&](std::size_t i) { return CanvasPoint{pts[i].at(0).get<int32_t>(), pts[i].at(1).get<int32_t>()}; };
    canvas_.OnLeftDown(at(0));
    for (std::size_t i = 1; i < pts.size(); ++i) canvas_.OnMouseMove(at(i), true, false, false);
    canvas_.OnLeftUp(at(pts.size() - 1));
  } else if (name == "undo") {
    canvas_.Undo();
  } else if (name == "redo") {
    canvas_.Redo();
  } else if (name == "clear") {
    canvas_.Clear();
  } else if (name == "text") {
    // {"x","y","lines":[...]}: a text box opened at (x, y), typed, committed.
    canvas_.SetTool(kToolText);
    CanvasPoint p = PointOf(cmd);
    // With the text tool, a press and release at the same point opens the box; its text is then
    // set directly and committed.
    canvas_.OnLeftDown(p);
    canvas_.OnLeftUp(p);
    std::string text;
    const Json& lines = cmd.at("lines");
    // Lines are joined with newlines and none after the last: ["a","b"] becomes "a\nb".
    for (std::size_t i = 0; i < lines.size(); ++i) text += (i ? "\n" : "") + lines[i].get<std::string>();
    textBox_.SetText(text);
    canvas_.CommitPendingText();
  } else if (name == "snapshot") {
    // {"path", "page"?}: the shown page unless `page` names another.
    const std::size_t page = cmd.value("page", canvas_.Page());
    // page defaults to the shown page; an index at or past PageCount is refused before anything is
    // rendered.
    if (page >= canvas_.PageCount()) return Emit({{"event", "error"}, {"text", "no such page"}}), true;
    RasterSurface doc = canvas_.RenderPage(page);
    std::string path = cmd.at("path").get<std::string>();
    std::string error = SaveImageFile(path, doc);
    if (!error.empty()) return Emit({{"event", "error"}, {"text", error}}), true;
    Json slots = Json::array();
    // Each slot's visible count is its shapes minus its drawer's undo depth; 10 shapes with 3
    // undone gives 7.
    for (std::size_t i = 0; i < canvas_.Store().SlotCount(); ++i)
      slots.push_back(canvas_.Store().ShapesOf(i).size() - static_cast<std::size_t>(canvas_.Drawer(i).undoDepth));
    Emit({{"event", "snapshot"}, {"path", path}, {"width", doc.Width()}, {"height", doc.Height()},
          {"visible", slots}, {"serial", canvas_.SerialCounter()}, {"digest", Hex(sync().DocumentDigest())}});
  } else if (name == "digest") {
    Json slots = Json::array();
    for (const BoardSync::SlotState& s : sync().Slots())
      slots.push_back({{"author", s.author}, {"digest", Hex(s.digest)}, {"shapes", s.shapes}, {"undo", s.undoDepth}});
    const BoardSync::Stats& st = sync().stats();
    Emit({{"event", "digest"}, {"digest", Hex(sync().DocumentDigest())}, {"slots", slots},
          {"settled", sync().Settled()}, {"digests_sent", st.digestsSent}, {"digest_bytes", st.digestBytesSent},
          {"requests_sent", st.requestsSent}, {"streams_sent", st.streamsSent},
          {"stream_bytes", st.streamBytesSent}, {"slots_applied", st.slotsApplied},
          {"streams_refused", st.streamsRefused}, {"answers_repeated", st.answersRepeated},
          {"records_refused", st.recordsRefused}, {"slots_freed", st.slotsFreed}});
  } else if (name == "fill_board") {
    // Testing aid; at most one slot's worth, so that none is forgotten.
    const int shapes = std::clamp(cmd.value("shapes", 0), 0, static_cast<int>(Whiteboard::kMaxHistoryShapes));
    FillOwnSlot(canvas_, copy_.drawingLink().LocalUserId(), shapes,
                std::max(200, static_cast<int>(canvas_.View().View().Width())),
                std::max(200, static_cast<int>(canvas_.View().View().Height())), cmd.value("seed", 1u));
    if (!canvas_.SplashShown()) canvas_.Paint();
    Emit({{"event", "filled"}, {"shapes", canvas_.Store().ShapesOf(0).size()}});
  } else if (name == "drop_drawing") {
    // Testing aid: received drawing records are dropped for `ms` (as if lost).
    dropUntilMs_ = MonotonicMillis() + cmd.value("ms", 0);
  } else if (name == "watch_drawing") {
    watch_ = cmd.value("on", true);
    // Each watch_drawing command sets both fields; leaving out sender resets the filter to 0,
    // meaning every sender.
    watchSender_ = cmd.value("sender", 0u);
  } else if (name == "chat") {
    auto out = chat_.OnSendChat(cmd.at("text").get<std::string>(), cmd.value("enter", false));
    // The result's integer value indexes this table: 0 empty, 1 sent, 2 failed, 3 nobody.
    static const char* kResults[] = {"empty", "sent", "failed", "nobody"};
    Emit({{"event", "chat_sent"}, {"result", kResults[static_cast<int>(out.result)]}});
  } else {
    return false;
  }
  return true;
}

}  // namespace quorlux::peer
