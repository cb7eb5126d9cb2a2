#include "drawing/raster_painter.h"

#include <algorithm>
#include <cmath>
#include <climits>
#include <cstdlib>

#include "drawing/span_fill.h"

namespace quorlux {

namespace {

// floor(num / den) for den > 0.
__int128 FloorDiv(__int128 num, __int128 den) {
  __int128 q = num / den;
  if (num % den != 0 && num < 0) --q;
  return q;
}


// Rounds half up, as the platform's GDI_ROUND (floor(x + 0.5)).
std::int64_t RoundHalfUp(double v) { return std::int64_t(std::floor(v + 0.5)); }

}  // namespace

RasterPainter::RasterPainter(RasterSurface& surface) : s_(surface) { BeginPen(); }

RasterPainter::~RasterPainter() {
  if (union_) EndUnion();
  if (changedL_ < changedR_) s_.NoteChanged(changedL_, changedT_, changedR_, changedB_);
}

void RasterPainter::BeginPen() {
  colour_ = ToPixel(s_.state_.pen.colour);
  invert_ = s_.state_.mode == PenMode::kNotXor;
}

void RasterPainter::BeginBrush() {
  colour_ = ToPixel(s_.state_.brush.colour);
  invert_ = s_.state_.mode == PenMode::kNotXor;
}

namespace {
// The rows of union mode, one per surface row, in one block (a row's first
// spans sit next to its neighbours', which a figure drawn downwards visits
// next), and the spans beyond those of the rows that have more. Kept per
// thread and reused: a wide ellipse or polyline would otherwise allocate
// them on every call.
struct UnionStore {
  std::vector<UnionRow> rows;
  std::vector<std::vector<std::pair<int, int>>> more;
};
UnionStore& Unions() {
  thread_local UnionStore store;
  return store;
}
}  // namespace

void RasterPainter::BeginUnion() {
  union_ = true;
  UnionStore& u = Unions();
  if (u.rows.size() < std::size_t(std::max(s_.height_, 0))) {
    u.rows.resize(std::size_t(s_.height_));
    u.more.resize(std::size_t(s_.height_));
  }
  unionData_ = u.rows.data();
  unionMore_ = u.more.data();
  unionTop_ = s_.height_;
  unionBottom_ = 0;
}

void RasterPainter::SpillUnionSpan(int y, int x0, int x1) {
  unionData_[y].spilled = true;
  unionMore_[y].emplace_back(x0, x1);
}

void RasterPainter::EndUnion() {
  if (!union_) return;
  union_ = false;
  UnionStore& u = Unions();
  thread_local std::vector<std::pair<int, int>> all;
  for (int y = unionTop_; y < unionBottom_; ++y) {
    UnionRow& row = u.rows[std::size_t(y)];
    const int n = row.count;
    if (n == 0) continue;
    std::pair<int, int>* spans = row.spans;
    std::size_t count = std::size_t(n);
    if (row.spilled) {
      auto& more = u.more[std::size_t(y)];
      all.assign(row.spans, row.spans + n);
      all.insert(all.end(), more.begin(), more.end());
      more.clear();
      row.spilled = false;
      std::sort(all.begin(), all.end());
      spans = all.data();
      count = all.size();
    } else if (n == 2) {
      // Mostly one or two spans (the two sides of an outline).
      if (spans[1] < spans[0]) std::swap(spans[0], spans[1]);
    } else if (n > 2) {
      std::sort(spans, spans + n);
    }
    row.count = 0;
    int curL = spans[0].first, curR = spans[0].second;
    for (std::size_t i = 1; i < count; ++i) {
      if (spans[i].first <= curR) {
        curR = std::max(curR, spans[i].second);
      } else {
        PaintSpan(y, curL, curR);
        curL = spans[i].first;
        curR = spans[i].second;
      }
    }
    PaintSpan(y, curL, curR);
  }
}


void RasterPainter::ThinLine(P64 a, P64 b) {
  if (a == b) return;
  const std::int64_t dx = b.x - a.x;
  const std::int64_t dy = b.y - a.y;
  const std::int64_t w = s_.width_, h = s_.height_;
  if (dy == 0) {
    // Horizontal: start included, end excluded, in either direction.
    if (dx > 0) Span(a.y, a.x, b.x);
    else Span(a.y, b.x + 1, a.x + 1);
    return;
  }
  if (dx == 0) {
    if (a.x < 0 || a.x >= w) return;
    std::int64_t y0 = dy > 0 ? a.y : b.y + 1;
    std::int64_t y1 = dy > 0 ? b.y : a.y + 1;
    y0 = std::max<std::int64_t>(y0, 0);
    y1 = std::min<std::int64_t>(y1, h);
    for (std::int64_t y = y0; y < y1; ++y) Span(y, a.x, a.x + 1);
    return;
  }
  // Bresenham with the platform's tie rule: lines in the octants (counted
  // clockwise from +x, y down) 3, 5, 6 and 8 take a bias of one, so a line
  // and its reverse may choose different pixels at exact ties.
  const bool xMajor = std::llabs(dx) > std::llabs(dy);
  bool bias;
  if (dy > 0) bias = dx < 0 && !xMajor;  // octant 3
  else bias = (dx < 0) || (dx > 0 && xMajor);  // octants 5, 6 and 8
  const std::int64_t M = xMajor ? std::llabs(dx) : std::llabs(dy);
  const std::int64_t m = xMajor ? std::llabs(dy) : std::llabs(dx);
  const std::int64_t majorInc = xMajor ? (dx > 0 ? 1 : -1) : (dy > 0 ? 1 : -1);
  const std::int64_t minorInc = xMajor ? (dy > 0 ? 1 : -1) : (dx > 0 ? 1 : -1);
  const std::int64_t major0 = xMajor ? a.x : a.y;
  const std::int64_t minor0 = xMajor ? a.y : a.x;
  const std::int64_t majorSize = xMajor ? w : h;
  const std::int64_t minorSize = xMajor ? h : w;
  // Steps i = 0 .. M - 1; step i is at major0 + i * majorInc. Keep only the
  // steps whose major coordinate is on the surface.
  std::int64_t iLo, iHi;  // inclusive
  if (majorInc > 0) {
    iLo = -major0;
    iHi = majorSize - 1 - major0;
  } else {
    iLo = major0 - (majorSize - 1);
    iHi = major0;
  }
  iLo = std::max<std::int64_t>(iLo, 0);
  iHi = std::min<std::int64_t>(iHi, M - 1);
  if (iLo > iHi) return;
  // Minor offset of step i: c_i = floor((2 m i + M + bias - 1) / (2 M)); the
  // error term before deciding at step i: 2 m (i + 1) - M - 2 M c_i.
  std::int64_t c = std::int64_t(FloorDiv(__int128(2) * m * iLo + M + bias - 1, __int128(2) * M));
  std::int64_t err = std::int64_t(__int128(2) * m * (iLo + 1) - M - __int128(2) * M * c);
  std::int64_t major = major0 + iLo * majorInc;
  std::int64_t minor = minor0 + c * minorInc;
  const std::int64_t add1 = 2 * m - 2 * M;
  const std::int64_t add2 = 2 * m;
  for (std::int64_t i = iLo; i <= iHi; ++i) {
    if (minor >= 0 && minor < minorSize) {
      if (xMajor) Span(minor, major, major + 1);
      else Span(major, minor, minor + 1);
    } else if ((minorInc > 0 && minor >= minorSize) || (minorInc < 0 && minor < 0)) {
      break;  // left the surface for good
    }
    if (err + (bias ? 1 : 0) > 0) {
      minor += minorInc;
      err += add1;
    } else {
      err += add2;
    }
    major += majorInc;
  }
}

namespace {

// A polygon edge walked one scanline at a time. The crossing with row y is
// x0 + (y - y0) * dx / dy; its ceiling is kept as quotient q and remainder
// r (0 <= r < dy) so that each row costs two additions.
struct PolygonEdge {
  std::int64_t yTop, yBottom;  // scanlines [yTop, yBottom)
  std::int64_t x0, y0, dx, dy;  // dy > 0
  std::int64_t q = 0, r = 0, stepQ = 0, stepR = 0;

