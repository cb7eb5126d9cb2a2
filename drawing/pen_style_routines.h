#pragma once
// The pattern routines of the patterned pen styles 4 to 18: each walks the
// samples of the smoothed stroke (pen_style_sampler.h) and draws edges,
// fills, ticks, dots and figures at fixed spacings in fixed colours. The
// user's colour, width and transparency never apply.
//
// A PatternStroke keeps a routine's whole state (sampler position, anchor,
// previous sample, phase, side sign) between calls. Live drawing calls
// Extend after every new point and draws only the new samples; a stored
// shape draws its whole stroke with one Extend and Finish. Both produce the
// same pixels, because the samples are visited once each, in the same order,
// with the same state.
//
// Use for live drawing: one PatternStroke per stroke being drawn (per drawer
// slot), Extend with the slot's whole point list after each new point,
// Finish at release. If the surface was wiped in between (a repaint),
// continue with a fresh PatternStroke: its first Extend redraws the points so
// far, and later ones only the new samples again.

#include <cstddef>
#include <memory>
#include <span>

#include "drawing/geometry.h"

namespace quorlux {

class RasterSurface;
class PatternRoutine;

class PatternStroke {
 public:
  // `style` is a patterned style id, 4 to 18 (16 draws as 15). For any other
  // id the stroke draws nothing.
  explicit PatternStroke(int style);
  ~PatternStroke();
  PatternStroke(PatternStroke&&) noexcept;
  PatternStroke& operator=(PatternStroke&&) noexcept;

  // Draws the samples that `points` adds since the previous call. `points`
  // must start with every point passed before (a stroke only grows); a
  // stroke of fewer than five points has no samples. Returns how many
  // samples were drawn by this call (100 per point beyond the fourth).
  std::size_t Extend(std::span<const Point> points, RasterSurface& surface);

  // Draws what the style puts at the end of the stroke (the rail ends of
  // style 5; nothing for the others). Live drawing calls it at release only,
  // so that no end mark is left behind along a growing stroke. Further
  // Extend calls after Finish are ignored.
  void Finish(RasterSurface& surface);

  int style() const { return style_; }
  std::size_t SamplesDone() const;

 private:
  int style_;
  bool finished_ = false;
  std::unique_ptr<PatternRoutine> routine_;
};

// The whole stroke at once: Extend over all points, then Finish.
void DrawPatternStroke(int style, std::span<const Point> points, RasterSurface& surface);

}  // namespace quorlux
