// The loose pictures besides the atlas: splash, slider, tree state images,
// roster icons, cursors and the application icon.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <vector>

namespace quorlux::art {

inline constexpr int kSplashWidth = 500, kSplashHeight = 280;
inline constexpr int kChannelWidth = 100, kChannelHeight = 20;
inline constexpr int kThumbWidth = 12, kThumbHeight = 20;
inline constexpr int kStateImageSize = 11, kStateImageCount = 5;
inline constexpr int kRosterIconSize = 18;

QImage DrawSplash();          // bitmap 103, shown centred on the white canvas
QImage DrawSliderChannel();   // bitmap 202, volume slider channel (opaque)
QImage DrawSliderThumb();     // bitmap 203, thumb on RGB(252,254,252)
QImage DrawStateImages();     // bitmap 138, five 11 x 11 cells on pure red

struct RosterIcon {
  QString file;   // below finchetico/
  QString use;
  QImage image;   // 18 x 18 on RGB(199,228,255)
};
std::vector<RosterIcon> DrawRosterIcons();

struct CursorImage {
  QString file;   // below res/
  QString role;
  int hotX, hotY;
  QImage image;   // ARGB
};
std::vector<CursorImage> DrawCursors();

// A Windows cursor file (.cur) holding one 32-bit image with its hot spot.
QByteArray EncodeCur(const QImage& argb, int hotX, int hotY);

// The application icon at a square pixel size.
QImage DrawAppIcon(int size);

}  // namespace quorlux::art