  void Start(std::int64_t y) {
    std::int64_t num;
    if (y == y0) {
      q = r = 0;  // the usual start: the edge's own top row
    } else if (!__builtin_mul_overflow(y - y0, dx, &num)) {
      // The common case: 64-bit division (the 128-bit one is a library call).
      q = num / dy;
      r = num % dy;
    } else {
      const __int128 wide = __int128(y - y0) * dx;
      q = std::int64_t(wide / dy);
      r = std::int64_t(wide % dy);
    }
    if (r < 0) {
      --q;
      r += dy;
    }
    stepQ = dx / dy;
    stepR = dx % dy;
    if (stepR < 0) {
      --stepQ;
      stepR += dy;
    }
  }
  // First pixel column at or right of the crossing.
  std::int64_t CeilX() const { return x0 + q + (r > 0 ? 1 : 0); }
  // Without a branch: whether the remainder carries is as good as random
  // from row to row, and a mispredicted branch cost more than the rest.
  void Step() {
    r += stepR;
    const std::int64_t carry = r >= dy;
    q += stepQ + carry;
    r -= dy & -carry;
  }
};

// Even-odd scan conversion of a quadrilateral, one row at a time, without
// allocating. Rows are asked for in increasing order, one by one, from any
// first row on.
//
// A quadrilateral whose outline runs down once and up once (every band is
// one: a parallelogram, perhaps flat) crosses each of its rows exactly
// twice, once on each side; those two chains of edges are walked directly.
// Any other is scanned with all four edges.
class QuadScan {
 public:
  explicit QuadScan(const P64 (&pts)[4]) {
    for (int i = 0; i < 4; ++i) {
      top_ = std::min(top_, pts[i].y);
      bottom_ = std::max(bottom_, pts[i].y);
    }
    if (top_ == bottom_) return;  // no row
    int t = 0;
    while (pts[t].y != top_) ++t;
    // Forward from the top: down (or level) to a lowest vertex, then up
    // (or level) back to the top.
    int k = 1;
    while (k < 4 && pts[(t + k) % 4].y >= pts[(t + k - 1) % 4].y && pts[(t + k - 1) % 4].y != bottom_) ++k;
    const int turn = k - 1;  // steps from the top to the first lowest vertex
    for (int j = turn; j < 4; ++j)
      if (pts[(t + j + 1) % 4].y > pts[(t + j) % 4].y) {
        general_ = true;
        break;
      }
    if (general_) {
      for (int i = 0; i < 4; ++i) {
        P64 p = pts[i];
        P64 q = pts[(i + 1) % 4];
        if (p.y == q.y) continue;  // horizontal edges bound no scanline
        if (p.y > q.y) std::swap(p, q);
        edges_[n_++] = PolygonEdge{p.y, q.y, p.x, p.y, q.x - p.x, q.y - p.y};
      }
      return;
    }
    // Side 0: forward from the top to the first lowest vertex; side 1:
    // backward from the top to a lowest vertex. Level edges are left out.
    for (int j = 0; j < turn; ++j) AddToSide(0, pts[(t + j) % 4], pts[(t + j + 1) % 4]);
    for (int j = 0; j < 4; ++j) {
      const P64 p = pts[(t + 4 - j) % 4], q = pts[(t + 3 - j) % 4];
      if (p.y == bottom_) break;
      AddToSide(1, p, q);
    }
  }
  // Rows [Top(), Bottom()) may hold spans; none when Top() >= Bottom().
  std::int64_t Top() const { return top_; }
  std::int64_t Bottom() const { return bottom_; }

