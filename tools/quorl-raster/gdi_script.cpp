#include "tools/quorl-raster/gdi_script.h"

#include <charconv>
#include <sstream>
#include <vector>

#include "drawing/smooth_line.h"
#include "drawing/text_font.h"

namespace quorlux {

namespace {

std::vector<std::string_view> SplitWords(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
    const std::size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  return words;
}

bool ParseInt(std::string_view w, int& out) {
  const char* end = w.data() + w.size();
  auto [p, ec] = std::from_chars(w.data(), end, out, 10);
  return ec == std::errc{} && p == end;
}

bool ParseColour(std::string_view w, Colour& out) {
  if (w.size() > 2 && w[0] == '0' && (w[1] == 'x' || w[1] == 'X')) w.remove_prefix(2);
  const char* end = w.data() + w.size();
  std::uint32_t v = 0;
  auto [p, ec] = std::from_chars(w.data(), end, v, 16);
  if (ec != std::errc{} || p != end || v > 0xFFFFFF) return false;
  out = v;
  return true;
}

}  // namespace

GdiScriptResult RunGdiScript(std::string_view script) {
  GdiScriptResult result;
  RasterSurface& s = result.surface;
  int lineNo = 0;
  std::size_t pos = 0;
  std::shared_ptr<const Font> font;
  while (pos <= script.size()) {
    std::size_t eol = script.find('\n', pos);
    if (eol == std::string_view::npos) eol = script.size();
    const std::string_view line = script.substr(pos, eol - pos);
    pos = eol + 1;
    ++lineNo;
    const auto words = SplitWords(line);
    if (words.empty() || words[0].front() == '#') continue;
    const std::string_view op = words[0];
    auto fail = [&](const std::string& why) {
      result.error = "line " + std::to_string(lineNo) + ": " + why;
      return result;
    };
    std::vector<int> n;
    auto ints = [&](std::size_t from, std::size_t count) {
      n.clear();
      if (words.size() < from + count) return false;
      for (std::size_t i = 0; i < count; ++i) {
        int v = 0;
        if (!ParseInt(words[from + i], v)) return false;
        n.push_back(v);
      }
      return true;
    };
    Colour c = 0;
    if (op == "size") {
      if (!ints(1, 2) || words.size() != 3) return fail("size W H");
      s = RasterSurface(n[0], n[1]);
      if (s.IsEmpty()) return fail("surface size out of range");
      continue;
    }
    if (op == "out") {
      result.outName = words.size() > 1 ? std::string(words[1]) : std::string();
      continue;
    }
    if (s.IsEmpty()) return fail("no surface yet (size W H first)");
    if (op == "pen") {
      if (!ints(1, 1) || words.size() != 3 || !ParseColour(words[2], c)) return fail("pen WIDTH COLOUR");
      s.SelectPen(n[0], c);
    } else if (op == "brush") {
      if (words.size() != 2) return fail("brush COLOUR|hollow");
      if (words[1] == "hollow") s.SelectHollowBrush();
      else if (ParseColour(words[1], c)) s.SelectSolidBrush(c);
      else return fail("brush COLOUR|hollow");
    } else if (op == "rop") {
      if (words.size() == 2 && words[1] == "copy") s.SetPenMode(PenMode::kCopy);
      else if (words.size() == 2 && words[1] == "notxor") s.SetPenMode(PenMode::kNotXor);
      else return fail("rop copy|notxor");
    } else if (op == "pixel") {
      if (!ints(1, 2) || words.size() != 4 || !ParseColour(words[3], c)) return fail("pixel X Y COLOUR");
      s.SetPixel(n[0], n[1], c);
    } else if (op == "move" || op == "line") {
      if (!ints(1, 2) || words.size() != 3) return fail(std::string(op) + " X Y");
      if (op == "move") s.MoveTo(n[0], n[1]);
      else s.LineTo(n[0], n[1]);
    } else if (op == "rect" || op == "ellipse" || op == "rgnellipse") {
      if (!ints(1, 4) || words.size() != 5) return fail(std::string(op) + " L T R B");
      if (op == "rect") s.Rectangle(n[0], n[1], n[2], n[3]);
      else if (op == "ellipse") s.Ellipse(n[0], n[1], n[2], n[3]);
      else s.FillRegion(EllipticRegion(Rect{n[0], n[1], n[2], n[3]}), kBlack);
    } else if (op == "poly" || op == "polyline") {
      int count = 0;
      if (words.size() < 2 || !ParseInt(words[1], count) || count < 1 ||
          words.size() != 2 + std::size_t(count) * 2 || !ints(2, std::size_t(count) * 2))
        return fail(std::string(op) + " N x1 y1 ... xN yN");
      std::vector<Point> pts;
      for (int i = 0; i < count; ++i) pts.push_back(Point{n[2 * i], n[2 * i + 1]});
      if (op == "poly") s.Polygon(pts);
      else s.Polyline(pts);
    } else if (op == "fillrect") {
      if (!ints(1, 4) || words.size() != 6 || !ParseColour(words[5], c)) return fail("fillrect L T R B COLOUR");
      s.FillRect(Rect{n[0], n[1], n[2], n[3]}, c);
    } else if (op == "flood") {
      if (!ints(1, 2) || words.size() != 4 || !ParseColour(words[3], c)) return fail("flood X Y COLOUR");
      s.SaveState();
      s.SelectSolidBrush(c);
      s.FloodFill(n[0], n[1], s.GetPixel(n[0], n[1]));
      s.RestoreState();
    } else if (op == "smooth") {
      if (!ints(1, 5) || words.size() != 7 || !ParseColour(words[6], c)) return fail("smooth X0 Y0 X1 Y1 WIDTH COLOUR");
      SmoothLine(n[0], n[1], n[2], n[3], n[4], c, s);
    } else if (op == "font") {
      if (!ints(1, 1) || words.size() < 3) return fail("font HEIGHT FACE");
      FontSpec spec;
      spec.height = n[0];
      spec.face = std::string(line.substr(std::size_t(words[2].data() - line.data())));
      while (!spec.face.empty() && (spec.face.back() == '\r' || spec.face.back() == ' ')) spec.face.pop_back();
      std::string err;
      font = Font::Create(spec, &err);
      if (!font) return fail("font: " + err);
      s.SelectFont(font);
    } else if (op == "textcolour") {
      if (words.size() != 2 || !ParseColour(words[1], c)) return fail("textcolour COLOUR");
      s.SetTextColour(c);
    } else if (op == "text") {
      if (!ints(1, 4) || words.size() < 6) return fail("text L T R B TEXT");
      std::string text(line.substr(std::size_t(words[5].data() - line.data())));
      while (!text.empty() && text.back() == '\r') text.pop_back();
      std::string unescaped;
      for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
          unescaped += '\n';
          ++i;
        } else {
          unescaped += text[i];
        }
      }
      s.DrawText(Rect{n[0], n[1], n[2], n[3]}, unescaped);
    } else {
      return fail("unknown operation '" + std::string(op) + "'");
    }
  }
  if (s.IsEmpty() && result.error.empty()) result.error = "script made no surface";
  return result;
}

}  // namespace quorlux
