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
// A Font is immutable after creation apart from its glyph cache and may be
// shared between surfaces of one thread (FreeType faces are not
// thread-safe). Create() keeps the 16 most recent fonts per thread, so a
// repaint that asks for the same font for every text loads it once.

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
