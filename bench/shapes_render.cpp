// Rendering 10,000 mixed whiteboard shapes into a 1920 x 1080 document, as a
// full repaint does: lines and freehand strokes of widths 1 to 20,
// rectangles, ellipses, spray strokes and patterned strokes. A second
// benchmark draws only the lines, rectangles and ellipses both on our surface
// and with Cairo (antialiasing off) and reports the ratio.

#include <benchmark/benchmark.h>

#include <time.h>

#include <chrono>
#include <memory>
#include <random>
#include <vector>

#include "drawing/raster_surface.h"
#include "drawing/shape_figures.h"
#include "drawing/shape_patterned.h"
#include "drawing/shape_strokes.h"

#ifdef QUORLUX_HAVE_CAIRO
#include <cairo.h>
#endif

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
  // Seconds are widened to 64 bits before being multiplied to nanoseconds, so 2 s and 5 ns give
  // 2000000005 without overflow.
  static time_point now() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return time_point(duration(std::int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec));
  }
};

constexpr int kDocW = 1920, kDocH = 1080;
constexpr int kShapeCount = 10000;

// all owns every shape; geometry holds non-owning pointers to the lines, rectangles and ellipses
// among them, valid while all holds them.
struct Scene {
  std::vector<std::unique_ptr<Shape>> all;
  std::vector<const TwoPointShape*> geometry;  // lines, rectangles, ellipses
};

Colour RandomColour(std::mt19937& rng) {
  return Rgb(uint8_t(rng() % 256), uint8_t(rng() % 256), uint8_t(rng() % 256));
}

// A random walk from a point inside the document; each step adds step-wide noise per axis, e.g.
// step 12 adds rng() % 25 - 12, so points can leave the document.
std::vector<Point> RandomStroke(std::mt19937& rng, int count, int step) {
  std::vector<Point> pts;
  int x = int(rng() % kDocW), y = int(rng() % kDocH);
  for (int i = 0; i < count; ++i) {
    pts.push_back({x, y});
    x += int(rng() % (2 * step + 1)) - step;
    y += int(rng() % (2 * step + 1)) - step;
  }
  return pts;
}

// The same scene every run (fixed seed): 25% lines, 20% freehand, 15%
// rectangles, 15% ellipses, 10% spray, 15% patterned strokes.
Scene MakeScene() {
  // Each shape draws its pick, width, colour and corners before its kind is handled, so adding or
  // reordering a draw changes every later shape.
  std::mt19937 rng(12345);
  Scene scene;
  for (int i = 0; i < kShapeCount; ++i) {
    const int pick = int(rng() % 100);
    const int width = 1 + int(rng() % 20);
    const Colour colour = RandomColour(rng);
    const int x1 = int(rng() % kDocW), y1 = int(rng() % kDocH);
    // The second corner is within 150 pixels of the first on each axis, in either direction.
    const int x2 = x1 + int(rng() % 301) - 150, y2 = y1 + int(rng() % 301) - 150;
    if (pick < 25) {
      auto s = std::make_unique<LineShape>(x1, y1, x2, y2, i, colour, width, 0);
      scene.geometry.push_back(s.get());
      scene.all.push_back(std::move(s));
    } else if (pick < 45) {
      auto s = std::make_unique<FreehandStroke>(i, colour, width, 0);
      s->points = RandomStroke(rng, 20, 12);
      scene.all.push_back(std::move(s));
    } else if (pick < 60) {
      // Rectangles and ellipses get widths 1..5: width 17 gives 1 + 2 = 3.
      auto s = std::make_unique<RectangleShape>(x1, y1, x2, y2, i, colour, 1 + width % 5, 0);
      scene.geometry.push_back(s.get());
      scene.all.push_back(std::move(s));
    } else if (pick < 75) {
      auto s = std::make_unique<EllipseShape>(x1, y1, x2, y2, i, colour, 1 + width % 5, 0);
      scene.geometry.push_back(s.get());
      scene.all.push_back(std::move(s));
    } else if (pick < 85) {
      auto s = std::make_unique<SprayStroke>(i, colour, width, 0);
      s->points = RandomStroke(rng, 10, 8);
      scene.all.push_back(std::move(s));
    } else {
      // Styles 4..18; the random width and colour are not used for these shapes.
      auto s = MakePatternedShape(4 + int(rng() % 15), i);
      s->points = RandomStroke(rng, 12, 15);
      scene.all.push_back(std::move(s));
    }
  }
  return scene;
}

// One scene for both benchmarks, built on first use so its construction is not timed.
const Scene& SharedScene() {
  static const Scene scene = MakeScene();
  return scene;
}

