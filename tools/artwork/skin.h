// The "GoldenAutumn" skin of the About box: a skin INI file with its border
// bitmaps, close button, background tile and the OK button image, all in
// UserSkin/GoldenAutumn/AboutDlg/.
#pragma once

#include <QImage>
#include <QString>
#include <vector>

namespace quorlux::art {

struct SkinFile {
  QString name;       // file name inside the skin folder
  QImage image;       // null for the INI file
  QString text;       // the INI file's content
};

std::vector<SkinFile> BuildAboutSkin();

// An About box of the given size framed with the skin, holes shown grey;
// for review only.
QImage BuildAboutMockup(int width, int height);

}  // namespace quorlux::art
