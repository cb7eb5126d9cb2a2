/*
 * Builds the interface font from an ordered list of CJK sans-serif families, a sans-serif style
 * hint and the given point size.
 */
#include "ui/interface_font.h"

#include <QStringList>

namespace quorlux {

QFont InterfaceFont(int pointSize) {
  QFont f;
  f.setFamilies({"WenQuanYi Micro Hei", "Noto Sans CJK SC", "Source Han Sans SC", "WenQuanYi Zen Hei",
                 "AR PL UMing CN"});
  f.setStyleHint(QFont::SansSerif);
  f.setPointSize(pointSize);
  return f;
}

}  // namespace quorlux