void BM_RenderMixedShapes(benchmark::State& state) {
  const Scene& scene = SharedScene();
  RasterSurface surface(kDocW, kDocH);
  DocumentArea doc{kDocW, kDocH};
  for (auto _ : state) {
    surface.Clear(kWhite);
    for (const auto& shape : scene.all) shape->Draw(surface, doc);
    benchmark::DoNotOptimize(surface.Pixels());
  }
  // The iteration-invariant rate multiplies the shape count by the iterations and divides by the
  // elapsed time.
  state.counters["shapes_per_s"] =
      benchmark::Counter(double(scene.all.size()), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_RenderMixedShapes)->Unit(benchmark::kMillisecond);

void DrawGeometryOurs(const Scene& scene, RasterSurface& surface, DocumentArea& doc) {
  surface.Clear(kWhite);
  // Draw needs a non-const shape, while geometry holds pointers to const ones.
  for (const TwoPointShape* s : scene.geometry) const_cast<TwoPointShape*>(s)->Draw(surface, doc);
}

#ifdef QUORLUX_HAVE_CAIRO
void DrawGeometryCairo(const Scene& scene, cairo_t* cr) {
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  for (const TwoPointShape* s : scene.geometry) {
    cairo_set_source_rgb(cr, RedOf(s->colour) / 255.0, GreenOf(s->colour) / 255.0,
                         BlueOf(s->colour) / 255.0);
    cairo_set_line_width(cr, s->width);
    // Whatever is neither a line nor a rectangle is drawn as an ellipse, which holds because
    // geometry only receives these three kinds.
    if (dynamic_cast<const LineShape*>(s)) {
      cairo_move_to(cr, s->x1 + 0.5, s->y1 + 0.5);
      cairo_line_to(cr, s->x2 + 0.5, s->y2 + 0.5);
    } else if (dynamic_cast<const RectangleShape*>(s)) {
      // Corners 10 and 20 give a rectangle from 10.5 with width 9.
      cairo_rectangle(cr, s->x1 + 0.5, s->y1 + 0.5, s->x2 - s->x1 - 1, s->y2 - s->y1 - 1);
    } else {
      const double cx = (s->x1 + s->x2) / 2.0, cy = (s->y1 + s->y2) / 2.0;
      const double rx = std::abs(s->x2 - s->x1) / 2.0, ry = std::abs(s->y2 - s->y1) / 2.0;
      // Integer corners on one row or column give a zero radius; continue skips the stroke as
      // well.
      if (rx < 0.5 || ry < 0.5) continue;
      cairo_save(cr);
      cairo_translate(cr, cx, cy);
      cairo_scale(cr, rx, ry);
      cairo_arc(cr, 0, 0, 1, 0, 2 * 3.14159265358979);
      // Restoring before the stroke keeps the line width out of the ellipse's scale.
      cairo_restore(cr);
    }
    cairo_stroke(cr);
  }
}
#endif

// Both renderers in the same run; the ratio is our time over Cairo's.
void BM_GeometryOursVsCairo(benchmark::State& state) {
  const Scene& scene = SharedScene();
  RasterSurface surface(kDocW, kDocH);
  DocumentArea doc{kDocW, kDocH};
#ifdef QUORLUX_HAVE_CAIRO
  cairo_surface_t* cs = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kDocW, kDocH);
  cairo_t* cr = cairo_create(cs);
  // Antialiasing, caps and joins are set once here because DrawGeometryCairo changes only colour
  // and width.
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
#endif
  double ours = 0, cairo = 0;
  using Clock = ThreadCpuClock;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    DrawGeometryOurs(scene, surface, doc);
    // Kept before t1 so the pixel writes are counted in our time rather than dropped.
    benchmark::DoNotOptimize(surface.Pixels());
    const auto t1 = Clock::now();
    ours += std::chrono::duration<double, std::milli>(t1 - t0).count();
#ifdef QUORLUX_HAVE_CAIRO
    DrawGeometryCairo(scene, cr);
    cairo_surface_flush(cs);
    benchmark::DoNotOptimize(cairo_image_surface_get_data(cs));
    // Cairo's time runs from t1 and includes its white paint, the strokes and the flush.
    cairo += std::chrono::duration<double, std::milli>(Clock::now() - t1).count();
#endif
  }
  const double n = double(state.iterations());
  state.counters["shapes"] = double(scene.geometry.size());
  state.counters["ours_ms"] = ours / n;
#ifdef QUORLUX_HAVE_CAIRO
  state.counters["cairo_ms"] = cairo / n;
  // Averages per iteration; 12 ms ours against 30 ms Cairo gives 0.40, and a zero Cairo time gives
  // 0 rather than a division by zero.
  state.counters["ours_over_cairo"] = cairo > 0 ? ours / cairo : 0;
  cairo_destroy(cr);
  cairo_surface_destroy(cs);
#endif
}
BENCHMARK(BM_GeometryOursVsCairo)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorlux

// The standard main: no extra reporter, the ratio appears only as a counter.
BENCHMARK_MAIN();
