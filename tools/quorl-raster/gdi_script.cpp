#include "tools/quorl-raster/gdi_script.h"

#include <charconv>
#include <memory>
#include <optional>
#include <string>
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

// One non-blank, non-comment line of a script.
struct ScriptLine {
  std::string_view text;
  std::vector<std::string_view> words;  // words[0] is the command word
  std::vector<int> n;                   // the integers the last Ints parsed

  // Parses `count` integers from word `from` on into `n`; false when a word
  // is missing or is not a decimal integer.
  bool Ints(std::size_t from, std::size_t count) {
    n.clear();
    if (words.size() < from + count) return false;
    for (std::size_t i = 0; i < count; ++i) {
      int v = 0;
      if (!ParseInt(words[from + i], v)) return false;
      n.push_back(v);
    }
    return true;
  }
  // The line from word `index` to its end, blanks inside included: the
  // commands whose last argument is free text.
  std::string_view From(std::size_t index) const {
    return text.substr(static_cast<std::size_t>(words[index].data() - text.data()));
  }
};

// What the lines of one run act on.
struct ScriptRun {
  GdiScriptResult& result;
  std::shared_ptr<const Font> font;  // the font selected last, alive for the rest of the run
  RasterSurface& surface() { return result.surface; }
};

// A command's handler: runs one line of that command and returns why the
// line is malformed, or an empty string when it ran.
using CommandHandler = std::string (*)(ScriptLine& line, ScriptRun& run);

std::string SizeCommand(ScriptLine& l, ScriptRun& r) {
  if (!l.Ints(1, 2) || l.words.size() != 3) return "size W H";
  r.surface() = RasterSurface(l.n[0], l.n[1]);
  if (r.surface().IsEmpty()) return "surface size out of range";
  return {};
}

std::string OutCommand(ScriptLine& l, ScriptRun& r) {
  r.result.outName = l.words.size() > 1 ? std::string(l.words[1]) : std::string();
  return {};
}

std::string PenCommand(ScriptLine& l, ScriptRun& r) {
  Colour c = 0;
  if (!l.Ints(1, 1) || l.words.size() != 3 || !ParseColour(l.words[2], c)) return "pen WIDTH COLOUR";
  r.surface().SelectPen(l.n[0], c);
  return {};
}

std::string BrushCommand(ScriptLine& l, ScriptRun& r) {
  Colour c = 0;
  if (l.words.size() != 2) return "brush COLOUR|hollow";
  if (l.words[1] == "hollow") r.surface().SelectHollowBrush();
  else if (ParseColour(l.words[1], c)) r.surface().SelectSolidBrush(c);
  else return "brush COLOUR|hollow";
  return {};
}

std::string RopCommand(ScriptLine& l, ScriptRun& r) {
  if (l.words.size() == 2 && l.words[1] == "copy") r.surface().SetPenMode(PenMode::kCopy);
  else if (l.words.size() == 2 && l.words[1] == "notxor") r.surface().SetPenMode(PenMode::kNotXor);
  else return "rop copy|notxor";
  return {};
}

std::string PixelCommand(ScriptLine& l, ScriptRun& r) {
  Colour c = 0;
  if (!l.Ints(1, 2) || l.words.size() != 4 || !ParseColour(l.words[3], c)) return "pixel X Y COLOUR";
  r.surface().SetPixel(l.n[0], l.n[1], c);
  return {};
}

// `move X Y` and `line X Y`: true when the line's point parses.
bool PointArgs(ScriptLine& l) { return l.Ints(1, 2) && l.words.size() == 3; }

std::string MoveCommand(ScriptLine& l, ScriptRun& r) {
  if (!PointArgs(l)) return "move X Y";
  r.surface().MoveTo(l.n[0], l.n[1]);
  return {};
}

std::string LineCommand(ScriptLine& l, ScriptRun& r) {
  if (!PointArgs(l)) return "line X Y";
  r.surface().LineTo(l.n[0], l.n[1]);
  return {};
}

