// GIF through giflib: the first frame is decoded; encoding writes one frame
// with a 256-colour palette (exact when the image has at most 256 colours,
// otherwise a fixed 6 x 7 x 6 colour cube).
#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "drawing/image_codec.h"

namespace quorlux {

namespace {

// Read cursor handed to giflib through UserData; pos never exceeds bytes.size().
struct MemoryReader {
  std::span<const std::uint8_t> bytes;
  std::size_t pos = 0;
};

// Copies at most what remains, so a request past the end gets a short count, and 0 once the input
// is used up.
int ReadFromMemory(GifFileType* gif, GifByteType* buf, int len) {
  auto* r = static_cast<MemoryReader*>(gif->UserData);
  if (len <= 0) return 0;
  const std::size_t n = std::min<std::size_t>(std::size_t(len), r->bytes.size() - r->pos);
  if (n == 0) return 0;  // an empty input has no buffer to copy from
  std::memcpy(buf, r->bytes.data() + r->pos, n);
  r->pos += n;
  return int(n);
}

// Appends to the vector that EGifOpen registered as UserData, and always reports the full length
// as written.
int WriteToMemory(GifFileType* gif, const GifByteType* buf, int len) {
  auto* v = static_cast<std::vector<std::uint8_t>*>(gif->UserData);
  v->insert(v->end(), buf, buf + len);
  return len;
}

// The library's text is added only when GifErrorString returns one for the code.
std::string GifError(const char* what, int code) {
  const char* msg = GifErrorString(code);
  return std::string("GIF: ") + what + (msg ? std::string(": ") + msg : std::string());
}

}  // namespace

DecodedImage DecodeGif(std::span<const std::uint8_t> bytes) {
  MemoryReader reader{bytes, 0};
  int error = 0;
  // Open failures report through error, since there is no file object yet to hold a code.
  GifFileType* gif = DGifOpen(&reader, ReadFromMemory, &error);
  if (!gif) return {{}, GifError("cannot open", error)};
  // Closes the decoder on every return path below. The surface returned owns copies of the pixels,
  // so closing cannot affect it.
  struct Closer {
    GifFileType* g;
    ~Closer() { DGifCloseFile(g, nullptr); }
  } closer{gif};
  // The logical screen is checked because it, not the frame, sets the canvas size.
  if (std::string err = CheckImageSize(gif->SWidth, gif->SHeight); !err.empty()) return {{}, "GIF: " + err};
  int transparent = -1;
  std::vector<GifPixelType> line;
  for (;;) {
    GifRecordType type;
    // Records are read in order until the first image; only that frame is decoded.
    if (DGifGetRecordType(gif, &type) == GIF_ERROR) return {{}, GifError("bad record", gif->Error)};
    if (type == TERMINATE_RECORD_TYPE) return {{}, "GIF: no image in file"};
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* ext = nullptr;
      if (DGifGetExtension(gif, &code, &ext) == GIF_ERROR) return {{}, GifError("bad extension", gif->Error)};
      // In a graphics control block, ext[0] is the block length, bit 0 of ext[1] flags
      // transparency and ext[4] is the transparent index. A later block overrides an earlier one.
      if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4 && (ext[1] & 1)) transparent = ext[4];
      // The extension's remaining sub-blocks must be consumed before the next record type can be
      // read.
      while (ext) {
        if (DGifGetExtensionNext(gif, &ext) == GIF_ERROR) return {{}, GifError("bad extension", gif->Error)};
      }
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE) continue;
    if (DGifGetImageDesc(gif) == GIF_ERROR) return {{}, GifError("bad image descriptor", gif->Error)};
    const GifImageDesc& d = gif->Image;
    // The frame is checked too, since its width sizes the line buffer and its height drives the
    // row loops.
    if (std::string err = CheckImageSize(d.Width, d.Height); !err.empty()) return {{}, "GIF: frame " + err};
    // A frame's own colour map takes precedence over the global one.
    const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
    if (!map) return {{}, "GIF: no colour map"};
    // The canvas is the logical screen; the frame sits at its offset.
    DecodedImage out;
    // The canvas starts white, so areas the frame does not cover and transparent pixels stay
    // white.
    out.image = RasterSurface(gif->SWidth, gif->SHeight, kWhite);
    if (out.image.IsEmpty()) return {{}, "GIF: cannot allocate image"};
    line.resize(std::size_t(d.Width));
    // Clips each frame row to the canvas, because a frame's offset and size may reach beyond the
    // logical screen.
    auto putRow = [&](int y) {
      const int dy = d.Top + y;
      if (dy < 0 || dy >= out.image.Height()) return;
      Pixel* dst = out.image.Row(dy);
      for (int x = 0; x < d.Width; ++x) {
        const int dx = d.Left + x;
        if (dx < 0 || dx >= out.image.Width()) continue;
        const int idx = line[std::size_t(x)];
        if (idx == transparent || idx >= map->ColorCount) continue;  // white shows through
        const GifColorType& c = map->Colors[idx];
        dst[dx] = 0xFF000000u | (Pixel(c.Red) << 16) | (Pixel(c.Green) << 8) | c.Blue;
      }
    };
    if (d.Interlace) {
      // An interlaced frame arrives in four passes. For height 10 the rows come as 0, 8; then 4;
      // then 2, 6; then 1, 3, 5, 7, 9.
      static constexpr int kOffset[4] = {0, 4, 2, 1};
      static constexpr int kStep[4] = {8, 8, 4, 2};
      for (int pass = 0; pass < 4; ++pass)
        for (int y = kOffset[pass]; y < d.Height; y += kStep[pass]) {
          // Lines are read in file order and placed at the row the pass assigns.
          if (DGifGetLine(gif, line.data(), d.Width) == GIF_ERROR) return {{}, GifError("bad pixel data", gif->Error)};
          putRow(y);
        }
    } else {
      for (int y = 0; y < d.Height; ++y) {
        if (DGifGetLine(gif, line.data(), d.Width) == GIF_ERROR) return {{}, GifError("bad pixel data", gif->Error)};
        putRow(y);
      }
    }
    return out;
  }
}

