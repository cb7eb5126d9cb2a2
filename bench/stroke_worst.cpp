// The worst stroke a peer's record sequence can make: for every tool and
// style, a press, up to a million moves and a release, with the widest
// width a record may carry and the point patterns that cost most (far-flung
// corners, huge coordinates, dense scribbles). Prints, per case, how many
// points the receiver kept, the time to apply the records and the time of a
// full render of the document afterwards, next to the full render of an
// empty document of the same size (the part of the render that is not the
// stroke's). The stroke budget (drawing/stroke_budget.h) should keep every
// case under half a second.

#include "canvas/whiteboard.h"
#include "wire/msg_bodies.h"
#include "wire/record.h"

#include <ctime>
#include <climits>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

using namespace quorlux;

namespace {

constexpr uint32_t kPeer = 7;

struct NoHost : CanvasHost {
  void ScreenChanged() override {}
  void ScrollBarsChanged(const ScrollBarState&, const ScrollBarState&) override {}
  void CursorChanged(CanvasCursor) override {}
};

struct OnePeer : DrawingLink {
  uint32_t LocalUserId() const override { return 1; }
  bool MaySendDrawing() const override { return false; }
  std::vector<GroupMember> FellowMembers() const override { return {}; }
  std::optional<std::size_t> SlotOf(uint32_t id) const override {
    return id == kPeer ? std::optional<std::size_t>(1) : std::nullopt;
  }
  void Send(const GroupMember&, std::span<const uint8_t>) override {}
};

struct Receiver {
  NoHost host;
  OnePeer link;
  MemoryTextBox box;
  Whiteboard canvas{host, link, box, nullptr};
  Receiver() {
    canvas.AddDrawerSlot();
    canvas.OnSize(1920, 1080);
  }
  template <class R>
  void Deliver(const R& r) {
    canvas.HandleRecord(reinterpret_cast<const uint8_t*>(&r), sizeof r);
  }
};

// CPU time of this thread, ms: the machine running the benchmark may be
// shared, and the time a stroke takes is the CPU it needs.
double CpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

using PointAt = std::function<Point(int i)>;

struct Case {
  std::string name;
  int tool, sub, width;
  int moves;
  PointAt at;
};

struct Result {
  double apply = 0, render = 0, emptyRender = 0;
  std::size_t kept = 0;
};

std::size_t KeptPoints(const Whiteboard& c) {
  const ShapeList& list = c.Store().ShapesOf(1);
  if (list.empty()) return 0;
  const Shape* s = list.back().get();
  return (s->MemoryBytes() - Shape::kShapeBaseBytes) / sizeof(Point);
}

Result Run(const Case& c) {
  Receiver rx;
  auto begin = MakeRecord<DrawBeginRecord>(MSG_DRAW_BEGIN, kPeer);
  begin.senderId = kPeer;
  begin.tool = c.tool;
  begin.subType = c.sub;
  begin.width = c.width;
  begin.colour = 0x0000FF;
  Point p0 = c.at(0);
  begin.x = p0.x;
  begin.y = p0.y;
  auto move = MakeRecord<DrawPointRecord>(MSG_DRAW_MOVE, kPeer);
  move.senderId = kPeer;
  const double t0 = CpuMs();
  rx.Deliver(begin);
  for (int i = 1; i <= c.moves; ++i) {
    Point p = c.at(i);
    move.x = p.x;
    move.y = p.y;
    rx.Deliver(move);
  }
  auto end = move;
  end.h.type = MSG_DRAW_END;
  rx.Deliver(end);
  const double t1 = CpuMs();
  RasterSurface full = rx.canvas.RenderFull();
  const double t2 = CpuMs();
  Result r;
  r.apply = t1 - t0;
  r.render = t2 - t1;
  r.kept = KeptPoints(rx.canvas);
  // The same document, empty.
  Receiver empty;
  empty.canvas.Clear();
  const Rect& d = rx.canvas.View().Document();
  auto grow = MakeRecord<DrawPointRecord>(MSG_DRAW_MOVE, kPeer);
  grow.senderId = kPeer;
  grow.x = d.right;
  grow.y = d.bottom;
  empty.Deliver(grow);
  const double t3 = CpuMs();
  RasterSurface blank = empty.canvas.RenderFull();
  r.emptyRender = CpuMs() - t3;
  return r;
}

}  // namespace

