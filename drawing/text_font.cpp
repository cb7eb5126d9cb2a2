#include "drawing/text_font.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SIZES_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <list>
#include <map>
#include <mutex>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace quorlux {

namespace {

// The program's face names and the installed families standing in for them.
struct FaceAlias {
  const char* name;
  const char* family;
};
constexpr FaceAlias kAliases[] = {
    {"宋体", "AR PL UMing CN"},        {"新宋体", "AR PL UMing CN"},
    {"SimSun", "AR PL UMing CN"},      {"NSimSun", "AR PL UMing CN"},
    {"仿宋_GB2312", "AR PL UMing CN"}, {"仿宋", "AR PL UMing CN"},
    {"黑体", "WenQuanYi Zen Hei"},     {"SimHei", "WenQuanYi Zen Hei"},
    {"微软雅黑", "WenQuanYi Zen Hei"}, {"Microsoft YaHei", "WenQuanYi Zen Hei"},
    {"楷体_GB2312", "AR PL UKai CN"},  {"楷体", "AR PL UKai CN"},
    {"KaiTi", "AR PL UKai CN"},        {"KaiTi_GB2312", "AR PL UKai CN"},
};

struct ResolvedFace {
  std::string path;
  int index = 0;
};

// fontconfig is thread-safe for these calls since 2.10, but the result cache
// below is ours and needs the lock.
std::mutex gResolveMutex;

// Face names resolved so far. Bounded: every new name (a hostile record can
// carry any) costs one fontconfig match, but never lasting memory.
constexpr std::size_t kMaxResolvedNames = 256;

ResolvedFace Resolve(std::string_view face) {
  std::string family(face);
  for (const FaceAlias& a : kAliases)
    if (face == a.name) family = a.family;
  std::lock_guard lock(gResolveMutex);
  static std::unordered_map<std::string, ResolvedFace> cache;
  if (auto it = cache.find(family); it != cache.end()) return it->second;
  ResolvedFace out;
  if (FcInit()) {
    FcPattern* pat = FcPatternCreate();
    if (!family.empty())
      FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    // Unknown names fall back to a sans-serif face that has Chinese.
    FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>("WenQuanYi Zen Hei"));
    FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>("sans-serif"));
    FcPatternAddString(pat, FC_LANG, reinterpret_cast<const FcChar8*>("zh-cn"));
    FcConfigSubstitute(nullptr, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pat, &result);
    if (match) {
      FcChar8* file = nullptr;
      int index = 0;
      if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file) {
        out.path = reinterpret_cast<const char*>(file);
        if (FcPatternGetInteger(match, FC_INDEX, 0, &index) == FcResultMatch) out.index = index;
      }
      FcPatternDestroy(match);
    }
    FcPatternDestroy(pat);
  }
  if (cache.size() >= kMaxResolvedNames) cache.clear();
  cache.emplace(family, out);
  return out;
}

// One FreeType library per thread, and one face per font file per thread:
// every Font of that file is a size object on the shared face.
struct FtLibrary {
  FT_Library library = nullptr;
  ~FtLibrary() {
    if (library) FT_Done_FreeType(library);
  }
};

struct FtFace {
  std::shared_ptr<FtLibrary> library;  // outlives the face
  FT_Face face = nullptr;
  ~FtFace() {
    if (face) FT_Done_Face(face);
  }
};

// The fonts of one thread: the shared library, the faces (one per installed
// file asked for, so bounded by what is installed) and the most recently
// used fonts (kFontCacheSize at most).
struct ThreadFonts {
  std::shared_ptr<FtLibrary> library;
  std::map<std::pair<std::string, int>, std::shared_ptr<FtFace>> faces;
  using Key = std::tuple<std::string, int, int, bool, bool>;  // file, index, height, bold, italic
  std::list<std::pair<Key, std::shared_ptr<const Font>>> recent;  // most recent first

  std::shared_ptr<FtFace> FaceFor(const ResolvedFace& file, std::string* error) {
    if (!library) {
      auto lib = std::make_shared<FtLibrary>();
      if (FT_Init_FreeType(&lib->library) != 0) {
        if (error) *error = "cannot start FreeType";
        return nullptr;
      }
      library = std::move(lib);
    }
    auto key = std::make_pair(file.path, file.index);
    if (auto it = faces.find(key); it != faces.end()) return it->second;
    auto face = std::make_shared<FtFace>();
    face->library = library;
    if (FT_New_Face(library->library, file.path.c_str(), file.index, &face->face) != 0) {
      if (error) *error = "cannot load font file " + file.path;
      return nullptr;
    }
    FT_Select_Charmap(face->face, FT_ENCODING_UNICODE);
    faces.emplace(std::move(key), face);
    return face;
  }
};

