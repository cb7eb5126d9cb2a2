// Repaint cost of the canvas: after one new shape on a document of 1,000 to
// 100,000 shapes, the kept document needs only that shape and the screen
// only the pixels it covers; a full render replays all of them. Also the
// cost of an undo of the newest shape. Goal: a repaint after one shape
// under 0.5 ms of CPU, whatever the number of shapes (the goal_ms column
// stands beside the figure).

#include "canvas/whiteboard.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>

using namespace quorlux;

namespace {

struct NoHost : CanvasHost {
  void ScreenChanged() override {}
  void ScrollBarsChanged(const ScrollBarState&, const ScrollBarState&) override {}
  void CursorChanged(CanvasCursor) override {}
};

struct Alone : DrawingLink {
  uint32_t LocalUserId() const override { return 1; }
  bool MaySendDrawing() const override { return false; }
  std::vector<GroupMember> FellowMembers() const override { return {}; }
  std::optional<std::size_t> SlotOf(uint32_t) const override { return std::nullopt; }
  void Send(const GroupMember&, std::span<const uint8_t>) override {}
};

struct Board {
  NoHost host;
  Alone link;
  MemoryTextBox box;
  Whiteboard canvas{host, link, box, nullptr};
  std::mt19937 rng{1};

  explicit Board(int shapes, bool paint = true) {
    canvas.OnSize(1920, 1080);
    for (int i = 0; i < shapes; ++i) AddOne();
    if (paint) canvas.Paint();
  }
  int32_t R(int hi) { return static_cast<int32_t>(rng() % static_cast<unsigned>(hi)); }
  void AddOne() {
    switch (rng() % 4) {
      case 0: canvas.SetTool(kToolPen); canvas.SetPenStyle(0); break;
      case 1: canvas.SetTool(kToolPen); canvas.SetPenStyle(1); break;
      case 2: canvas.SetTool(kToolShape); canvas.SetShapeKind(0); break;
      default: canvas.SetTool(kToolShape); canvas.SetShapeKind(2); break;
    }
    canvas.SetLineWidth(1 + R(20));
    canvas.SetBaseColour(static_cast<Colour>(rng() & 0xFFFFFF));
    canvas.OnLeftDown({R(1920), R(1080)});
    for (int k = 0; k < 4; ++k) canvas.OnMouseMove({R(1920), R(1080)}, true, false, false);
    canvas.OnLeftUp({R(1920), R(1080)});
  }
};

void BM_RepaintAfterOneShape(benchmark::State& state) {
  Board board(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    board.AddOne();
    state.ResumeTiming();
    board.canvas.Paint();
  }
  state.counters["goal_ms"] = 0.5;
}
BENCHMARK(BM_RepaintAfterOneShape)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_FullRender(benchmark::State& state) {
  Board board(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(board.canvas.RenderFull());
}
BENCHMARK(BM_FullRender)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);

// The first paint of a board that arrived whole (a late joiner's, an opened
// document's): every shape drawn once, onto the kept document.
void BM_FirstPaint(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto board = std::make_unique<Board>(static_cast<int>(state.range(0)), false);
    state.ResumeTiming();
    board->canvas.Paint();
    state.PauseTiming();
    board.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_FirstPaint)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_UndoRedoNewest(benchmark::State& state) {
  Board board(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    board.canvas.Undo();
    board.canvas.Redo();
  }
}
BENCHMARK(BM_UndoRedoNewest)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
