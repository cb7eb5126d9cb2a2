#pragma once
// Samples of a patterned stroke: a uniform Catmull-Rom curve through the
// stroke's points, 100 samples per segment, with the direction of travel and
// the side sign that tells left from right.
//
// The sampler is incremental: it remembers how far it got, so feeding it a
// growing stroke visits every sample exactly once and in the same order, with
// the same values, as one pass over the finished stroke. That is what makes
// live drawing cost O(1) per new point.

#include <cstddef>
#include <cstdint>
#include <span>

#include "drawing/shape_coords.h"

namespace quorlux {

// One sample. All values single precision, as the styles' geometry is.
struct PatternSample {
  float x = 0, y = 0;    // point on the curve
  float dx = 0, dy = 0;  // derivative along the segment's parameter
  float s = 0, k = 1;    // sine and cosine of the direction angle atan(dy/dx)
  float sigma = 1;       // side sign: +1 or -1

  // The left normal Nl = sigma * (s, -k); for travel to the right on screen it
  // points up. The right normal is its negation.
  float NlX() const { return sigma * s; }
  float NlY() const { return -(sigma * k); }
  float LeftX(float d) const { return x + d * NlX(); }
  float LeftY(float d) const { return y + d * NlY(); }
  float RightX(float d) const { return x - d * NlX(); }
  float RightY(float d) const { return y - d * NlY(); }
  Point Left(float d) const { return TruncPoint(LeftX(d), LeftY(d)); }
  Point Right(float d) const { return TruncPoint(RightX(d), RightY(d)); }
  Point Pixel() const { return TruncPoint(x, y); }
};

class PatternSampler {
 public:
  static constexpr int kSamplesPerSegment = 100;
  static constexpr float kStep = 0.005f;

  // withDirection: compute the angle, its sine and cosine (the styles that
  // draw nothing sideways skip the trigonometry). The side sign is tracked
  // either way.
  explicit PatternSampler(bool withDirection) : withDirection_(withDirection) {}

  // Visits the samples of every segment that `points` makes available and
  // that earlier calls did not visit. Segment c uses points c ... c + 3 and
  // exists while c < n - 4, so each point beyond the fourth adds one segment
  // (the last point only counts). `points` must begin with the points of the
  // earlier calls. Returns the number of samples visited.
  template <typename OnSample>
  size_t Advance(std::span<const Point> points, OnSample&& onSample) {
    size_t visited = 0;
    while (points.size() >= 5 && nextSegment_ < points.size() - 4) {
      const Point* q = points.data() + nextSegment_;
      float t = 0.0f;
      for (int i = 0; i < kSamplesPerSegment; ++i) {
        onSample(SampleAt(q[0], q[1], q[2], q[3], t));
        t += kStep;
      }
      visited += kSamplesPerSegment;
      ++nextSegment_;
    }
    return visited;
  }

  size_t SegmentsDone() const { return nextSegment_; }

 private:
  PatternSample SampleAt(Point a, Point b, Point c, Point d, float t);

  bool withDirection_;
  size_t nextSegment_ = 0;
  float sigma_ = 1.0f;
  float lastDx_ = 1e-30f;  // "tiny positive" so that a first leftward sample flips the side
  float lastS_ = 0.0f, lastK_ = 1.0f;
};

}  // namespace quorlux
