/*
 * Shapes windows and draws keyed bitmaps by comparing each pixel's RGB with a key colour while
 * ignoring alpha. It also reads picture files into a QImage through Qt's image readers, which
 * recognise the format from the file's contents.
 */
#include "ui/bitmap_tools.h"

#include <QFile>

namespace quorlux {

QRegion RegionFromBitmap(const QImage& bitmap, QRgb key) {
  QImage img = bitmap.convertToFormat(QImage::Format_RGB32);
  // Alpha is forced to opaque on both sides so only RGB decides, for example key 0x00FF00FF
  // matches pixel 0xFFFF00FF.
  const QRgb k = key | 0xFF000000u;
  QRegion region;
  for (int y = 0; y < img.height(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(img.constScanLine(y));
    int x = 0;
    while (x < img.width()) {
      while (x < img.width() && (row[x] | 0xFF000000u) == k) ++x;
      int start = x;
      while (x < img.width() && (row[x] | 0xFF000000u) != k) ++x;
      if (x > start) region += QRect(start, y, x - start, 1);
    }
  }
  return region;
}

void DrawTransparent(QPainter& p, QPoint at, const QImage& bitmap, const QRect& source, QRgb key) {
  QImage part = bitmap.copy(source).convertToFormat(QImage::Format_ARGB32);
  // A zero key turns keying off, so black pixels are then drawn as they are.
  if (key) {
    for (int y = 0; y < part.height(); ++y) {
      auto* row = reinterpret_cast<QRgb*>(part.scanLine(y));
      for (int x = 0; x < part.width(); ++x)
        if ((row[x] | 0xFF000000u) == (key | 0xFF000000u)) row[x] = 0;
    }
  }
  p.drawImage(at, part);
}

bool PictureFile::Load(const QString& path) {
  error_.clear();
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    error_ = file.errorString();
    return false;
  }
  QByteArray bytes = file.readAll();
  // On a read failure error_ keeps the file's own reason; on a decode failure it gets the fixed
  // text.
  if (!image_.loadFromData(bytes)) {
    error_ = "IPicture interface is not supported\t";
    return false;
  }
  return true;
}

}  // namespace quorlux