  // Calls span(y, x0, x1) for the spans of rows [y0, y1) (within
  // [Top(), Bottom()), not yet asked for), crossings clamped to [xLow,
  // xHigh]. A band's rows run between one edge of each side at a time.
  template <class F>
  void Rows(std::int64_t y0, std::int64_t y1, std::int64_t xLow, std::int64_t xHigh, F&& span) {
    if (general_) {
      for (std::int64_t y = y0; y < y1; ++y) {
        std::int64_t xs[4];
        const int k = Row(y, xLow, xHigh, xs);
        for (int i = 0; i < k; i += 2) span(y, xs[i], xs[i + 1]);
      }
      return;
    }
    std::int64_t y = y0;
    while (y < y1) {
      PolygonEdge& a = Edge(0, y);
      PolygonEdge& b = Edge(1, y);
      const std::int64_t end = std::min({a.yBottom, b.yBottom, y1});
      for (; y < end; ++y) {
        const std::int64_t xa = a.CeilX(), xb = b.CeilX();
        a.Step();
        b.Step();
        span(y, std::clamp(std::min(xa, xb), xLow, xHigh), std::clamp(std::max(xa, xb), xLow, xHigh));
      }
    }
  }

  // The spans of row y as sorted pairs [xs[0], xs[1]), [xs[2], xs[3]),
  // crossings clamped to [xLow, xHigh]; returns the number of crossings
  // (0, 2 or 4).
  int Row(std::int64_t y, std::int64_t xLow, std::int64_t xHigh, std::int64_t (&xs)[4]) {
    if (!general_) {
      if (y < top_ || y >= bottom_) return 0;
      const std::int64_t x0 = std::clamp(SideX(0, y), xLow, xHigh);
      const std::int64_t x1 = std::clamp(SideX(1, y), xLow, xHigh);
      xs[0] = std::min(x0, x1);
      xs[1] = std::max(x0, x1);
      return 2;
    }
    int k = 0;
    for (int i = 0; i < n_; ++i) {
      PolygonEdge& e = edges_[i];
      if (y < e.yTop || y >= e.yBottom) continue;
      if (!started_[i]) {
        e.Start(y);
        started_[i] = true;
      }
      const std::int64_t x = std::clamp(e.CeilX(), xLow, xHigh);
      e.Step();
      int j = k++;
      while (j > 0 && xs[j - 1] > x) {
        xs[j] = xs[j - 1];
        --j;
      }
      xs[j] = x;
    }
    return k & ~1;
  }

 private:
  void AddToSide(int side, P64 p, P64 q) {
    if (p.y == q.y) return;
    side_[side][count_[side]++] = PolygonEdge{p.y, q.y, p.x, p.y, q.x - p.x, q.y - p.y};
  }
  // The edge of one side that crosses row y, started there if it was not
  // (rows in increasing order).
  PolygonEdge& Edge(int side, std::int64_t y) {
    int& at = at_[side];
    if (at < 0 || y >= side_[side][at].yBottom) {
      do ++at;
      while (y >= side_[side][at].yBottom);
      side_[side][at].Start(y);
    }
    return side_[side][at];
  }
  // The crossing of row y on one side (rows in increasing order).
  std::int64_t SideX(int side, std::int64_t y) {
    PolygonEdge& e = Edge(side, y);
    const std::int64_t x = e.CeilX();
    e.Step();
    return x;
  }