// Optional argument: run only the cases whose name contains it.
int main(int argc, char** argv) {
  const std::string only = argc > 1 ? argv[1] : "";
  std::mt19937 rng(3);
  auto far = [](int i) { return i % 2 ? Point{16383, 4095} : Point{0, 0}; };
  auto huge = [](int i) { return i % 2 ? Point{INT_MAX, INT_MAX} : Point{INT_MIN, INT_MIN}; };
  auto view = [](int i) { return i % 2 ? Point{1919, 1079} : Point{0, 0}; };
  auto dense = [](int i) { return Point{900 + (i % 3), 500 + (i % 2)}; };
  std::vector<Case> cases;
  const int kMillion = 1000000;
  cases.push_back({"freehand w1000 far", kToolPen, kPenFreehand, 1000, kMillion, far});
  cases.push_back({"freehand w1000 view corners", kToolPen, kPenFreehand, 1000, kMillion, view});
  cases.push_back({"freehand w1000 dense", kToolPen, kPenFreehand, 1000, kMillion, dense});
  cases.push_back({"freehand w1000 huge coords", kToolPen, kPenFreehand, 1000, kMillion, huge});
  cases.push_back({"freehand w1 far", kToolPen, kPenFreehand, 1, kMillion, far});
  cases.push_back({"spray dense", kToolPen, kPenSpray, 1000, kMillion, dense});
  cases.push_back({"spray view corners", kToolPen, kPenSpray, 1000, kMillion, view});
  cases.push_back({"eraser 128 view corners", kToolEraser, 3, 1000, kMillion, view});
  cases.push_back({"eraser 128 dense", kToolEraser, 3, 1000, kMillion, dense});
  cases.push_back({"line w1000 rubber band far", kToolPen, kPenLine, 1000, 200000, far});
  cases.push_back({"arrow w1000 rubber band view", kToolPen, kPenArrow, 1000, 200000, view});
  for (int kind = 0; kind < 4; ++kind)
    cases.push_back({"shape " + std::to_string(kind) + " w1000 rubber band view", kToolShape, kind, 1000, 200000, view});
  cases.push_back({"fill on a capped document", kToolFill, 0, 1, 1, far});
  for (int style = 4; style <= 18; ++style) {
    cases.push_back({"pattern " + std::to_string(style) + " far", kToolPen, style, 1000, 30000, far});
    cases.push_back({"pattern " + std::to_string(style) + " view corners", kToolPen, style, 1000, 30000, view});
    cases.push_back({"pattern " + std::to_string(style) + " dense", kToolPen, style, 1000, 30000, dense});
  }

  std::printf("CPU time per case: applying the records, a full render of the document afterwards, and\n"
              "a full render of an empty document of the same size (the part that is the document's).\n\n");
  std::printf("%-34s %10s %10s %10s %12s %10s\n", "case", "kept pts", "apply ms", "render ms",
              "empty doc ms", "total ms");
  double worst = 0;
  std::string worstName;
  for (const Case& c : cases) {
    if (c.name.find(only) == std::string::npos) continue;
    Result r = Run(c);
    const double total = r.apply + r.render;
    std::printf("%-34s %10zu %10.1f %10.1f %12.1f %10.1f\n", c.name.c_str(), r.kept, r.apply, r.render,
                r.emptyRender, total);
    std::fflush(stdout);
    if (total > worst) {
      worst = total;
      worstName = c.name;
    }
  }
  std::printf("\nworst stroke: %s, %.1f ms CPU to apply and render (goal 500 ms: ratio %.2f)\n",
              worstName.c_str(), worst, worst / 500.0);
  return 0;
}