ThreadFonts& Fonts() {
  thread_local ThreadFonts fonts;
  return fonts;
}

}  // namespace

struct Font::Impl {
  std::shared_ptr<FtFace> face;
  FT_Size size = nullptr;  // this font's size object on the shared face
  bool bold = false;
  struct CachedGlyph {
    std::vector<std::uint8_t> alpha;
    int width = 0, rows = 0, left = 0, top = 0, advance = 0;
  };
  // Least recently used glyphs go first once the bitmaps pass
  // kGlyphCacheBytes; the newest glyph always stays.
  std::list<std::pair<char32_t, CachedGlyph>> order;  // most recent first
  std::unordered_map<char32_t, decltype(order)::iterator> index;
  std::size_t bytes = 0;

  ~Impl() {
    if (size) FT_Done_Size(size);
  }

  static std::size_t Cost(const CachedGlyph& g) { return g.alpha.size() + 64; }

  const CachedGlyph& Get(char32_t ch) {
    if (auto it = index.find(ch); it != index.end()) {
      order.splice(order.begin(), order, it->second);
      return it->second->second;
    }
    CachedGlyph g;
    FT_Face f = face->face;
    // Control characters (other than those handled by the layout) take no
    // room, as the platform's text output draws nothing for them.
    if (ch >= 0x20 && FT_Activate_Size(size) == 0 &&
        FT_Load_Char(f, FT_ULong(ch), FT_LOAD_DEFAULT | FT_LOAD_TARGET_NORMAL) == 0) {
      if (bold) FT_GlyphSlot_Embolden(f->glyph);
      if (FT_Render_Glyph(f->glyph, FT_RENDER_MODE_NORMAL) == 0) {
        const FT_Bitmap& bm = f->glyph->bitmap;
        g.width = int(bm.width);
        g.rows = int(bm.rows);
        g.left = f->glyph->bitmap_left;
        g.top = f->glyph->bitmap_top;
        g.alpha.resize(std::size_t(g.width) * std::size_t(g.rows));
        for (int y = 0; y < g.rows; ++y)
          for (int x = 0; x < g.width; ++x) {
            std::uint8_t a = 0;
            const unsigned char* row = bm.buffer + std::ptrdiff_t(y) * bm.pitch;
            if (bm.pixel_mode == FT_PIXEL_MODE_GRAY) a = row[x];
            else if (bm.pixel_mode == FT_PIXEL_MODE_MONO) a = (row[x / 8] & (0x80 >> (x % 8))) ? 255 : 0;
            g.alpha[std::size_t(y) * std::size_t(g.width) + std::size_t(x)] = a;
          }
      }
      g.advance = int((f->glyph->advance.x + 32) >> 6);
    }
    bytes += Cost(g);
    order.emplace_front(ch, std::move(g));
    index.emplace(ch, order.begin());
    while (bytes > kGlyphCacheBytes && order.size() > 1) {
      bytes -= Cost(order.back().second);
      index.erase(order.back().first);
      order.pop_back();
    }
    return order.front().second;
  }
};

Font::Font(FontSpec spec, std::string path, std::unique_ptr<Impl> impl)
    : spec_(std::move(spec)), path_(std::move(path)), impl_(std::move(impl)) {}

Font::~Font() = default;

std::string Font::ResolveFaceFile(std::string_view face) { return Resolve(face).path; }

int Font::ClampHeight(int height) {
  if (height == 0) return 16;
  return std::clamp(height, -kMaxHeight, kMaxHeight);
}

