// Rendering 10,000 mixed primitives (lines and polylines of widths 1 to 20,
// rectangles, ellipses) into a 1920 x 1080 surface, and Cairo (antialiasing
// off, round caps and joins) drawing the same figures in the same run. The
// ratios of the two, wall and CPU time, are printed at the end against the
// goal (ours at most half of Cairo's). Each side runs three times and the
// medians are compared, so that a burst of load on a shared machine during
// one run does not decide the figure.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "drawing/raster_surface.h"

namespace {

using quorlux::Colour;
using quorlux::Point;
using quorlux::RasterSurface;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
// Sets both the scene size and the primitives/s counters, so a change here changes the work done
// and the rate reported together.
constexpr int kCount = 10000;

// One figure of the shared scene; which entries of points are used depends on kind, and every kind
// has at least two, so points[1] can always be read.
struct Primitive {
  enum Kind { kLine, kRect, kEllipse, kPolyline } kind;
  int width;
  Colour colour;
  std::vector<Point> points;  // line: 2, rect/ellipse: 2 corners, polyline: n
};

// Builds the scene on the first call only, as a function-local static, from a fixed seed, so every
// run and both renderers draw exactly the same figures.
const std::vector<Primitive>& Scene() {
  static const std::vector<Primitive> scene = [] {
    std::mt19937 rng(20240302);
    auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    std::vector<Primitive> out;
    out.reserve(kCount);
    for (int i = 0; i < kCount; ++i) {
      Primitive p;
      const int r = uniform(0, 99);
      // Splits r in 0..99 into 40% lines (0..39), 20% rectangles (40..59), 20% ellipses (60..79)
      // and 20% polylines (80..99).
      p.kind = r < 40 ? Primitive::kLine : r < 60 ? Primitive::kRect : r < 80 ? Primitive::kEllipse : Primitive::kPolyline;
      p.width = uniform(1, 20);
      p.colour = quorlux::Rgb(std::uint8_t(uniform(0, 255)), std::uint8_t(uniform(0, 255)), std::uint8_t(uniform(0, 255)));
      // The start may lie up to 50 pixels outside the surface on any side, so some figures are
      // clipped by both renderers.
      const Point a{uniform(-50, kWidth + 50), uniform(-50, kHeight + 50)};
      if (p.kind == Primitive::kPolyline) {
        // A freehand-like stroke: 30 short steps.
        Point q = a;
        p.points.push_back(q);
        // 30 steps after the start give 31 points and so 30 segments; each step moves up to 12
        // pixels per axis.
        for (int k = 0; k < 30; ++k) {
          q.x += uniform(-12, 12);
          q.y += uniform(-12, 12);
          p.points.push_back(q);
        }
      } else {
        // The second corner lies up to 300 pixels left or right and 200 up or down, so the corners
        // come in any order and can share a row or column.
        p.points = {a, Point{a.x + uniform(-300, 300), a.y + uniform(-200, 200)}};
      }
      out.push_back(std::move(p));
    }
    return out;
  }();
  return scene;
}

// Draws the scene on our surface, setting pen and brush for each figure as it comes, the way a
// repaint would.
void DrawOurs(RasterSurface& s) {
  for (const Primitive& p : Scene()) {
    s.SelectPen(p.width, p.colour);
    // A hollow brush makes Rectangle and Ellipse draw only their outlines, as the Cairo side only
    // strokes.
    s.SelectHollowBrush();
    const Point a = p.points[0];
    switch (p.kind) {
      case Primitive::kLine:
        s.MoveTo(a.x, a.y);
        s.LineTo(p.points[1].x, p.points[1].y);
        break;
      case Primitive::kRect:
        s.Rectangle(a.x, a.y, p.points[1].x, p.points[1].y);
        break;
      case Primitive::kEllipse:
        s.Ellipse(a.x, a.y, p.points[1].x, p.points[1].y);
        break;
      case Primitive::kPolyline:
        // As a freehand stroke draws: one MoveTo/LineTo per segment.
        for (std::size_t i = 0; i + 1 < p.points.size(); ++i) {
          s.MoveTo(p.points[i].x, p.points[i].y);
          s.LineTo(p.points[i + 1].x, p.points[i + 1].y);
        }
        break;
    }
  }
}

// Cairo state that does not change per figure is set once; each figure is then built as a path and
// stroked on its own.
void DrawCairo(cairo_t* cr) {
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  for (const Primitive& p : Scene()) {
    cairo_set_source_rgb(cr, quorlux::RedOf(p.colour) / 255.0, quorlux::GreenOf(p.colour) / 255.0,
                         quorlux::BlueOf(p.colour) / 255.0);
    cairo_set_line_width(cr, p.width);
    // The 0.5 moves each integer point to the centre of its pixel, since in Cairo integer
    // coordinates lie on pixel edges.
    const double ax = p.points[0].x + 0.5, ay = p.points[0].y + 0.5;
    const double bx = p.points[1].x + 0.5, by = p.points[1].y + 0.5;
    switch (p.kind) {
      case Primitive::kLine:
        cairo_move_to(cr, ax, ay);
        cairo_line_to(cr, bx, by);
        break;
      case Primitive::kRect:
        // min and fabs accept corners in either order; for x corners 10 and 20 the rectangle
        // starts at 10.5 with width 9, ending at 19.5.
        cairo_rectangle(cr, std::min(ax, bx), std::min(ay, by), std::fabs(bx - ax) - 1, std::fabs(by - ay) - 1);
        break;
      case Primitive::kEllipse: {
        const double w = std::fabs(bx - ax), h = std::fabs(by - ay);
        // The corners are whole numbers plus 0.5, so a size under 1 means zero; scaling by zero
        // would make the matrix non-invertible.
        if (w < 1 || h < 1) break;
        cairo_save(cr);
        // Centre less the half pixel: corners 10.5 and 20.5 give 15.
        cairo_translate(cr, (ax + bx) / 2 - 0.5, (ay + by) / 2 - 0.5);
        cairo_scale(cr, w / 2, h / 2);
        cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
        // The arc is stored before the scale is undone, so restoring before cairo_stroke keeps the
        // line width unscaled and the pen round.
        cairo_restore(cr);
        break;
      }
      case Primitive::kPolyline:
        for (std::size_t i = 0; i + 1 < p.points.size(); ++i) {
          cairo_move_to(cr, p.points[i].x + 0.5, p.points[i].y + 0.5);
          cairo_line_to(cr, p.points[i + 1].x + 0.5, p.points[i + 1].y + 0.5);
        }
        break;
    }
    // Stroking clears the path, so each figure is drawn with its own colour and width only.
    cairo_stroke(cr);
  }
}

// Scene() is called before the timed loop so its one-time build is not measured; the rate counter
// divides kCount times iterations by the elapsed time.
void BM_QuorluxRaster(benchmark::State& state) {
  RasterSurface s(kWidth, kHeight);
  Scene();
  for (auto _ : state) {
    s.Clear();
    DrawOurs(s);
    benchmark::DoNotOptimize(s.Pixels());
  }
  state.counters["primitives/s"] = benchmark::Counter(double(kCount) * double(state.iterations()), benchmark::Counter::kIsRate);
}
// Three repetitions of at least a second each produce the median aggregate that RatioReporter
// compares.
BENCHMARK(BM_QuorluxRaster)->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(3);

void BM_CairoNoAntialias(benchmark::State& state) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, kHeight);
  cairo_t* cr = cairo_create(surface);
  Scene();
  for (auto _ : state) {
    cairo_set_source_rgb(cr, 1, 1, 1);
    // Painting white is Cairo's clear; it is timed inside the loop, as s.Clear() is on our side.
    cairo_paint(cr);
    DrawCairo(cr);
    // Flushes pending drawing before the pixel data is read.
    cairo_surface_flush(surface);
    benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
  }
  state.counters["primitives/s"] = benchmark::Counter(double(kCount) * double(state.iterations()), benchmark::Counter::kIsRate);
  // The context is destroyed before the surface it draws on.
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
}
BENCHMARK(BM_CairoNoAntialias)->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(3);

