// Board documents: save and open of a 5-page board of 10,000 shapes
// (strokes, lines, rectangles, ellipses; no pictures), the file's size, and
// the longest stall autosave causes on the app thread (the look at the
// board and its encoding; the write runs on the saver's thread).
// Goals (beside each figure): save < 300 ms, open < 300 ms, file < 2 MB,
// autosave stall < 5 ms.

#include "canvas/board_autosave.h"
#include "canvas/board_document.h"
#include "canvas/whiteboard.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <unistd.h>

using namespace quorlux;

namespace {

// A canvas host that ignores every screen, scroll-bar and cursor notice, so no window work is
// timed.
struct NoHost : CanvasHost {
  void ScreenChanged() override {}
  void ScrollBarsChanged(const ScrollBarState&, const ScrollBarState&) override {}
  void CursorChanged(CanvasCursor) override {}
};

// A drawing link with no fellow members that reports it may not send drawings, so only the board
// itself is measured.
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
  // canvas is built from host, link and box; they are declared above it and therefore constructed
  // first.
  Whiteboard canvas{host, link, box, nullptr};
  // The fixed seed makes every run build the same board.
  std::mt19937 rng{1};

  // Board(5, 2000) gives the 10,000 shapes of the heading. The first page already exists, so
  // AddPage runs only from the second page on.
  Board(int pages, int shapesPerPage) {
    canvas.OnSize(1600, 900);
    for (int p = 0; p < pages; ++p) {
      if (p) canvas.AddPage();
      for (int i = 0; i < shapesPerPage; ++i) AddOne();
    }
  }
  // R(hi) lies in [0, hi); R(41) - 20, for example, gives steps from -20 to 20.
  int32_t R(int hi) { return static_cast<int32_t>(rng() % static_cast<unsigned>(hi)); }
  void AddOne() {
    // Each of the four kinds is one tool setting; kind 0 later gets 12 moves, the others 3.
    const unsigned kind = rng() % 4;
    switch (kind) {
      case 0: canvas.SetTool(kToolPen); canvas.SetPenStyle(0); break;
      case 1: canvas.SetTool(kToolPen); canvas.SetPenStyle(1); break;
      case 2: canvas.SetTool(kToolShape); canvas.SetShapeKind(0); break;
      default: canvas.SetTool(kToolShape); canvas.SetShapeKind(2); break;
    }
    canvas.SetLineWidth(1 + R(8));
    // Masking keeps the low 24 bits of the random number as the colour.
    canvas.SetBaseColour(static_cast<Colour>(rng() & 0xFFFFFF));
    CanvasPoint p{R(1500), R(800)};
    canvas.OnLeftDown(p);
    // A freehand stroke of 12 points as a hand draws it: short steps.
    for (int k = 0; k < (kind == 0 ? 12 : 3); ++k) {
      // The clamp keeps every point inside the 1600 by 900 canvas set up in the constructor.
      p = {std::clamp(p.x + R(41) - 20, 0, 1599), std::clamp(p.y + R(41) - 20, 0, 899)};
      canvas.OnMouseMove(p, true, false, false);
    }
    canvas.OnLeftUp(p);
  }
};

double Ms(std::chrono::steady_clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Times encoding and the atomic write together. Reports the slowest of five iterations and the
// last file size in MiB (bytes divided by 2^20).
void BM_SaveFiveTenThousandShapePages(benchmark::State& state) {
  Board board(5, 2000);
  // The process id in the name keeps benchmark runs running side by side from sharing a file.
  const std::string path = "/tmp/quorlux_bench_" + std::to_string(::getpid()) + ".qlx";
  double worst = 0;
  std::size_t size = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    std::vector<uint8_t> bytes = board.canvas.EncodeDocument();
    std::string error;
    WriteFileAtomically(path, bytes, &error);
    worst = std::max(worst, Ms(std::chrono::steady_clock::now() - t0));
    size = bytes.size();
  }
  ::unlink(path.c_str());
  state.counters["worst_ms"] = worst;
  state.counters["goal_ms"] = 300;
  state.counters["file_MB"] = static_cast<double>(size) / (1 << 20);
  state.counters["goal_MB"] = 2;
}
BENCHMARK(BM_SaveFiveTenThousandShapePages)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_OpenFiveTenThousandShapePages(benchmark::State& state) {
  Board board(5, 2000);
  const std::string path = "/tmp/quorlux_bench_open_" + std::to_string(::getpid()) + ".qlx";
  std::string error;
  WriteFileAtomically(path, board.canvas.EncodeDocument(), &error);
  // The target starts with one empty page; the timed span covers reading the file, loading the
  // document and one Paint.
  Board target(1, 0);
  double worst = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    DocumentReadResult read = ReadBoardDocumentFile(path);
    if (!read.document) state.SkipWithError("document not read");
    target.canvas.LoadDocument(std::move(*read.document));
    target.canvas.Paint();
    worst = std::max(worst, Ms(std::chrono::steady_clock::now() - t0));
  }
  ::unlink(path.c_str());
  state.counters["worst_ms"] = worst;
  state.counters["goal_ms"] = 300;
}
BENCHMARK(BM_OpenFiveTenThousandShapePages)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_AutosaveStallOnTheAppThread(benchmark::State& state) {
  Board board(5, 2000);
  const std::string path = "/tmp/quorlux_bench_auto_" + std::to_string(::getpid()) + ".qlx";
  BoardAutosave autosave(board.canvas, path, 0);
  // Each iteration makes one change and forces one autosave pass. The reported stall comes from
  // the autosave's own stats, not from the loop's timing.
  for (auto _ : state) {
    board.AddOne();  // a change, then the look that finds it
    autosave.TickNow(0);
    autosave.Flush();
  }
  autosave.Discard();
  state.counters["longest_stall_ms"] = static_cast<double>(autosave.stats().longestStallUs) / 1000.0;
  state.counters["goal_ms"] = 5;
  state.counters["writes"] = static_cast<double>(autosave.stats().writes);
}
BENCHMARK(BM_AutosaveStallOnTheAppThread)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