EncodedImage EncodeGif(const RasterSurface& image) {
  EncodedImage out;
  if (image.IsEmpty()) {
    out.error = "GIF: empty image";
    return out;
  }
  // GIF stores dimensions in 16-bit fields.
  if (image.Width() > 65535 || image.Height() > 65535) {
    out.error = "GIF: image too large";
    return out;
  }
  const std::size_t n = std::size_t(image.Width()) * std::size_t(image.Height());
  const Pixel* px = image.Pixels();
  // Palette: the image's own colours when there are at most 256.
  std::vector<GifColorType> colours;
  std::unordered_map<Pixel, GifPixelType> index;
  bool exact = true;
  // Collects distinct colours in first-seen order. A 257th distinct colour ends the scan and
  // switches to the fixed colour cube.
  for (std::size_t i = 0; i < n && exact; ++i) {
    if (index.count(px[i])) continue;
    if (colours.size() == 256) {
      exact = false;
      break;
    }
    index.emplace(px[i], GifPixelType(colours.size()));
    colours.push_back({GifByteType(px[i] >> 16), GifByteType(px[i] >> 8), GifByteType(px[i])});
  }
  std::vector<GifPixelType> indices(n);
  // Each pixel maps to its own slot. The table is padded with black to a power of two of at least
  // 2, e.g. 5 colours to 8 and 1 colour to 2.
  if (exact) {
    for (std::size_t i = 0; i < n; ++i) indices[i] = index[px[i]];
    while (colours.size() < 2 || (colours.size() & (colours.size() - 1))) colours.push_back({0, 0, 0});
  } else {
    // 6 red x 7 green x 6 blue levels give 252 entries, padded to 256; level (r, g, b) sits at
    // index r * 42 + g * 6 + b.
    colours.clear();
    for (int r = 0; r < 6; ++r)
      for (int g = 0; g < 7; ++g)
        for (int b = 0; b < 6; ++b)
          colours.push_back({GifByteType(r * 51), GifByteType((g * 255 + 3) / 6), GifByteType(b * 51)});
    while (colours.size() < 256) colours.push_back({0, 0, 0});
    for (std::size_t i = 0; i < n; ++i) {
      // Each channel rounds to its nearest level. A value of 200 gives red level 4 (value 204) and
      // green level 5 (value 213); white maps to 251, the last cube entry.
      const int r = ((px[i] >> 16) & 0xFF) * 5 + 127;
      const int g = ((px[i] >> 8) & 0xFF) * 6 + 127;
      const int b = (px[i] & 0xFF) * 5 + 127;
      indices[i] = GifPixelType((r / 255) * 42 + (g / 255) * 6 + (b / 255));
    }
  }
  // The smallest depth whose 2^bits covers the table: 256 entries give 8, and 2 entries give 1.
  int bits = 1;
  while ((1 << bits) < int(colours.size())) ++bits;
  ColorMapObject* map = GifMakeMapObject(int(colours.size()), colours.data());
  if (!map) {
    out.error = "GIF: out of memory";
    return out;
  }
  int error = 0;
  GifFileType* gif = EGifOpen(&out.bytes, WriteToMemory, &error);
  if (!gif) {
    GifFreeMapObject(map);
    out.error = GifError("cannot start encoder", error);
    return out;
  }
  // One frame at 0,0 covers the whole screen, not interlaced, using the global map; background
  // index 0.
  bool ok = EGifPutScreenDesc(gif, image.Width(), image.Height(), bits, 0, map) != GIF_ERROR &&
            EGifPutImageDesc(gif, 0, 0, image.Width(), image.Height(), false, nullptr) != GIF_ERROR;
  for (int y = 0; ok && y < image.Height(); ++y)
    ok = EGifPutLine(gif, indices.data() + std::size_t(y) * std::size_t(image.Width()), image.Width()) != GIF_ERROR;
  // The code is read before closing because EGifCloseFile releases gif; the close's own code
  // serves as the fallback.
  const int code = gif->Error;
  if (EGifCloseFile(gif, &error) == GIF_ERROR) ok = false;
  GifFreeMapObject(map);
  if (!ok) {
    // Partial output is discarded, so a failure returns only the error.
    out.bytes.clear();
    out.error = GifError("encoding failed", code ? code : error);
  }
  (void)bits;
  return out;
}

}  // namespace quorlux