// Per-kind figures, to see where the time goes.
void BM_QuorluxByKind(benchmark::State& state) {
  // DenseRange(0, 3) passes 0..3, which follows the enum order: lines, rectangles, ellipses,
  // polylines.
  const auto kind = static_cast<Primitive::Kind>(state.range(0));
  RasterSurface s(kWidth, kHeight);
  // The figures of one kind are copied out before the loop so the filtering is not timed.
  std::vector<Primitive> only;
  for (const Primitive& p : Scene())
    if (p.kind == kind) only.push_back(p);
  // The surface is not cleared between iterations, so only the drawing of this kind is measured.
  for (auto _ : state) {
    for (const Primitive& p : only) {
      s.SelectPen(p.width, p.colour);
      if (kind == Primitive::kEllipse) s.Ellipse(p.points[0].x, p.points[0].y, p.points[1].x, p.points[1].y);
      else if (kind == Primitive::kRect) s.Rectangle(p.points[0].x, p.points[0].y, p.points[1].x, p.points[1].y);
      else
        for (std::size_t i = 0; i + 1 < p.points.size(); ++i) {
          s.MoveTo(p.points[i].x, p.points[i].y);
          s.LineTo(p.points[i + 1].x, p.points[i + 1].y);
        }
    }
    benchmark::DoNotOptimize(s.Pixels());
  }
  state.SetLabel(kind == Primitive::kLine ? "lines" : kind == Primitive::kRect ? "rectangles"
                 : kind == Primitive::kEllipse ? "ellipses" : "polylines");
}
BENCHMARK(BM_QuorluxByKind)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