  std::int64_t top_ = INT64_MAX, bottom_ = INT64_MIN;
  bool general_ = false;
  // Two sides, each at most three edges from the top row down.
  PolygonEdge side_[2][3];
  int count_[2] = {0, 0};
  int at_[2] = {-1, -1};
  // General case.
  PolygonEdge edges_[4];
  bool started_[4] = {false, false, false, false};
  int n_ = 0;
};

// The band a wide pen sweeps between two points, without its caps: nothing
// (a point, or a unit step along an axis, which covers one column or row
// of the pen's width centred on the path: exactly the middle column or row
// of the round cap that every vertex gets), a rectangle (axis-parallel
// paths), or a parallelogram whose long sides lie half the width either
// side of the path.
struct Band {
  enum Kind { kNone, kRect, kQuad } kind = kNone;
  std::int64_t top = 0, bottom = 0, left = 0, right = 0;  // kRect: rows [top, bottom), columns [left, right)
  P64 quad[4];
};

Band BandOf(P64 a, P64 b, int width) {
  Band band;
  const std::int64_t dx = b.x - a.x;
  const std::int64_t dy = b.y - a.y;
  if (dx == 0 && dy == 0) return band;
  if ((dy == 0 && (dx == 1 || dx == -1)) || (dx == 0 && (dy == 1 || dy == -1))) return band;
  if (dy == 0) {
    band.kind = Band::kRect;
    band.top = a.y - width / 2;
    band.bottom = band.top + width;
    band.left = std::min(a.x, b.x);
    band.right = std::max(a.x, b.x);
    return band;
  }
  if (dx == 0) {
    band.kind = Band::kRect;
    band.top = std::min(a.y, b.y);
    band.bottom = std::max(a.y, b.y);
    band.left = a.x - width / 2;
    band.right = band.left + width;
    return band;
  }
  // The halves are rounded so that together they make the width.
  const double len = std::hypot(double(dx), double(dy));
  const double widthX = width * std::fabs(double(dy)) / len;
  const double widthY = width * std::fabs(double(dx)) / len;
  P64 narrow{RoundHalfUp(widthX / 2), RoundHalfUp(widthY / 2)};
  P64 wide{RoundHalfUp((widthX + 1) / 2), RoundHalfUp((widthY + 1) / 2)};
  if (dx < 0) {
    wide.y = -wide.y;
    narrow.y = -narrow.y;
  }
  if (dy < 0) {
    std::swap(narrow, wide);
    narrow.x = -narrow.x;
    wide.x = -wide.x;
  }
  band.kind = Band::kQuad;
  band.quad[0] = {a.x - narrow.x, a.y + narrow.y};
  band.quad[1] = {a.x + wide.x, a.y - wide.y};
  band.quad[2] = {b.x + wide.x, b.y - wide.y};
  band.quad[3] = {b.x - narrow.x, b.y + narrow.y};
  return band;
}

// The round cap of a pen `width` across: one span [l, r) per row from
// -(width / 2), relative to the centre.
struct CapTable {
  int width = -1;
  std::vector<std::pair<int, int>> rows;
  // Every row is non-empty and holds the row above it down to a run of
  // equal widest rows [peakBegin, peakEnd), below which each row holds the
  // one below it (a disc's rows do). Then the caps centred on a whole
  // run of points along an axis cover, in each row, the widest of the cap
  // rows that reach it: see Widest.
  bool nested = false;
  int peakBegin = 0, peakEnd = 0;

  // The widest row of rows [first, last] (nested tables only).
  const std::pair<int, int>& Widest(std::int64_t first, std::int64_t last) const {
    if (last < peakBegin) return rows[std::size_t(last)];
    if (first >= peakEnd) return rows[std::size_t(first)];
    return rows[std::size_t(peakBegin)];
  }

  void Build(int w) {
    width = w;
    rows.clear();
    const int lo = -(w / 2);
    const int hi = (w + 1) / 2 + 1;
    const EllipticRegion r(Rect{lo, lo, hi, hi});
    for (int y = r.Bounds().top; y < r.Bounds().bottom; ++y) {
      const auto s = r.RowSpan(y);
      rows.emplace_back(s.left, s.right);
    }
    nested = false;
    if (rows.empty()) return;
    auto holds = [](const std::pair<int, int>& outer, const std::pair<int, int>& inner) {
      return outer.first <= inner.first && inner.second <= outer.second;
    };
    int widest = 0;
    for (const auto& row : rows) {
      if (row.first >= row.second) return;
      widest = std::max(widest, row.second - row.first);
    }
    const int n = int(rows.size());
    peakBegin = 0;
    while (rows[std::size_t(peakBegin)].second - rows[std::size_t(peakBegin)].first != widest) ++peakBegin;
    peakEnd = peakBegin + 1;
    while (peakEnd < n && rows[std::size_t(peakEnd)] == rows[std::size_t(peakBegin)]) ++peakEnd;
    for (int i = 0; i < peakBegin; ++i)
      if (!holds(rows[std::size_t(i) + 1], rows[std::size_t(i)])) return;
    for (int i = peakEnd; i < n; ++i)
      if (!holds(rows[std::size_t(i) - 1], rows[std::size_t(i)])) return;
    nested = true;
  }
};

// Per-thread tables by width: widths below kDirectWidths each have their
// own slot (a board's shapes change width all the time), larger ones share
// a few slots, least recently built first out. A reference stays valid
// until the next call for another width.
constexpr int kDirectWidths = 128;

template <class Table, class... Args>
const Table& TableFor(int width, Args&... args) {
  thread_local Table direct[kDirectWidths];
  thread_local Table others[4];
  thread_local unsigned next = 0;
  if (width >= 0 && width < kDirectWidths) {
    Table& t = direct[width];
    if (t.width != width) t.Build(width, args...);
    return t;
  }
  for (const Table& t : others)
    if (t.width == width) return t;
  Table& t = others[next++ % 4];
  t.Build(width, args...);
  return t;
}

const CapTable& Caps(int width) { return TableFor<CapTable>(width); }

// What the band of a diagonal unit step adds to the caps at its two ends,
// which every wide polyline draws anyway: for most widths nothing, for a
// few a pixel or two along the band's edge. An ellipse outline is mostly
// such steps; this saves scan-converting a parallelogram for each.
struct StepExcess {
  struct Piece {
    std::int64_t dy, left, right;  // row and columns [left, right) relative to the step's start
  };
  int width = -1;
  std::vector<Piece> pieces[4];  // by direction: (1, 1), (-1, 1), (1, -1), (-1, -1)

