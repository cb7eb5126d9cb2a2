// The six 48 x 48 stamp pictures, numbered as the stamp panel numbers them.
// Files are 24-bit BMP with pure blue (0,0,255) around the animal: the
// canvas leaves that colour out when it places a stamp.
#pragma once

#include <QImage>
#include <QString>
#include <vector>

namespace quorlux::art {

inline constexpr int kStampSize = 48;

struct StampInfo {
  int number;       // file stamp/<number>.bmp
  QString name;     // name shown in the stamp panel
  QString english;  // for the documentation
};

const std::vector<StampInfo>& Stamps();

// The animal on a transparent background (used for previews).
QImage DrawStampArgb(int number);

// The stamp as stored: blue key colour around the animal, edges blended
// toward white (the board's colour).
QImage DrawStamp(int number);

}  // namespace quorlux::art