// `rect`, `ellipse` and `rgnellipse`: the box L T R B, or nothing when the
// line does not hold exactly that.
std::optional<Rect> BoxArgs(ScriptLine& l) {
  if (!l.Ints(1, 4) || l.words.size() != 5) return std::nullopt;
  return Rect{l.n[0], l.n[1], l.n[2], l.n[3]};
}

std::string RectCommand(ScriptLine& l, ScriptRun& r) {
  std::optional<Rect> box = BoxArgs(l);
  if (!box) return "rect L T R B";
  r.surface().Rectangle(box->left, box->top, box->right, box->bottom);
  return {};
}

std::string EllipseCommand(ScriptLine& l, ScriptRun& r) {
  std::optional<Rect> box = BoxArgs(l);
  if (!box) return "ellipse L T R B";
  r.surface().Ellipse(box->left, box->top, box->right, box->bottom);
  return {};
}

std::string RegionEllipseCommand(ScriptLine& l, ScriptRun& r) {
  std::optional<Rect> box = BoxArgs(l);
  if (!box) return "rgnellipse L T R B";
  r.surface().FillRegion(EllipticRegion(*box), kBlack);
  return {};
}

// `poly` and `polyline`: the N points, or nothing when the count is not
// followed by exactly N pairs of integers.
std::optional<std::vector<Point>> PointListArgs(ScriptLine& l) {
  int count = 0;
  if (l.words.size() < 2 || !ParseInt(l.words[1], count) || count < 1 ||
      l.words.size() != 2 + std::size_t(count) * 2 || !l.Ints(2, std::size_t(count) * 2))
    return std::nullopt;
  std::vector<Point> pts;
  for (int i = 0; i < count; ++i) pts.push_back(Point{l.n[2 * i], l.n[2 * i + 1]});
  return pts;
}

std::string PolyCommand(ScriptLine& l, ScriptRun& r) {
  std::optional<std::vector<Point>> pts = PointListArgs(l);
  if (!pts) return "poly N x1 y1 ... xN yN";
  r.surface().Polygon(*pts);
  return {};
}

std::string PolylineCommand(ScriptLine& l, ScriptRun& r) {
  std::optional<std::vector<Point>> pts = PointListArgs(l);
  if (!pts) return "polyline N x1 y1 ... xN yN";
  r.surface().Polyline(*pts);
  return {};
}

std::string FillRectCommand(ScriptLine& l, ScriptRun& r) {
  Colour c = 0;
  if (!l.Ints(1, 4) || l.words.size() != 6 || !ParseColour(l.words[5], c)) return "fillrect L T R B COLOUR";
  r.surface().FillRect(Rect{l.n[0], l.n[1], l.n[2], l.n[3]}, c);
  return {};
}

std::string FloodCommand(ScriptLine& l, ScriptRun& r) {
  Colour c = 0;
  if (!l.Ints(1, 2) || l.words.size() != 4 || !ParseColour(l.words[3], c)) return "flood X Y COLOUR";
  RasterSurface& s = r.surface();
  s.SaveState();
  s.SelectSolidBrush(c);
  s.FloodFill(l.n[0], l.n[1], s.GetPixel(l.n[0], l.n[1]));
  s.RestoreState();
  return {};
}

std::string SmoothCommand(ScriptLine& l, ScriptRun& r) {
  Colour c = 0;
  if (!l.Ints(1, 5) || l.words.size() != 7 || !ParseColour(l.words[6], c)) return "smooth X0 Y0 X1 Y1 WIDTH COLOUR";
  SmoothLine(l.n[0], l.n[1], l.n[2], l.n[3], l.n[4], c, r.surface());
  return {};
}

