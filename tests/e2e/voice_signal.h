#pragma once
// A speech-like test signal and the measures the voice tests use: voiced
// syllables (a glottal pulse train through three formant resonators, pitch
// gliding between 100 and 200 Hz) with pauses between words, and the
// normalised cross-correlation of a received signal with its source after
// the best alignment. Shared by the voice tests and benchmarks.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <vector>

namespace quorlux::test {

inline std::vector<int16_t> SpeechLikeSignal(double seconds, uint32_t seed = 1, int rate = 16000) {
  uint32_t rng = seed * 2654435761u + 12345u;
  auto rnd = [&] {  // 0..1
    rng = rng * 1664525u + 1013904223u;
    return (rng >> 8) / 16777216.0;
  };
  const std::size_t total = static_cast<std::size_t>(seconds * rate);
  std::vector<double> out(total, 0.0);
  const double vowels[5][3] = {{730, 1090, 2440}, {270, 2290, 3010}, {530, 1840, 2480},
                               {570, 840, 2410}, {300, 870, 2240}};
  std::size_t pos = static_cast<std::size_t>(0.1 * rate);
  int syllable = 0;
  while (pos < total) {
    std::size_t len = static_cast<std::size_t>((0.15 + 0.15 * rnd()) * rate);
    const double* f = vowels[static_cast<int>(rnd() * 5) % 5];
    double f0a = 100 + 100 * rnd(), f0b = 100 + 100 * rnd();
    // Three resonators in series, each a two-pole filter.
    double y1[3] = {}, y2[3] = {};
    double phase = 0;
    for (std::size_t i = 0; i < len && pos + i < total; ++i) {
      double t = static_cast<double>(i) / static_cast<double>(len);
      double f0 = f0a + (f0b - f0a) * t;
      phase += f0 / rate;
      double x = 0;
      if (phase >= 1) {
        phase -= 1;
        x = 1;
      }
      x += 0.02 * (rnd() - 0.5);
      for (int k = 0; k < 3; ++k) {
        double r = std::exp(-M_PI * (60 + 40 * k) / rate);
        double a1 = 2 * r * std::cos(2 * M_PI * f[k] / rate), a2 = -r * r;
        double y = x + a1 * y1[k] + a2 * y2[k];
        y2[k] = y1[k];
        y1[k] = y;
        x = y * (1 - r);
      }
      double env = std::sin(M_PI * t);
      out[pos + i] = x * env;
    }
    pos += len + static_cast<std::size_t>((0.04 + 0.08 * rnd()) * rate);
    if (++syllable % 5 == 0) pos += static_cast<std::size_t>(0.4 * rate);  // between words
  }
  double peak = 1e-9;
  for (double v : out) peak = std::max(peak, std::abs(v));
  std::vector<int16_t> s(total);
  for (std::size_t i = 0; i < total; ++i) s[i] = static_cast<int16_t>(std::lround(out[i] / peak * 12000));
  return s;
}

// Normalised correlation of a with b at lag: sum a[i] * b[(i + lag) mod |b|]
// over the window of a, b treated as looping.
inline double CorrelationAt(const std::vector<double>& a, const std::vector<double>& b, std::size_t lag) {
  double ab = 0, aa = 0, bb = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    double y = b[(i + lag) % b.size()];
    ab += a[i] * y;
    aa += a[i] * a[i];
    bb += y * y;
  }
  return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0;
}

struct Alignment {
  double correlation = 0;
  std::size_t lag = 0;  // received[start + i] lines up with source[(i + lag) mod |source|]
};

// The best normalised cross-correlation of received[start, start + length)
// with the (looping) source: a coarse search at a quarter of the rate, then
// a fine one around the best coarse lag.
inline Alignment BestAlignment(const std::vector<int16_t>& received, std::size_t start, std::size_t length,
                               const std::vector<int16_t>& source) {
  Alignment best;
  if (source.empty() || start + length > received.size()) return best;
  auto decimate = [](const int16_t* p, std::size_t n) {
    std::vector<double> d(n / 4);
    for (std::size_t i = 0; i < d.size(); ++i) d[i] = p[4 * i] + p[4 * i + 1] + p[4 * i + 2] + p[4 * i + 3];
    return d;
  };
  std::vector<double> rd = decimate(received.data() + start, length);
  std::vector<double> sd = decimate(source.data(), source.size() - source.size() % 4);
  std::size_t coarse = 0;
  double coarseBest = -2;
  for (std::size_t lag = 0; lag < sd.size(); ++lag) {
    double c = CorrelationAt(rd, sd, lag);
    if (c > coarseBest) {
      coarseBest = c;
      coarse = lag;
    }
  }
  std::vector<double> r(received.begin() + static_cast<long>(start), received.begin() + static_cast<long>(start + length));
  std::vector<double> s(source.begin(), source.end());
  for (int d = -8; d <= 8; ++d) {
    std::size_t lag = (coarse * 4 + s.size() + static_cast<std::size_t>(d + static_cast<int>(s.size()))) % s.size();
    double c = CorrelationAt(r, s, lag);
    if (c > best.correlation) best = {c, lag};
  }
  return best;
}

inline double Energy(const int16_t* p, std::size_t n) {
  double e = 0;
  for (std::size_t i = 0; i < n; ++i) e += static_cast<double>(p[i]) * p[i];
  return e;
}

}  // namespace quorlux::test
