#include "drawing/text_font.h"

namespace quorlux {

struct Font::Impl {};

Font::Font(FontSpec spec, std::string path, std::unique_ptr<Impl> impl)
    : spec_(std::move(spec)), path_(std::move(path)), impl_(std::move(impl)) {}
Font::~Font() = default;

std::shared_ptr<const Font> Font::Create(const FontSpec&, std::string* error) {
  if (error) *error = "not implemented yet";
  return nullptr;
}
std::shared_ptr<const Font> Font::Default() { return nullptr; }
int Font::Advance(char32_t) const { return 0; }
int Font::LineWidth(std::string_view) const { return 0; }
Font::Glyph Font::Render(char32_t) const { return {}; }
std::string Font::ResolveFaceFile(std::string_view) { return {}; }

char32_t NextUtf8(std::string_view text, std::size_t& pos) {
  return static_cast<unsigned char>(text[pos++]);
}

}  // namespace quorlux