std::shared_ptr<const Font> Font::Create(const FontSpec& spec, std::string* error) {
  const ResolvedFace resolved = Resolve(spec.face);
  if (resolved.path.empty()) {
    if (error) *error = "no font found for face '" + spec.face + "'";
    return nullptr;
  }
  // Fonts are asked for by every text at every repaint: keep the recent
  // ones, keyed by what they are made of (two names for one file share).
  ThreadFonts& fonts = Fonts();
  const int height = ClampHeight(spec.height);
  const bool bold = spec.weight >= 600;
  const ThreadFonts::Key key{resolved.path, resolved.index, height, bold, spec.italic};
  for (auto it = fonts.recent.begin(); it != fonts.recent.end(); ++it)
    if (it->first == key) {
      fonts.recent.splice(fonts.recent.begin(), fonts.recent, it);
      return it->second;
    }

  auto impl = std::make_unique<Impl>();
  impl->face = fonts.FaceFor(resolved, error);
  if (!impl->face) return nullptr;
  FT_Face face = impl->face->face;
  if (FT_New_Size(face, &impl->size) != 0 || FT_Activate_Size(impl->size) != 0) {
    if (error) *error = "font " + resolved.path + " cannot be sized";
    return nullptr;
  }
  // Vertical extent of the design: the Windows metrics when the font has
  // them (that is what the platform's cell height is made of), else hhea.
  double designAscent = face->ascender, designDescent = -double(face->descender);
  if (const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
      os2 && os2->version != 0xFFFF && (os2->usWinAscent + os2->usWinDescent) > 0) {
    designAscent = os2->usWinAscent;
    designDescent = os2->usWinDescent;
  }
  if (designAscent + designDescent <= 0) {
    designAscent = face->units_per_EM;
    designDescent = 0;
  }
  const double upem = face->units_per_EM > 0 ? face->units_per_EM : 1000;
  double emPixels;
  if (height > 0) emPixels = double(height) * upem / (designAscent + designDescent);
  else emPixels = -double(height);
  emPixels = std::max(emPixels, 1.0);
  if (FT_Set_Char_Size(face, 0, FT_F26Dot6(std::lround(emPixels * 64)), 72, 72) != 0) {
    if (error) *error = "font " + resolved.path + " cannot be scaled";
    return nullptr;
  }
  impl->bold = bold;
  FontMetrics m;
  const double scale = emPixels / upem;
  m.ascent = int(std::lround(designAscent * scale));
  if (height > 0) {
    m.height = height;
    m.descent = height - m.ascent;
  } else {
    m.descent = int(std::lround(designDescent * scale));
    m.height = m.ascent + m.descent;
  }
  m.internalLeading = std::max(0, m.height - int(std::lround(emPixels)));
  auto font = std::shared_ptr<Font>(new Font(spec, resolved.path, std::move(impl)));
  font->metrics_ = m;
  {
    const int x = font->Advance(U'x');
    m.averageCharWidth = x > 0 ? x : int(std::lround(emPixels / 2));
    font->metrics_.averageCharWidth = m.averageCharWidth;
  }
  fonts.recent.emplace_front(key, font);
  if (fonts.recent.size() > kFontCacheSize) fonts.recent.pop_back();
  return font;
}

std::shared_ptr<const Font> Font::Default() {
  FontSpec spec;
  spec.height = 16;
  return Create(spec);
}

int Font::Advance(char32_t ch) const { return impl_->Get(ch).advance; }

int Font::LineWidth(std::string_view utf8) const {
  int w = 0;
  for (std::size_t pos = 0; pos < utf8.size();) w += Advance(NextUtf8(utf8, pos));
  return w;
}

Font::Glyph Font::Render(char32_t ch) const {
  const auto& g = impl_->Get(ch);
  Glyph out;
  out.alpha = g.alpha.empty() ? nullptr : g.alpha.data();
  out.width = g.width;
  out.rows = g.rows;
  out.pitch = g.width;
  out.left = g.left;
  out.top = g.top;
  out.advance = g.advance;
  return out;
}

char32_t NextUtf8(std::string_view text, std::size_t& pos) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char b0 = byte(pos);
  int len = 0;
  char32_t cp = 0;
  if (b0 < 0x80) {
    ++pos;
    return b0;
  } else if ((b0 & 0xE0) == 0xC0) {
    len = 2;
    cp = b0 & 0x1F;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3;
    cp = b0 & 0x0F;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4;
    cp = b0 & 0x07;
  } else {
    ++pos;
    return 0xFFFD;
  }
  if (pos + std::size_t(len) > text.size()) {
    ++pos;
    return 0xFFFD;
  }
  for (int i = 1; i < len; ++i) {
    const unsigned char b = byte(pos + std::size_t(i));
    if ((b & 0xC0) != 0x80) {
      ++pos;
      return 0xFFFD;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  static constexpr char32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++pos;
    return 0xFFFD;
  }
  pos += std::size_t(len);
  return cp;
}

}  // namespace quorlux