  static int Direction(std::int64_t dx, std::int64_t dy) { return (dx < 0 ? 1 : 0) + (dy < 0 ? 2 : 0); }

  void Build(int w, const CapTable& cap) {
    width = w;
    const std::int64_t half = w / 2;
    const std::int64_t n = std::int64_t(cap.rows.size());
    for (int d = 0; d < 4; ++d) {
      const P64 b{d & 1 ? -1 : 1, d & 2 ? -1 : 1};
      auto& out = pieces[d];
      out.clear();
      const Band band = BandOf(P64{0, 0}, b, w);
      QuadScan scan(band.quad);
      for (std::int64_t y = scan.Top(); y < scan.Bottom(); ++y) {
        std::int64_t xs[4];
        const int k = scan.Row(y, INT64_MIN / 4, INT64_MAX / 4, xs);
        // The caps' spans in this row (empty where they do not reach).
        std::pair<std::int64_t, std::int64_t> caps[2] = {{0, 0}, {0, 0}};
        if (y + half >= 0 && y + half < n) caps[0] = cap.rows[std::size_t(y + half)];
        if (y - b.y + half >= 0 && y - b.y + half < n) {
          const auto& r = cap.rows[std::size_t(y - b.y + half)];
          caps[1] = {r.first + b.x, r.second + b.x};
        }
        for (int i = 0; i + 1 < k; i += 2) {
          // [xs[i], xs[i+1]) less both cap spans, as at most three pieces.
          std::pair<std::int64_t, std::int64_t> left[3] = {{xs[i], xs[i + 1]}};
          int m = 1;
          for (const auto& c : caps) {
            if (c.first >= c.second) continue;
            std::pair<std::int64_t, std::int64_t> kept[3];
            int km = 0;
            for (int j = 0; j < m; ++j) {
              const auto s = left[j];
              if (s.first < std::min(s.second, c.first)) kept[km++] = {s.first, std::min(s.second, c.first)};
              if (std::max(s.first, c.second) < s.second) kept[km++] = {std::max(s.first, c.second), s.second};
            }
            std::copy(kept, kept + km, left);
            m = km;
          }
          for (int j = 0; j < m; ++j) out.push_back(Piece{y, left[j].first, left[j].second});
        }
      }
    }
  }
};

const StepExcess& ExcessOf(int width, const CapTable& cap) { return TableFor<StepExcess>(width, cap); }

}  // namespace

void RasterPainter::WideSegment(P64 a, P64 b, int width) {
  const Band band = BandOf(a, b, width);
  if (band.kind == Band::kRect) {
    const std::int64_t y0 = std::max<std::int64_t>(band.top, 0);
    const std::int64_t y1 = std::min<std::int64_t>(band.bottom, s_.height_);
    for (std::int64_t y = y0; y < y1; ++y) Span(y, band.left, band.right);
  } else if (band.kind == Band::kQuad) {
    FillQuad(band.quad);
  }
}

void RasterPainter::Cap(P64 p, int width) {
  const auto& capSpans = Caps(width).rows;
  const std::int64_t top = p.y - (width / 2);
  const std::int64_t yStart = std::max<std::int64_t>(top, 0);
  const std::int64_t yEnd = std::min<std::int64_t>(top + std::int64_t(capSpans.size()), s_.height_);
  if (yStart >= yEnd) return;
  if (!union_) {
    for (std::int64_t y = yStart; y < yEnd; ++y) {
      const auto& sp = capSpans[std::size_t(y - top)];
      Span(y, p.x + sp.first, p.x + sp.second);
    }
    return;
  }
  // Union mode, the hot path of wide ellipses and polylines: clip once.
  const std::int64_t w = s_.width_;
  for (std::int64_t y = yStart; y < yEnd; ++y) {
    const auto& sp = capSpans[std::size_t(y - top)];
    const std::int64_t x0 = std::max<std::int64_t>(p.x + sp.first, 0);
    const std::int64_t x1 = std::min<std::int64_t>(p.x + sp.second, w);
    if (x0 < x1) AddUnionSpan(int(y), int(x0), int(x1));
  }
  unionTop_ = std::min(unionTop_, int(yStart));
  unionBottom_ = std::max(unionBottom_, int(yEnd));
}

void RasterPainter::CapBlock(P64 from, P64 to, int width) {
  const CapTable& cap = Caps(width);
  const std::int64_t half = width / 2;
  const std::int64_t n = std::int64_t(cap.rows.size());
  const std::int64_t y0 = std::max<std::int64_t>(from.y - half, 0);
  const std::int64_t y1 = std::min<std::int64_t>(to.y - half + n, s_.height_);
  if (y0 >= y1) return;
  // Row y is reached by the cap rows y - to.y + half .. y - from.y + half
  // (within the table); the widest of them is the last while that is above
  // the widest rows, the first once that is below them, and a widest row in
  // between. So the rows fall into three stretches.
  const std::int64_t topEnd = std::clamp<std::int64_t>(from.y - half + cap.peakBegin, y0, y1);
  const std::int64_t bottomBegin = std::clamp<std::int64_t>(to.y - half + cap.peakEnd, topEnd, y1);
  const std::pair<int, int>* rows = cap.rows.data();
  const std::int64_t w = s_.width_;
  auto add = [&](std::int64_t y, const std::pair<int, int>& sp) {
    const std::int64_t x0 = std::max<std::int64_t>(from.x + sp.first, 0);
    const std::int64_t x1 = std::min<std::int64_t>(to.x + sp.second, w);
    if (x0 >= x1) return;
    if (union_) AddUnionSpan(int(y), int(x0), int(x1));
    else PaintSpan(int(y), int(x0), int(x1));
  };
  for (std::int64_t y = y0; y < topEnd; ++y) add(y, rows[y - from.y + half]);
  for (std::int64_t y = topEnd; y < bottomBegin; ++y) add(y, rows[cap.peakBegin]);
  for (std::int64_t y = bottomBegin; y < y1; ++y) add(y, rows[y - to.y + half]);
  if (union_) {
    unionTop_ = std::min(unionTop_, int(y0));
    unionBottom_ = std::max(unionBottom_, int(y1));
  }
}

void RasterPainter::WideLine(P64 a, P64 b, int width) {
  if (!invert_ && !union_) {
    // Copy mode: painting a pixel twice does no harm, and painting each
    // piece by itself costs less than merging them row by row.
    Cap(a, width);
    if (!(a == b)) Cap(b, width);
    WideSegment(a, b, width);
    return;
  }
  const auto& cap = Caps(width).rows;
  const std::int64_t n = std::int64_t(cap.size());
  const std::int64_t topA = a.y - width / 2, topB = b.y - width / 2;
  const Band band = BandOf(a, b, width);
  std::int64_t y0 = std::min(topA, topB), y1 = std::max(topA, topB) + n;
  QuadScan scan(band.quad);
  std::int64_t bandTop = band.top, bandBottom = band.bottom;
  if (band.kind == Band::kQuad) {
    bandTop = scan.Top();
    bandBottom = scan.Bottom();
  }
  if (band.kind != Band::kNone && bandTop < bandBottom) {
    y0 = std::min(y0, bandTop);
    y1 = std::max(y1, bandBottom);
  }
  y0 = std::max<std::int64_t>(y0, 0);
  y1 = std::min<std::int64_t>(y1, s_.height_);
  const std::int64_t xLow = -1, xHigh = std::int64_t(s_.width_) + 1;
  // Each row's pieces (two caps, one or two band spans) are merged and the
  // covered runs painted once: the overlap is the caps' size on every line.
  for (std::int64_t y = y0; y < y1; ++y) {
    std::int64_t l[4], r[4];
    int k = 0;
    auto add = [&](std::int64_t x0, std::int64_t x1) {
      x0 = std::max(x0, xLow);
      x1 = std::min(x1, xHigh);
      if (x0 >= x1) return;
      int j = k++;
      while (j > 0 && l[j - 1] > x0) {
        l[j] = l[j - 1];
        r[j] = r[j - 1];
        --j;
      }
      l[j] = x0;
      r[j] = x1;
    };
    if (y >= topA && y < topA + n) add(a.x + cap[std::size_t(y - topA)].first, a.x + cap[std::size_t(y - topA)].second);
    if (y >= topB && y < topB + n) add(b.x + cap[std::size_t(y - topB)].first, b.x + cap[std::size_t(y - topB)].second);
    if (y >= bandTop && y < bandBottom) {
      if (band.kind == Band::kRect) {
        add(band.left, band.right);
      } else if (band.kind == Band::kQuad) {
        std::int64_t xs[4];
        const int m = scan.Row(y, xLow, xHigh, xs);
        for (int i = 0; i < m; i += 2) add(xs[i], xs[i + 1]);
      }
    }
    if (k == 0) continue;
    std::int64_t curL = l[0], curR = r[0];
    for (int i = 1; i < k; ++i) {
      if (l[i] <= curR) {
        curR = std::max(curR, r[i]);
      } else {
        Span(y, curL, curR);
        curL = l[i];
        curR = r[i];
      }
    }
    Span(y, curL, curR);
  }
}

void RasterPainter::WidePolyline(std::span<const P64> pts, bool closed, int width) {
  if (pts.empty()) return;
  {
    // A figure of at most two distinct points (repeats dropped, and the
    // last point when a closed figure ends where it began) is two caps and
    // one band, with no way back: a band and its reverse may differ by a
    // pixel.
    P64 d[3];
    int m = 0;
    for (const P64& p : pts) {
      if (m > 0 && d[m - 1] == p) continue;
      if (m == 3) {
        m = 4;  // four or more: a polyline
        break;
      }
      d[m++] = p;
    }
    if (closed && m > 1 && m < 4 && d[0] == d[m - 1]) --m;
    if (m <= 2) {
      WideLine(d[0], d[m - 1], width);
      return;
    }
  }
  // Caps at the ends and round joins at every vertex are the same disc. A
  // run of steps of at most one pixel along one axis (most of an ellipse's
  // outline) visits every point between its extremes, and covers what one
  // cap stretched from one extreme to the other covers.
  const CapTable& cap = Caps(width);
  const StepExcess& excess = ExcessOf(width, cap);
  auto segment = [&](P64 a, P64 b) {
    const std::int64_t dx = b.x - a.x, dy = b.y - a.y;
    const std::uint64_t ax = std::uint64_t(dx + 1), ay = std::uint64_t(dy + 1);  // 0 .. 2 for a unit step
    if (ax <= 2 && ay <= 2) {
      if (dx == 0 || dy == 0) return;  // none, or along an axis: nothing beyond the caps
      for (const StepExcess::Piece& p : excess.pieces[StepExcess::Direction(dx, dy)])
        Span(a.y + p.dy, a.x + p.left, a.x + p.right);
      return;
    }
    WideSegment(a, b, width);
  };
  const std::size_t n = pts.size();
  for (std::size_t i = 0; i < n;) {
    std::size_t j = i;
    if (cap.nested && i + 1 < n) {
      auto near = [](std::int64_t d) { return std::uint64_t(d + 1) <= 2; };  // -1, 0 or 1
      if (pts[i + 1].y == pts[i].y && near(pts[i + 1].x - pts[i].x)) {
        const std::int64_t y = pts[i].y;
        while (j + 1 < n && pts[j + 1].y == y && near(pts[j + 1].x - pts[j].x)) ++j;
      } else if (pts[i + 1].x == pts[i].x && near(pts[i + 1].y - pts[i].y)) {
        const std::int64_t x = pts[i].x;
        while (j + 1 < n && pts[j + 1].x == x && near(pts[j + 1].y - pts[j].y)) ++j;
      }
    }
    if (j == i) {
      Cap(pts[i], width);
    } else {
      P64 lo = pts[i], hi = pts[i];
      for (std::size_t k = i + 1; k <= j; ++k) {
        lo = {std::min(lo.x, pts[k].x), std::min(lo.y, pts[k].y)};
        hi = {std::max(hi.x, pts[k].x), std::max(hi.y, pts[k].y)};
      }
      CapBlock(lo, hi, width);
    }
    // The steps inside a run add nothing beyond its caps; the one leaving
    // it may.
    if (j + 1 < n) segment(pts[j], pts[j + 1]);
    i = j + 1;
  }
  if (closed) segment(pts.back(), pts.front());
}

void RasterPainter::PenPolyline(std::span<const P64> points, bool closed) {
  if (points.empty()) return;
  BeginPen();
  const int width = s_.state_.pen.width;
  if (width <= 1) {
    for (std::size_t i = 0; i + 1 < points.size(); ++i) ThinLine(points[i], points[i + 1]);
    if (closed && points.size() > 1) ThinLine(points.back(), points.front());
    return;
  }
  // Overlapping caps, joins and bands: collect them and paint each pixel
  // once. Required for not-XOR; for copy it is also faster once a figure
  // has more than a few pieces (an ellipse has hundreds). A single segment
  // merges its pieces row by row by itself.
  const bool needUnion = points.size() > 2 && !union_;
  if (needUnion) BeginUnion();
  WidePolyline(points, closed, width);
  if (needUnion) EndUnion();
}

void RasterPainter::FillQuad(const P64 (&pts)[4]) {
  QuadScan scan(pts);
  const std::int64_t y0 = std::max<std::int64_t>(scan.Top(), 0);
  const std::int64_t y1 = std::min<std::int64_t>(scan.Bottom(), s_.height_);
  if (y0 >= y1) return;
  // Crossings clamped to the surface: the rows are on it already.
  const std::int64_t w = s_.width_;
  if (union_) {
    scan.Rows(y0, y1, 0, w, [&](std::int64_t y, std::int64_t x0, std::int64_t x1) {
      if (x0 < x1) AddUnionSpan(int(y), int(x0), int(x1));
    });
    unionTop_ = std::min(unionTop_, int(y0));
    unionBottom_ = std::max(unionBottom_, int(y1));
    return;
  }
  scan.Rows(y0, y1, 0, w, [&](std::int64_t y, std::int64_t x0, std::int64_t x1) {
    if (x0 < x1) PaintSpan(int(y), int(x0), int(x1));
  });
}

void RasterPainter::FillPolygon(std::span<const P64> points) {
  if (points.size() < 3) return;
  thread_local std::vector<PolygonEdge> edges;
  thread_local std::vector<std::int64_t> xs;
  edges.clear();
  std::int64_t minY = INT64_MAX, maxY = INT64_MIN;
  for (std::size_t i = 0; i < points.size(); ++i) {
    P64 p = points[i];
    P64 q = points[(i + 1) % points.size()];
    if (p.y == q.y) continue;  // horizontal edges bound no scanline
    if (p.y > q.y) std::swap(p, q);
    edges.push_back({p.y, q.y, p.x, p.y, q.x - p.x, q.y - p.y});
    minY = std::min(minY, p.y);
    maxY = std::max(maxY, q.y);
  }
  if (edges.empty()) return;
  const std::int64_t y0 = std::max<std::int64_t>(minY, 0);
  const std::int64_t y1 = std::min<std::int64_t>(maxY, s_.height_);
  if (y0 >= y1) return;
  std::sort(edges.begin(), edges.end(), [](const PolygonEdge& a, const PolygonEdge& b) { return a.yTop < b.yTop; });
  // Edges [first, next) may be active; those that ended are swapped out.
  std::size_t next = 0;
  thread_local std::vector<PolygonEdge*> active;
  active.clear();
  const std::int64_t xLow = -1, xHigh = std::int64_t(s_.width_) + 1;
  for (std::int64_t y = y0; y < y1; ++y) {
    while (next < edges.size() && edges[next].yTop <= y) {
      PolygonEdge& e = edges[next++];
      if (e.yBottom <= y) continue;
      e.Start(y);
      active.push_back(&e);
    }
    xs.clear();
    for (std::size_t i = 0; i < active.size();) {
      PolygonEdge* e = active[i];
      if (e->yBottom <= y) {
        active[i] = active.back();
        active.pop_back();
        continue;
      }
      xs.push_back(std::clamp(e->CeilX(), xLow, xHigh));
      e->Step();
      ++i;
    }
    if (xs.size() == 2) {
      if (xs[0] > xs[1]) std::swap(xs[0], xs[1]);
    } else {
      std::sort(xs.begin(), xs.end());
    }
    for (std::size_t i = 0; i + 1 < xs.size(); i += 2) Span(y, xs[i], xs[i + 1]);
  }
}

void RasterPainter::FillRegion(const EllipticRegion& region) {
  const Rect& bb = region.Bounds();
  const std::int64_t t = std::max<std::int64_t>(bb.top, 0);
  const std::int64_t b = std::min<std::int64_t>(bb.bottom, s_.height_);
  for (std::int64_t y = t; y < b; ++y) {
    const auto sp = region.RowSpan(std::int32_t(y));
    Span(y, sp.left, sp.right);
  }
}

void RasterPainter::HugeEllipseOutline(const Rect& box) {
  BeginPen();
  const int pw = s_.state_.pen.width;
  const bool needUnion = pw > 1 && !union_;
  if (needUnion) BeginUnion();
  const EllipticRegion region(Rect{box.left, box.top, int(std::min<std::int64_t>(std::int64_t(box.right) + 1, INT32_MAX)),
                                   int(std::min<std::int64_t>(std::int64_t(box.bottom) + 1, INT32_MAX))});
  const std::int64_t margin = pw + 1;
  const std::int64_t y0 = std::max<std::int64_t>(region.Bounds().top, -margin);
  const std::int64_t y1 = std::min<std::int64_t>(region.Bounds().bottom, s_.height_ + margin);
  auto span = [&](std::int64_t y) { return region.RowSpan(std::int32_t(y)); };
  auto plot = [&](std::int64_t x0, std::int64_t x1, std::int64_t y) {
    x0 = std::max<std::int64_t>(x0, -margin);
    x1 = std::min<std::int64_t>(x1, s_.width_ + margin);
    for (std::int64_t x = x0; x < x1; ++x) {
      if (pw <= 1) Dot(x, y);
      else Cap({x, y}, pw);
    }
  };
  for (std::int64_t y = y0; y < y1; ++y) {
    const auto cur = span(y);
    if (cur.right <= cur.left) continue;
    const auto up = span(y - 1), down = span(y + 1);
    if (up.right <= up.left || down.right <= down.left) {
      plot(cur.left, cur.right, y);  // top or bottom row: all of it is edge
      continue;
    }
    const std::int64_t innerL = std::max<std::int64_t>(cur.left + 1, std::max(up.left, down.left));
    const std::int64_t innerR = std::min<std::int64_t>(cur.right - 1, std::min(up.right, down.right));
    if (innerL >= innerR) {
      plot(cur.left, cur.right, y);
      continue;
    }
    plot(cur.left, innerL, y);
    plot(innerR, cur.right, y);
  }
  if (needUnion) EndUnion();
}

void RasterPainter::EllipsePoints(std::int64_t l, std::int64_t t, std::int64_t r, std::int64_t b,
                                  std::vector<P64>& out) {
  out.clear();
  const std::int64_t width = r - l;
  const std::int64_t height = b - t;
  // First quadrant, from the middle of the right side up to the top (integer
  // midpoint walk after A. Zingl).
  {
    const std::int64_t a = width - 1;
    const std::int64_t bb = height - 1;
    const __int128 asq = __int128(8) * a * a;
    const __int128 bsq = __int128(8) * bb * bb;
    __int128 dx = __int128(4) * bb * bb * (1 - a);
    __int128 dy = __int128(4) * a * a * (1 + (bb % 2));
    __int128 err = dx + dy + __int128(a) * a * (bb % 2);
    std::int64_t px = a, py = height / 2;
    while (px >= width / 2) {
      const __int128 e2 = 2 * err;
      out.push_back({l + px, t + height - 1 - py});
      if (e2 >= dx) {
        --px;
        err += dx += bsq;
      }
      if (e2 <= dy) {
        ++py;
        err += dy += asq;
      }
    }
  }
  // Mirror to the top-left quadrant, then the whole upper half to the lower.
  const std::size_t quarter = out.size();
  out.reserve(4 * quarter);
  for (std::size_t i = quarter; i-- > 0;) out.push_back({l + r - 1 - out[i].x, out[i].y});
  for (std::size_t i = 2 * quarter; i-- > 0;) out.push_back({out[i].x, t + b - 1 - out[i].y});
}

}  // namespace quorlux
