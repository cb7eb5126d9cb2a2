#include "drawing/pen_style_routines.h"

#include <array>
#include <cmath>

#include "drawing/pen_style.h"
#include "drawing/pen_style_sampler.h"
#include "drawing/raster_surface.h"
#include "drawing/shape_coords.h"
#include "drawing/smooth_line.h"

namespace quorlux {

namespace {

constexpr Colour kRed = Rgb(255, 0, 0);
constexpr Colour kGreen = Rgb(0, 255, 0);
constexpr Colour kBlue = Rgb(0, 0, 255);
constexpr Colour kMagenta = Rgb(255, 0, 255);

// --- drawing helpers; each selects the pen and brush it needs, so a live
// stroke is unaffected by whatever else was drawn on the surface in between.

// No document reaches this far; a sample beyond it can only come from hostile
// or corrupt points, and the smooth line walks every column between its ends.
constexpr int32_t kFarCoord = 1 << 20;
bool Reachable(Point p) {
  return p.x > -kFarCoord && p.x < kFarCoord && p.y > -kFarCoord && p.y < kFarCoord;
}

// A "line": the anti-aliased one-pixel line (width only matters when vertical).
void Line(RasterSurface& s, Point a, Point b, int width, Colour colour) {
  if (!Reachable(a) || !Reachable(b)) return;
  SmoothLine(a.x, a.y, b.x, b.y, width, colour, s);
}

// A "plain line": MoveTo/LineTo with a solid pen.
void PlainLine(RasterSurface& s, Point a, Point b, int width, Colour colour) {
  s.SelectPen(width, colour);
  s.MoveTo(a.x, a.y);
  s.LineTo(b.x, b.y);
}

// A quadrilateral filled with `colour` and outlined with a thin pen of it.
void FillQuad(RasterSurface& s, Point a, Point b, Point c, Point d, Colour colour) {
  s.SelectPen(0, colour);
  s.SelectSolidBrush(colour);
  const std::array<Point, 4> quad{a, b, c, d};
  s.Polygon(quad);
}

// A dot of radius r centred on (x, y): the ellipse of the box from
// (x - r, y + r) to (x + r, y - r), which the surface normalises.
void Dot(RasterSurface& s, float x, float y, float r, Colour outline, Colour fill) {
  s.SelectPen(1, outline);
  s.SelectSolidBrush(fill);
  s.Ellipse(TruncCoord(x - r), TruncCoord(y + r), TruncCoord(x + r), TruncCoord(y - r));
}

Point Offset(Point p, float dx, float dy) { return TruncPoint(p.x + dx, p.y + dy); }

}  // namespace

// A routine with its state. The base walks the samples, measures the spacing
// from the anchor and keeps the previous sample; subclasses draw.
class PatternRoutine {
 public:
  explicit PatternRoutine(bool withDirection) : sampler_(withDirection) {}
  virtual ~PatternRoutine() = default;

  std::size_t Extend(std::span<const Point> points, RasterSurface& surface) {
    if (points.size() < 5) return 0;
    if (!started_) {
      started_ = true;
      anchor_ = prev_ = points[1];
      Start(points[1]);
    }
    const std::size_t n = sampler_.Advance(points, [&](const PatternSample& sample) {
      OnSample(sample, Distance(sample), surface);
      prev_ = sample.Pixel();
      last_ = sample;
    });
    samples_ += n;
    return n;
  }

  void Finish(RasterSurface& surface) {
    if (samples_ > 0) OnFinish(surface);
  }

  std::size_t Samples() const { return samples_; }

 protected:
  virtual void Start(Point p1) { (void)p1; }
  virtual void OnSample(const PatternSample& p, int dist, RasterSurface& s) = 0;
  virtual void OnFinish(RasterSurface& s) { (void)s; }

  // Distance from the anchor, single precision, truncated.
  int Distance(const PatternSample& p) const {
    const float dx = p.x - static_cast<float>(anchor_.x);
    const float dy = p.y - static_cast<float>(anchor_.y);
    return TruncCoord(std::sqrt(dx * dx + dy * dy));
  }
  void MoveAnchor(const PatternSample& p) { anchor_ = p.Pixel(); }

