/*
 * Reads a skin INI file into a SkinDefinition. ReadSkinFile pulls every key through the helpers in
 * the unnamed namespace, which turn missing or malformed values into defaults and bound the
 * counts. It also turns bitmap names into paths with SkinBitmapPath. All reads go through
 * IniFile::Read with the same 260-byte value limit: colours come only from [Colours], and border
 * keys and counts only from [Personality]. ParseSkinColour and SkinBitmapPath work on strings
 * alone and need no file.
 */
#include "skin/skin_definition.h"

#include "base/ini_file.h"

#include <algorithm>
#include <cstdlib>

namespace quorlux {
namespace {

// File names and colours are longer than the 19 bytes of configuration values.
constexpr std::size_t kSkinValueBytes = 260;
// Upper bounds that ReadSkinFile applies to ButtonCount and ButtonImgCount.
constexpr int32_t kMaxButtons = 16;
constexpr int32_t kMaxCells = 64;

// As the profile functions read an integer: the key missing gives the
// default, otherwise the leading decimal number ("12px" is 12, junk is 0).
int32_t ReadInt(const IniFile& ini, std::string_view section, std::string_view key, int32_t fallback) {
  // Passed as the default so that a missing key can be told apart from a key that is present but
  // empty, which strtol would read as 0.
  constexpr std::string_view kMissing = "\x01missing";
  std::string v = ini.Read(section, key, kMissing, kSkinValueBytes);
  if (v == kMissing) return fallback;
  const char* s = v.c_str();
  char* end = nullptr;
  long n = std::strtol(s, &end, 10);
  // A value with no leading digits, including an empty one, gives 0 and not the fallback.
  if (end == s) return 0;
  // The clamp also keeps the long from being cut when it is cast to int32_t; for example, 999999
  // reads as 100000.
  return static_cast<int32_t>(std::clamp<long>(n, -100000, 100000));
}

std::optional<SkinRgb> ReadColour(const IniFile& ini, std::string_view key) {
  // A missing key reads as empty, which ParseSkinColour turns into nullopt.
  return ParseSkinColour(ini.Read("Colours", key, {}, kSkinValueBytes));
}

SkinBorderKeys ReadKeys(const IniFile& ini, std::string_view head, std::string_view tail) {
  return {ReadInt(ini, "Personality", head, 0), ReadInt(ini, "Personality", tail, 0)};
}

}  // namespace

std::string SkinBitmapPath(std::string_view skinPath, std::string_view name) {
  // Both separators count, so bmp\top.bmp and bmp/top.bmp both give top.bmp; any folder given in
  // the name is dropped.
  std::size_t cut = name.find_last_of("\\/");
  std::string_view last = cut == std::string_view::npos ? name : name.substr(cut + 1);
  // "." and ".." name the skin's folder and its parent, not a file in it.
  if (last.empty() || last == "." || last == "..") return {};
  std::string skin = NormalisePath(skinPath);
  std::size_t slash = skin.rfind('/');
  std::string folder = slash == std::string::npos ? std::string() : skin.substr(0, slash + 1);
  // A skin file in the working folder has no folder to put in front.
  if (folder.empty()) return std::string(last);
  // The joined path goes through NormalisePath again before it is returned.
  return NormalisePath(folder + "/" + std::string(last));
}

std::optional<SkinRgb> ParseSkinColour(std::string_view text) {
  int values[3];
  std::size_t pos = 0;
  for (int& v : values) {
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
    if (pos >= text.size() || text[pos] < '0' || text[pos] > '9') return std::nullopt;
    int n = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
      // Capping at 1000 while accumulating keeps a long run of digits from overflowing int.
      n = std::min(n * 10 + (text[pos] - '0'), 1000);
      ++pos;
    }
    // Each component is then cut to 255, so "300 20 5" gives {255, 20, 5}. Text after the third
    // number is not checked, so "1 2 3 junk" still parses.
    v = std::min(n, 255);
  }
  return SkinRgb{static_cast<uint8_t>(values[0]), static_cast<uint8_t>(values[1]),
                 static_cast<uint8_t>(values[2])};
}

SkinDefinition ReadSkinFile(std::string_view path) {
  IniFile ini(path);
  SkinDefinition d;
  // Every bitmap key is read with the same length limit and resolved against the skin file's
  // folder.
  auto file = [&](std::string_view section, std::string_view key) {
    return SkinBitmapPath(path, ini.Read(section, key, {}, kSkinValueBytes));
  };
  d.dialogBmp = file("Personality", "DialogBmp");
  d.top = file("Personality", "Top");
  d.left = file("Personality", "Left");
  d.right = file("Personality", "Right");
  d.bottom = file("Personality", "Bottom");
  d.topKeys = ReadKeys(ini, "TopTopHeight", "TopBotHeight");
  d.leftKeys = ReadKeys(ini, "LeftTopHeight", "LeftBotHeight");
  d.rightKeys = ReadKeys(ini, "RightTopHeight", "RightBotHeight");
  d.bottomKeys = ReadKeys(ini, "BottomTopHeight", "BottomBotHeight");
  // The default is 3 and the result stays within 1..64, so 0 or a negative value becomes 1.
  d.buttonImgCount = std::clamp(ReadInt(ini, "Personality", "ButtonImgCount", 3), 1, kMaxCells);
  // Sections Button0 to Button(count-1) are read. A ButtonCount over 16 reads only the first 16,
  // and a missing section gives a button with an empty image and zeros.
  int32_t count = std::clamp(ReadInt(ini, "Personality", "ButtonCount", 0), 0, kMaxButtons);
  for (int32_t i = 0; i < count; ++i) {
    std::string section = "Button" + std::to_string(i);
    SkinButtonDefinition b;
    b.image = file(section, "ButtonImage");
    b.action = ReadInt(ini, section, "Action", 0);
    b.xCoord = ReadInt(ini, section, "XCoord", 0);
    b.yCoord = ReadInt(ini, section, "YCoord", 0);
    d.buttons.push_back(std::move(b));
  }
  d.textShift = ReadInt(ini, "Personality", "TextShift", 0);
  d.textShiftVert = ReadInt(ini, "Personality", "TextShiftVert", 0);
  // Any non-zero leading number turns transparency on, including one followed by text, such as
  // "2x".
  d.usesTran = ReadInt(ini, "Personality", "UsesTran", 0) != 0;
  d.titleText = ReadColour(ini, "TitleText");
  d.inactiveTitleText = ReadColour(ini, "InactiveTitleText");
  // When UsesTran is off, the key is not read and transColour keeps its magenta default; when it
  // is on, a missing or broken value also falls back to magenta.
  if (d.usesTran) d.transColour = ReadColour(ini, "TransColor").value_or(kSkinMagenta);
  // Bar and menu colours always get a value, unlike the optional colours around them.
  d.barColour = ReadColour(ini, "BarColor").value_or(kSkinDefaultBarColour);
  d.menuColour = ReadColour(ini, "MenuColor").value_or(kSkinDefaultBarColour);
  d.buttonFace = ReadColour(ini, "ButtonFace");
  d.buttonText = ReadColour(ini, "ButtonText");
  d.buttonHilight = ReadColour(ini, "ButtonHilight");
  d.buttonFocus = ReadColour(ini, "ButtonFocus");
  return d;
}

}  // namespace quorlux