std::string FontCommand(ScriptLine& l, ScriptRun& r) {
  if (!l.Ints(1, 1) || l.words.size() < 3) return "font HEIGHT FACE";
  FontSpec spec;
  spec.height = l.n[0];
  spec.face = std::string(l.From(2));
  while (!spec.face.empty() && (spec.face.back() == '\r' || spec.face.back() == ' ')) spec.face.pop_back();
  std::string err;
  r.font = Font::Create(spec, &err);
  if (!r.font) return "font: " + err;
  r.surface().SelectFont(r.font);
  return {};
}

std::string TextColourCommand(ScriptLine& l, ScriptRun& r) {
  Colour c = 0;
  if (l.words.size() != 2 || !ParseColour(l.words[1], c)) return "textcolour COLOUR";
  r.surface().SetTextColour(c);
  return {};
}

// The text of a `text` line: "\n" written out stands for a line break.
std::string Unescape(std::string_view text) {
  std::string unescaped;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
      unescaped += '\n';
      ++i;
    } else {
      unescaped += text[i];
    }
  }
  return unescaped;
}

std::string TextCommand(ScriptLine& l, ScriptRun& r) {
  if (!l.Ints(1, 4) || l.words.size() < 6) return "text L T R B TEXT";
  std::string_view text = l.From(5);
  while (!text.empty() && text.back() == '\r') text.remove_suffix(1);
  r.surface().DrawText(Rect{l.n[0], l.n[1], l.n[2], l.n[3]}, Unescape(text));
  return {};
}

struct ScriptCommand {
  std::string_view word;
  bool needsSurface;  // false only for the commands that may come before `size`
  CommandHandler handler;
};

constexpr ScriptCommand kCommands[] = {
    {"size", false, SizeCommand},
    {"out", false, OutCommand},
    {"pen", true, PenCommand},
    {"brush", true, BrushCommand},
    {"rop", true, RopCommand},
    {"pixel", true, PixelCommand},
    {"move", true, MoveCommand},
    {"line", true, LineCommand},
    {"rect", true, RectCommand},
    {"ellipse", true, EllipseCommand},
    {"rgnellipse", true, RegionEllipseCommand},
    {"poly", true, PolyCommand},
    {"polyline", true, PolylineCommand},
    {"fillrect", true, FillRectCommand},
    {"flood", true, FloodCommand},
    {"smooth", true, SmoothCommand},
    {"font", true, FontCommand},
    {"textcolour", true, TextColourCommand},
    {"text", true, TextCommand},
};

// Runs one line; returns why it is malformed, or an empty string when it
// ran. A line other than `size` or `out` needs a surface first, even one
// whose word is unknown.
std::string RunLine(ScriptLine& line, ScriptRun& run) {
  const std::string_view word = line.words[0];
  const ScriptCommand* command = nullptr;
  for (const ScriptCommand& c : kCommands)
    if (c.word == word) command = &c;
  if ((!command || command->needsSurface) && run.surface().IsEmpty()) return "no surface yet (size W H first)";
  if (!command) return "unknown operation '" + std::string(word) + "'";
  return command->handler(line, run);
}

}  // namespace

GdiScriptResult RunGdiScript(std::string_view script) {
  GdiScriptResult result;
  ScriptRun run{result, nullptr};
  int lineNo = 0;
  std::size_t pos = 0;
  while (pos <= script.size()) {
    std::size_t eol = script.find('\n', pos);
    if (eol == std::string_view::npos) eol = script.size();
    ScriptLine line{script.substr(pos, eol - pos), {}, {}};
    pos = eol + 1;
    ++lineNo;
    line.words = SplitWords(line.text);
    if (line.words.empty() || line.words[0].front() == '#') continue;
    if (std::string why = RunLine(line, run); !why.empty()) {
      result.error = "line " + std::to_string(lineNo) + ": " + why;
      return result;
    }
  }
  if (result.surface.IsEmpty() && result.error.empty()) result.error = "script made no surface";
  return result;
}

}  // namespace quorlux