constexpr double kGoal = 0.5;  // ours / cairo, wall and CPU

// Prints the ratios of the two whole-scene runs after the normal report.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // Keeps one wall and CPU time per benchmark function, in the benchmark's unit (milliseconds
  // here), then prints the normal report.
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      // The median of the repetitions; a run without repetitions counts as
      // its own median.
      const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
      // With repetitions only the median aggregate is kept; the single runs it is made from report
      // repetitions above 1 and are skipped.
      if (median || (r.run_type == Run::RT_Iteration && r.repetitions <= 1))
        times_[r.run_name.function_name] = {r.GetAdjustedRealTime(), r.GetAdjustedCPUTime()};
    }
    ConsoleReporter::ReportRuns(runs);
  }
  // Runs once after all benchmarks, after the base report, and prints nothing if either
  // whole-scene benchmark was filtered out.
  void Finalize() override {
    ConsoleReporter::Finalize();
    const auto ours = times_.find("BM_QuorluxRaster"), cairo = times_.find("BM_CairoNoAntialias");
    if (ours == times_.end() || cairo == times_.end()) return;
    // For example, 20 ms ours against 50 ms Cairo gives 0.40; both ratios must be at most kGoal
    // for "met".
    const double wall = ours->second.wall / cairo->second.wall, cpu = ours->second.cpu / cairo->second.cpu;
    std::printf("\n%d primitives into %dx%d (medians): ours %.1f ms wall, %.1f ms CPU; cairo %.1f ms wall, %.1f ms CPU\n",
                kCount, kWidth, kHeight, ours->second.wall, ours->second.cpu, cairo->second.wall, cairo->second.cpu);
    std::printf("ours / cairo: wall %.2f, CPU %.2f (goal <= %.2f): %s\n", wall, cpu, kGoal,
                wall <= kGoal && cpu <= kGoal ? "met" : "NOT met");
  }

 private:
  struct Times {
    double wall = 0, cpu = 0;
  };
  // Keyed by function name, so the arguments of one function share a key and the last reported
  // wins.
  std::map<std::string, Times> times_;
};

}  // namespace

// A main of its own rather than BENCHMARK_MAIN so RatioReporter can be installed; Initialize
// parses and removes the library's flags first.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
