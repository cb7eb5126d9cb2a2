#pragma once
// Bitmap helpers of the skinned windows: a region built from a bitmap's
// non-transparent pixels (for shaped frames), drawing a part of a bitmap
// with one colour left out, and PictureFile, a picture file with its size.

#include <QImage>
#include <QPainter>
#include <QRegion>
#include <QString>

namespace quorlux {

// Every maximal run of pixels per row that differs from `key` becomes a
// one-pixel-high rectangle of the region. A bitmap without key pixels gives
// its whole rectangle; an all-key bitmap an empty region.
QRegion RegionFromBitmap(const QImage& bitmap, QRgb key);

// Draws `source` of `bitmap` at `at`, leaving out pixels equal to `key`
// (no keying when `key` is 0).
void DrawTransparent(QPainter& p, QPoint at, const QImage& bitmap, const QRect& source, QRgb key);

class PictureFile {
 public:
  // Loads BMP, JPEG, GIF or PNG. On failure Error() says why ("CPicture Error").
  bool Load(const QString& path);
  const QImage& Image() const { return image_; }
  QSize Size() const { return image_.size(); }
  const QString& Error() const { return error_; }

 private:
  QImage image_;
  QString error_;
};

}  // namespace quorlux