  Point anchor_;
  Point prev_;
  PatternSample last_;

 private:
  PatternSampler sampler_;
  bool started_ = false;
  std::size_t samples_ = 0;
};

namespace {

// Style 4: a blue square wave, battlements 6 to the left.
class CityWall final : public PatternRoutine {
 public:
  CityWall() : PatternRoutine(true) {}
 private:
  void Start(Point p1) override { last_point_ = p1; }
  void OnSample(const PatternSample& p, int dist, RasterSurface& s) override {
    const Point u = p.Left(6);
    const Point here = p.Pixel();
    if (up_) {
      Line(s, last_point_, u, 1, kBlue);
      last_point_ = u;
      if (dist > 10) {
        Line(s, u, here, 1, kBlue);
        last_point_ = here;
        up_ = false;
        MoveAnchor(p);
      }
    } else {
      Line(s, last_point_, here, 1, kBlue);
      last_point_ = here;
      if (dist > 10) {
        Line(s, here, u, 1, kBlue);
        last_point_ = u;
        up_ = true;
        MoveAnchor(p);
      }
    }
  }
  Point last_point_;
  bool up_ = true;
};

// Style 5: two black rails 2 either side, white and black blocks of 20.
class RailwayI final : public PatternRoutine {
 public:
  RailwayI() : PatternRoutine(true) {}
 private:
  void Start(Point p1) override { prevL_ = prevR_ = p1; }
  void OnSample(const PatternSample& p, int dist, RasterSurface& s) override {
    const Point l = p.Left(2), r = p.Right(2);
    FillQuad(s, prevL_, prevR_, r, l, white_ ? kWhite : kBlack);
    if (dist >= 20) {  // >=: this style switches at exactly its spacing
      white_ = !white_;
      MoveAnchor(p);
    }
    PlainLine(s, prevL_, l, 1, kBlack);
    PlainLine(s, prevR_, r, 1, kBlack);
    prevL_ = l;
    prevR_ = r;
  }
  void OnFinish(RasterSurface& s) override {
    const Point end = last_.Pixel();
    Line(s, prevL_, end, 4, kBlack);
    Line(s, prevR_, end, 4, kBlack);
  }
  Point prevL_, prevR_;
  bool white_ = true;
};

// Style 6: a green band with black edges and blue ticks on both banks.
class CanalBank final : public PatternRoutine {
 public:
  CanalBank() : PatternRoutine(true) {}
 private:
  void Start(Point p1) override { prevL_ = prevR_ = p1; }
  void OnSample(const PatternSample& p, int dist, RasterSurface& s) override {
    const Point l = p.Left(2), r = p.Right(2);
    FillQuad(s, prevL_, prevR_, r, l, kGreen);
    if (dist > 5) {
      Line(s, TruncPoint(p.x + 4 * p.s, p.y - 4 * p.k), TruncPoint(p.x + 8 * p.s, p.y - 8 * p.k), 1,
           kBlue);
      Line(s, TruncPoint(p.x - 4 * p.s, p.y + 4 * p.k), TruncPoint(p.x - 8 * p.s, p.y + 8 * p.k), 1,
           kBlue);
      MoveAnchor(p);
    }
    Line(s, prevL_, l, 1, kBlack);
    Line(s, prevR_, r, 1, kBlack);
    prevL_ = l;
    prevR_ = r;
  }
  Point prevL_, prevR_;
};

// Style 7: a white ladder 6 wide with black rails and red rungs every 25.
class Ladder final : public PatternRoutine {
 public:
  Ladder() : PatternRoutine(true) {}
 private:
  void Start(Point p1) override { prevL_ = prevR_ = p1; }
  void OnSample(const PatternSample& p, int dist, RasterSurface& s) override {
    const Point l = p.Left(3), r = p.Right(3);
    FillQuad(s, prevL_, prevR_, r, l, kWhite);
    if (dist > 25) {
      PlainLine(s, l, r, 3, kRed);
      MoveAnchor(p);
    }
    PlainLine(s, prevL_, l, 1, kBlack);
    PlainLine(s, prevR_, r, 1, kBlack);
    prevL_ = l;
    prevR_ = r;
  }
  Point prevL_, prevR_;
};

// Style 8: a black line with cross ties of length 8 every 10.
class RailwayII final : public PatternRoutine {
 public:
  RailwayII() : PatternRoutine(true) {}
 private:
  void OnSample(const PatternSample& p, int dist, RasterSurface& s) override {
    Line(s, prev_, p.Pixel(), 1, kBlack);
    if (dist > 10) {
      Line(s, TruncPoint(p.x + 4 * p.s, p.y - 4 * p.k), TruncPoint(p.x - 4 * p.s, p.y + 4 * p.k), 1,
           kBlack);
      MoveAnchor(p);
    }
  }
};

// Style 9: a thin black line with green dashes (10 long, gaps of 6) on its
// left, from 4 to 9 pixels out.
class ThickDash final : public PatternRoutine {
 public:
  ThickDash() : PatternRoutine(true) {}
 private:
  void Start(Point p1) override { prevL_ = prevR_ = p1; }
  void OnSample(const PatternSample& p, int dist, RasterSurface& s) override {
    Line(s, prev_, p.Pixel(), 1, kBlack);
    const Point l = p.Left(4), f = p.Left(9);
    if (dash_) {
      FillQuad(s, prevL_, prevR_, f, l, kGreen);
      Line(s, prevL_, l, 1, kBlack);
      Line(s, prevR_, f, 1, kBlack);
      if (dist > 10) {
        Line(s, l, f, 1, kBlack);
        // The opening cap at the dash's start, with this sample's normal.
        Line(s, Offset(anchor_, 4 * p.NlX(), 4 * p.NlY()), Offset(anchor_, 9 * p.NlX(), 9 * p.NlY()),
             1, kBlack);
        MoveAnchor(p);
        dash_ = false;
      }
    } else if (dist > 6) {
      MoveAnchor(p);
      dash_ = true;
    }
    prevL_ = l;
    prevR_ = f;
  }
  Point prevL_, prevR_;
  bool dash_ = true;
};

// Style 10: a black line with red ticks of 6 on its right every 16.
class PondLine final : public PatternRoutine {
 public:
  PondLine() : PatternRoutine(true) {}
 private:
  void OnSample(const PatternSample& p, int dist, RasterSurface& s) override {
    const Point here = p.Pixel();
    Line(s, prev_, here, 1, kBlack);
    if (dist > 16) {
      Line(s, here, p.Right(6), 1, kRed);
      MoveAnchor(p);
    }
  }
};

// Style 11: a black line with green triangles (base 8, height 6, magenta
// outline) on its left every 14.
class RetainingWall final : public PatternRoutine {
 public:
  RetainingWall() : PatternRoutine(true) {}
 private:
  void OnSample(const PatternSample& p, int dist, RasterSurface& s) override {
    Line(s, prev_, p.Pixel(), 1, kBlack);
    if (dist > 14) {
      const std::array<Point, 3> triangle{p.Left(6), TruncPoint(p.x + 4 * p.k, p.y + 4 * p.s),
                                          TruncPoint(p.x - 4 * p.k, p.y - 4 * p.s)};
      s.SelectPen(1, kMagenta);
      s.SelectSolidBrush(kGreen);
      s.Polygon(triangle);
      MoveAnchor(p);
    }
  }
};

// Style 12: red runs of 15, then a gap of 8, an upright black cross, a gap
// of 8.
class WireFence final : public PatternRoutine {
 public:
  WireFence() : PatternRoutine(false) {}
 private:
  enum class Phase { kLine, kGapBefore, kGapAfter };
  void OnSample(const PatternSample& p, int dist, RasterSurface& s) override {
    switch (phase_) {
      case Phase::kLine:
        Line(s, prev_, p.Pixel(), 1, kRed);
        if (dist > 15) {
          phase_ = Phase::kGapBefore;
          MoveAnchor(p);
        }
        break;
      case Phase::kGapBefore:
        if (dist > 8) {
          const float q = std::sqrt(2.0f * 2.0f + 2.0f * 2.0f);
          Line(s, TruncPoint(p.x + q, p.y), TruncPoint(p.x - q, p.y), 1, kBlack);
          Line(s, TruncPoint(p.x, p.y - q), TruncPoint(p.x, p.y + q), 1, kBlack);
          phase_ = Phase::kGapAfter;
          MoveAnchor(p);
        }
        break;
      case Phase::kGapAfter:
        if (dist > 8) {
          phase_ = Phase::kLine;
          MoveAnchor(p);
        }
        break;
    }
  }
  Phase phase_ = Phase::kLine;
};

// Style 13: a black line with, every 8, alternately a green tick of 10 and a
// green dot 5 out, both on the left.
class SteepSlope final : public PatternRoutine {
 public:
  SteepSlope() : PatternRoutine(true) {}
 private:
  void OnSample(const PatternSample& p, int dist, RasterSurface& s) override {
    const Point here = p.Pixel();
    Line(s, prev_, here, 1, kBlack);
    if (dist > 8) {
      if (tick_) {
        Line(s, here, p.Left(10), 1, kGreen);
      } else {
        Dot(s, p.LeftX(5), p.LeftY(5), 2, kBlack, kGreen);
      }
      tick_ = !tick_;
      MoveAnchor(p);
    }
  }
  bool tick_ = true;
};

// Style 14: green dots of radius 4 every 20, no line.
class StarField final : public PatternRoutine {
 public:
  StarField() : PatternRoutine(false) {}
 private:
  void OnSample(const PatternSample& p, int dist, RasterSurface& s) override {
    if (dist > 20) {
      Dot(s, p.x, p.y, 4, kBlack, kGreen);
      MoveAnchor(p);
    }
  }
};

// Styles 15 and 16: a big dot, two small dots, a gap; no line.
class DottedStars final : public PatternRoutine {
 public:
  DottedStars() : PatternRoutine(false) {}
 private:
  void OnSample(const PatternSample& p, int dist, RasterSurface& s) override {
    switch (state_) {
      case 1:
        if (dist > 8) {
          Dot(s, p.x, p.y, 5, kBlack, kGreen);
          Next(p);
        }
        break;
      case 2:
      case 3:
        if (dist > 12) {
          Dot(s, p.x, p.y, 2, kBlack, kGreen);
          Next(p);
        }
        break;
      default:
        if (dist > 8) Next(p);
        break;
    }
  }
  void Next(const PatternSample& p) {
    state_ = state_ == 4 ? 1 : state_ + 1;
    MoveAnchor(p);
  }
  int state_ = 1;
};

// Style 17: dashes of 10, then two green pearls 6 apart between gaps of 8.
class PearlLine final : public PatternRoutine {
 public:
  PearlLine() : PatternRoutine(false) {}
 private:
  void OnSample(const PatternSample& p, int dist, RasterSurface& s) override {
    switch (state_) {
      case 1:
        Line(s, prev_, p.Pixel(), 1, kBlack);
        if (dist > 10) Next(p);
        break;
      case 2:
        if (dist > 8) {
          Dot(s, p.x, p.y, 2, kBlack, kGreen);
          Next(p);
        }
        break;
      case 3:
        if (dist > 6) {
          Dot(s, p.x, p.y, 2, kBlack, kGreen);
          Next(p);
        }
        break;
      default:
        if (dist > 8) Next(p);
        break;
    }
  }
  void Next(const PatternSample& p) {
    state_ = state_ == 4 ? 1 : state_ + 1;
    MoveAnchor(p);
  }
  int state_ = 1;
};

// Style 18: a black line with green poles; the wires fan out of and into
// each pole 3 either side.
class PowerLine final : public PatternRoutine {
 public:
  PowerLine() : PatternRoutine(true) {}
 private:
  void OnSample(const PatternSample& p, int dist, RasterSurface& s) override {
    const Point here = p.Pixel();
    Line(s, prev_, here, 1, kBlack);
    switch (state_) {
      case 1:
        if (forkOut_ && dist > 5) {
          Line(s, anchor_, TruncPoint(p.x - 3 * p.s, p.y + 3 * p.k), 1, kBlack);
          Line(s, anchor_, TruncPoint(p.x + 3 * p.s, p.y - 3 * p.k), 1, kBlack);
          forkOut_ = false;
        }
        if (dist > 25) {
          Dot(s, p.x, p.y, 4, kBlack, kGreen);
          state_ = 2;
          MoveAnchor(p);
        }
        break;
      case 2:
        if (forkIn_ && dist > 20) {
          forkA_ = TruncPoint(p.x + 3 * p.s, p.y - 3 * p.k);
          forkB_ = TruncPoint(p.x - 3 * p.s, p.y + 3 * p.k);
          forkIn_ = false;
        }
        if (dist > 25) {
          Line(s, forkA_, here, 1, kBlack);
          Line(s, forkB_, here, 1, kBlack);
          state_ = 3;
          MoveAnchor(p);
        }
        break;
      default:
        if (dist > 30) {
          state_ = 1;
          forkOut_ = forkIn_ = true;
          MoveAnchor(p);
        }
        break;
    }
  }
  int state_ = 1;
  bool forkOut_ = true, forkIn_ = true;
  Point forkA_, forkB_;
};

std::unique_ptr<PatternRoutine> MakeRoutine(int style) {
  switch (static_cast<PenStyle>(style)) {
    case PenStyle::CityWall: return std::make_unique<CityWall>();
    case PenStyle::RailwayI: return std::make_unique<RailwayI>();
    case PenStyle::CanalBank: return std::make_unique<CanalBank>();
    case PenStyle::Ladder: return std::make_unique<Ladder>();
    case PenStyle::RailwayII: return std::make_unique<RailwayII>();
    case PenStyle::ThickDash: return std::make_unique<ThickDash>();
    case PenStyle::PondLine: return std::make_unique<PondLine>();
    case PenStyle::RetainingWall: return std::make_unique<RetainingWall>();
    case PenStyle::WireFence: return std::make_unique<WireFence>();
    case PenStyle::SteepSlope: return std::make_unique<SteepSlope>();
    case PenStyle::StarField: return std::make_unique<StarField>();
    case PenStyle::DottedStars:
    case PenStyle::DottedStars2: return std::make_unique<DottedStars>();
    case PenStyle::PearlLine: return std::make_unique<PearlLine>();
    case PenStyle::PowerLine: return std::make_unique<PowerLine>();
    default: return nullptr;
  }
}

}  // namespace

PatternStroke::PatternStroke(int style) : style_(style), routine_(MakeRoutine(style)) {}
PatternStroke::~PatternStroke() = default;
PatternStroke::PatternStroke(PatternStroke&&) noexcept = default;
PatternStroke& PatternStroke::operator=(PatternStroke&&) noexcept = default;

std::size_t PatternStroke::Extend(std::span<const Point> points, RasterSurface& surface) {
  if (!routine_ || finished_) return 0;
  return routine_->Extend(points, surface);
}

void PatternStroke::Finish(RasterSurface& surface) {
  if (!routine_ || finished_) return;
  finished_ = true;
  routine_->Finish(surface);
}

std::size_t PatternStroke::SamplesDone() const { return routine_ ? routine_->Samples() : 0; }

void DrawPatternStroke(int style, std::span<const Point> points, RasterSurface& surface) {
  PatternStroke stroke(style);
  stroke.Extend(points, surface);
  stroke.Finish(surface);
}

}  // namespace quorlux
