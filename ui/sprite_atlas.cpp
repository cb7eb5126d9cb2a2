/*
 * Finds resource files and serves pieces of the shared sprite atlas. SpriteAtlas loads the atlas
 * once, on first call, and keeps it for the life of the program. SpritePiece copies a rectangle
 * from it, optionally keying out kSpriteKey. KeyedPixmap loads any image file and makes the given
 * colour transparent.
 */
#include "ui/sprite_atlas.h"

#include "base/paths.h"

#include <QFile>

namespace quorlux {

QString ResourceFile(const QString& relative) {
  return QString::fromStdString(ResourcePath(relative.toStdString()));
}

const QImage& SpriteAtlas() {
  // A function-local static is initialised once, on first use. A missing file stays a null image,
  // which SpritePiece and its callers check.
  static const QImage atlas = [] {
    QImage img(ResourceFile("bitmaps/201_sprite.png"));
    return img.isNull() ? img : img.convertToFormat(QImage::Format_ARGB32);
  }();
  return atlas;
}

static QImage KeyOut(QImage img, QRgb key) {
  img = img.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < img.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
    for (int x = 0; x < img.width(); ++x)
      if ((row[x] | 0xFF000000u) == (key | 0xFF000000u)) row[x] = 0;
  }
  return img;
}

QPixmap SpritePiece(const QRect& source, bool transparent) {
  const QImage& atlas = SpriteAtlas();
  if (atlas.isNull()) return {};
  // QImage::copy fills any part of the rectangle that lies outside the atlas rather than failing.
  QImage part = atlas.copy(source);
  return QPixmap::fromImage(transparent ? KeyOut(part, kSpriteKey) : part);
}

QPixmap KeyedPixmap(const QString& path, QRgb key) {
  QImage img(path);
  if (img.isNull()) return {};
  return QPixmap::fromImage(key ? KeyOut(img, key) : img);
}

}  // namespace quorlux
