#pragma once
// Filling runs of pixels: the innermost loop of every figure the raster
// surface draws. Most runs are short (a wide pen's band is 2 to 20 pixels
// across), so the per-call cost matters as much as the bandwidth; the
// compiler at -O2 leaves std::fill of 32-bit words as a one-word loop.
//
// Every x86-64 processor has SSE2, so no run-time dispatch is needed;
// other targets use the plain loops.

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "drawing/colour.h"

namespace quorlux {

// Sets n pixels from p on to `colour`.
inline void FillPixels(Pixel* p, std::size_t n, Pixel colour) {
#if defined(__SSE2__)
  if (n >= 4) {
    const __m128i v = _mm_set1_epi32(int(colour));
    Pixel* const end = p + n;
    // One unaligned store for the head, then aligned stores from the first
    // 16-byte boundary after p, and an unaligned store ending at `end`:
    // the overlaps write the same value twice, which is harmless here.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
    Pixel* q = reinterpret_cast<Pixel*>((reinterpret_cast<std::uintptr_t>(p) + 16) & ~std::uintptr_t(15));
    for (; end - q >= 16; q += 16) {
      _mm_store_si128(reinterpret_cast<__m128i*>(q), v);
      _mm_store_si128(reinterpret_cast<__m128i*>(q + 4), v);
      _mm_store_si128(reinterpret_cast<__m128i*>(q + 8), v);
      _mm_store_si128(reinterpret_cast<__m128i*>(q + 12), v);
    }
    for (; end - q >= 4; q += 4) _mm_store_si128(reinterpret_cast<__m128i*>(q), v);
    if (q != end) _mm_storeu_si128(reinterpret_cast<__m128i*>(end - 4), v);
    return;
  }
#endif
  for (std::size_t i = 0; i < n; ++i) p[i] = colour;
}

// XORs n pixels from p on with `mask`. Every pixel is touched exactly once
// (no overlapping stores: XOR twice would undo itself).
inline void XorPixels(Pixel* p, std::size_t n, Pixel mask) {
  Pixel* const end = p + n;
#if defined(__SSE2__)
  if (n >= 8) {
    while (reinterpret_cast<std::uintptr_t>(p) & 15) *p++ ^= mask;
    const __m128i v = _mm_set1_epi32(int(mask));
    for (; end - p >= 8; p += 8) {
      auto* a = reinterpret_cast<__m128i*>(p);
      const __m128i x0 = _mm_load_si128(a), x1 = _mm_load_si128(a + 1);
      _mm_store_si128(a, _mm_xor_si128(x0, v));
      _mm_store_si128(a + 1, _mm_xor_si128(x1, v));
    }
    if (end - p >= 4) {
      auto* a = reinterpret_cast<__m128i*>(p);
      _mm_store_si128(a, _mm_xor_si128(_mm_load_si128(a), v));
      p += 4;
    }
  }
#endif
  for (; p != end; ++p) *p ^= mask;
}

}  // namespace quorlux
