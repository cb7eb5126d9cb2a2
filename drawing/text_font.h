#pragma once
// Fonts for text on the whiteboard: FreeType faces found through fontconfig.
//
// Face names as the program stores them ("宋体", "黑体", "楷体_GB2312", ...)
// map to installed CJK fonts (AR PL UMing, WenQuanYi Zen Hei, AR PL UKai);
// any other name is given to fontconfig as it is, with a sans-serif fallback.
//
// Height follows the platform's convention: a positive height is the cell
// height (ascent + descent, internal leading included), a negative height is
// the character (em) height |height|; 0 means a default of 16 pixels cell.
//
// Heights are clamped to +-kMaxHeight: a record may ask for any height, and
// glyphs of thousands of pixels would cost every copy memory and time.
//
// A Font is immutable after creation apart from its glyph cache and may be
// shared between surfaces of one thread (FreeType faces are not
// thread-safe). Per thread there is one FreeType library, one face per font
// file, and the kFontCacheSize most recently used fonts (keyed by file,
// height, weight and slant); each font is a size on the shared face, and its
// glyph cache drops the least recently used glyphs beyond kGlyphCacheBytes.
// So memory for text is bounded whatever the number of texts, heights and
// face names. Callers ask Create() at every draw rather than keeping fonts.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace quorlux {

struct FontSpec {
  int height = 14;      // see above
  int weight = 400;     // 0..1000; 600 and above draws bold
  bool italic = false;
  std::string face = "宋体";  // UTF-8
};

struct FontMetrics {
  int height = 0;           // cell height: ascent + descent
  int ascent = 0;
  int descent = 0;
  int internalLeading = 0;  // cell height minus em height
  int averageCharWidth = 0;
};

class Font {
 public:
  static constexpr int kMaxHeight = 256;                 // pixels, either sign
  static constexpr std::size_t kFontCacheSize = 32;      // fonts per thread
  static constexpr std::size_t kGlyphCacheBytes = 1 << 20;  // per font

  // The height a FontSpec's height is drawn at: 0 gives 16, the rest is
  // clamped to +-kMaxHeight.
  static int ClampHeight(int height);

  // Null when no font file can be found or loaded (error says why).
  static std::shared_ptr<const Font> Create(const FontSpec& spec, std::string* error = nullptr);
  // The shared default font (宋体, cell height 16); may be null when no font
  // at all is installed.
  static std::shared_ptr<const Font> Default();

  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  const FontSpec& Spec() const { return spec_; }
  const FontMetrics& Metrics() const { return metrics_; }
  // The font file fontconfig chose.
  const std::string& FilePath() const { return path_; }

  // Horizontal advance of one character in pixels.
  int Advance(char32_t ch) const;
  // Width of one line of UTF-8 text (line breaks are not interpreted).
  int LineWidth(std::string_view utf8) const;

  // Glyph coverage bitmap (8-bit alpha, `pitch` bytes per row) of `ch`,
  // positioned relative to the pen point on the baseline. Valid until the
  // next call on this font.
  struct Glyph {
    const std::uint8_t* alpha = nullptr;
    int width = 0;
    int rows = 0;
    int pitch = 0;
    int left = 0;  // x offset of the bitmap from the pen point
    int top = 0;   // y offset of the bitmap's top row above the baseline
    int advance = 0;
  };
  Glyph Render(char32_t ch) const;

  // The file a face name resolves to, or "" when none (exposed for tests).
  static std::string ResolveFaceFile(std::string_view face);

 private:
  struct Impl;
  Font(FontSpec spec, std::string path, std::unique_ptr<Impl> impl);
  FontSpec spec_;
  std::string path_;
  FontMetrics metrics_;
  std::unique_ptr<Impl> impl_;
};

// Decodes one UTF-8 character from `text` at `pos` (advancing `pos`);
// malformed bytes give U+FFFD and advance one byte.
char32_t NextUtf8(std::string_view text, std::size_t& pos);

}  // namespace quorlux
