#pragma once
// A skin file: the INI file (GBK) that names the bitmaps and colours of a
// skinned dialog frame, with its bitmaps in the same folder. This is the
// reader only; loading the bitmaps and painting the frame is the Qt side's
// (ui/skin_window.h), which needs nothing but what is read here.
//
// Sections and keys:
//   [Personality] DialogBmp, Top, Left, Right, Bottom (file names);
//                 TopTopHeight, TopBotHeight, LeftTopHeight, LeftBotHeight,
//                 RightTopHeight, RightBotHeight, BottomTopHeight,
//                 BottomBotHeight, ButtonCount, ButtonImgCount (3),
//                 TextShift, TextShiftVert, UsesTran (integers, default 0
//                 unless noted)
//   [Button<n>]   ButtonImage, Action (0 close, 1 maximize / restore,
//                 2 minimize), XCoord, YCoord; n counts from 0
//   [Colours]     TitleText, InactiveTitleText, TransColor, BarColor,
//                 MenuColor, ButtonFace, ButtonText, ButtonHilight,
//                 ButtonFocus: "red green blue"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorlux {

struct SkinRgb {
  uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(const SkinRgb&, const SkinRgb&) = default;
};

inline constexpr SkinRgb kSkinMagenta{255, 0, 255};
inline constexpr SkinRgb kSkinDefaultBarColour{207, 207, 207};

enum class SkinAction : int32_t { kClose = 0, kMaximize = 1, kMinimize = 2 };

struct SkinButtonDefinition {
  std::string image;  // full path, empty when the section names none
  int32_t action = 0;
  int32_t xCoord = 0;  // from the window's right edge to the button's left edge
  int32_t yCoord = 0;  // from the window's top edge
};

// Border bitmaps: the length along the border is divided into a fixed head
// [0, head), a repeating middle [head, tailKey-adjusted end) and a tail.
struct SkinBorderKeys {
  int32_t head = 0;  // "...TopHeight"
  int32_t tail = 0;  // "...BotHeight"
};

struct SkinDefinition {
  // Full paths of the bitmaps (folder of the skin file + '/' + last name
  // component); empty when the key is missing or empty.
  std::string dialogBmp, top, left, right, bottom;
  SkinBorderKeys topKeys, leftKeys, rightKeys, bottomKeys;
  int32_t buttonImgCount = 3;
  int32_t textShift = 0;
  int32_t textShiftVert = 0;
  bool usesTran = false;
  std::vector<SkinButtonDefinition> buttons;  // "ButtonCount" sections, in order

  // Colours; nullopt means "the system's colour" (caption text, button face...).
  std::optional<SkinRgb> titleText, inactiveTitleText;
  SkinRgb transColour = kSkinMagenta;  // read only when usesTran
  SkinRgb barColour = kSkinDefaultBarColour, menuColour = kSkinDefaultBarColour;
  std::optional<SkinRgb> buttonFace, buttonText, buttonHilight, buttonFocus;
};

// Reads `path` (GBK INI). Missing keys take their defaults; a missing file
// gives a definition without any bitmap, which no frame accepts. Counts are
// bounded (at most 16 buttons, 1..64 cells) so that a hostile file cannot
// make the frame allocate without limit.
SkinDefinition ReadSkinFile(std::string_view path);

// The path of a bitmap named in the skin file at `skinPath`: the skin file's
// folder with its trailing separator, then '/', then the name's last
// component (after the last '\' or '/'). Empty for an empty name and for a
// last component of "." or "..", which would leave the skin's folder.
std::string SkinBitmapPath(std::string_view skinPath, std::string_view name);

// "r g b" (blanks or tabs between) -> colour; nullopt for empty or broken text.
std::optional<SkinRgb> ParseSkinColour(std::string_view text);

}  // namespace quorlux
