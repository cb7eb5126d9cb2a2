// A 2,000-point patterned stroke drawn live, point by point, the way the
// canvas draws while the pen moves: total time for the stroke and the time
// per new point near its start and near its end. With the routine's state
// kept between calls the two per-point figures are about equal.
// For contrast, BM_PatternRedrawWhole redraws the whole stroke after every
// point (cost growing with the stroke), on a shorter stroke.

#include <benchmark/benchmark.h>

#include <time.h>

#include <chrono>
#include <cmath>
#include <span>
#include <vector>

#include "drawing/pen_style_routines.h"
#include "drawing/raster_surface.h"

namespace quorlux {
namespace {

// CPU time of this thread: the machine is shared, so wall time would
// measure the neighbours as well.
struct ThreadCpuClock {
  using duration = std::chrono::nanoseconds;
  using rep = duration::rep;
  using period = duration::period;
  using time_point = std::chrono::time_point<ThreadCpuClock>;
  static constexpr bool is_steady = true;
  static time_point now() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return time_point(duration(std::int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec));
  }
};

constexpr int kPoints = 2000;
constexpr int kWindow = 100;  // points measured at the start and at the end

// A long winding stroke that stays inside a 1920 x 1080 document.
std::vector<Point> LongStroke(int count) {
  std::vector<Point> pts;
  for (int i = 0; i < count; ++i) {
    const double t = i * 0.01;
    pts.push_back({960 + int(800 * std::sin(t * 1.3)), 540 + int(450 * std::sin(t * 2.1 + 0.5))});
  }
  return pts;
}

void BM_PatternLive(benchmark::State& state) {
  const int style = int(state.range(0));
  const std::vector<Point> stroke = LongStroke(kPoints);
  RasterSurface surface(1920, 1080);
  using Clock = ThreadCpuClock;
  double startUs = 0, endUs = 0, totalMs = 0;
  for (auto _ : state) {
    surface.Clear(kWhite);
    PatternStroke live(style);
    const auto begin = Clock::now();
    auto mark = begin;
    for (int n = 1; n <= kPoints; ++n) {
      live.Extend(std::span(stroke).first(std::size_t(n)), surface);
      if (n == 5 + kWindow) {  // the first points that draw are 5 ... 104
        const auto now = Clock::now();
        startUs += std::chrono::duration<double, std::micro>(now - mark).count() / kWindow;
      } else if (n == 4) {
        mark = Clock::now();
      } else if (n == kPoints - kWindow) {
        mark = Clock::now();
      }
    }
    const auto end = Clock::now();
    endUs += std::chrono::duration<double, std::micro>(end - mark).count() / kWindow;
    live.Finish(surface);
    totalMs += std::chrono::duration<double, std::milli>(end - begin).count();
    benchmark::DoNotOptimize(surface.Pixels());
  }
  const double iters = double(state.iterations());
  state.counters["total_ms"] = totalMs / iters;
  state.counters["start_us_per_point"] = startUs / iters;
  state.counters["end_us_per_point"] = endUs / iters;
}
BENCHMARK(BM_PatternLive)
    ->ArgName("style")
    ->Arg(5)->Arg(9)->Arg(14)->Arg(18)
    ->Unit(benchmark::kMillisecond);

void BM_PatternRedrawWhole(benchmark::State& state) {
  const int points = int(state.range(0));
  const std::vector<Point> stroke = LongStroke(points);
  RasterSurface surface(1920, 1080);
  for (auto _ : state) {
    surface.Clear(kWhite);
    for (int n = 1; n <= points; ++n) {
      DrawPatternStroke(18, std::span(stroke).first(std::size_t(n)), surface);
    }
    benchmark::DoNotOptimize(surface.Pixels());
  }
}
BENCHMARK(BM_PatternRedrawWhole)->ArgName("points")->Arg(100)->Arg(200)->Arg(400)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorlux

BENCHMARK_MAIN();
