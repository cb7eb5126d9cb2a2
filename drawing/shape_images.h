#pragma once
// Shapes that carry an image or act on the whole document: the stamp, the
// picture and the clear marker.

#include <cstdint>
#include <memory>

#include "drawing/shape.h"

namespace quorlux {

// A stamp image copied at its own size with pure blue as the key colour
// (blue pixels are not copied). A stamp received without an image draws
// nothing.
class StampShape : public Shape {
 public:
  // Constructor order: serial, x, y, image. The image is never changed once
  // drawn with, so shapes may share one (a slot received whole keeps each
  // distinct image once).
  StampShape(int32_t serialValue, int32_t xv, int32_t yv, std::shared_ptr<const RasterSurface> imageValue);
  ~StampShape() override;

  int32_t x, y;  // top-left corner
  std::shared_ptr<const RasterSurface> image;
  int32_t imageWidth = 0, imageHeight = 0;  // read back from the image at each draw
  std::size_t MemoryBytes() const override;

 private:
  void DoDraw(RasterSurface& surface, DocumentArea& document) override;
};

// Where and how big a picture lands in a document (see PictureShape).
struct PicturePlacement {
  int32_t x = 0, y = 0;           // top-left corner of the copy
  int32_t width = 0, height = 0;  // size of the copy (scaled when stretched)
  DocumentArea document;          // the document rectangle afterwards
};
// The placement rule on its own: a picture that fits and is strictly smaller
// goes to its stored position; one that fits but fills a side is centred; a
// larger one either grows the document (stretch false, placed at 0 on the
// grown side and centred on the other) or is scaled down to the document and
// centred (stretch true).
PicturePlacement PlacePicture(int32_t imageWidth, int32_t imageHeight, bool stretch,
                              int32_t storedX, int32_t storedY, DocumentArea document);

// A whole picture, copied with pure magenta as the key colour.
class PictureShape : public Shape {
 public:
  // Constructor order: serial, image, stretch, x, y. The store's AddPicture
  // sets pictureId. The image may be shared like a stamp's.
  PictureShape(int32_t serialValue, std::shared_ptr<const RasterSurface> imageValue, bool stretchValue,
           int32_t xv, int32_t yv);
  ~PictureShape() override;

  std::shared_ptr<const RasterSurface> image;
  int32_t imageWidth = 0, imageHeight = 0;  // read back from the image at each draw
  bool stretch;         // scale a too-large picture down instead of growing the document
  int32_t pictureId = 0;  // chosen by the sender; finds the picture when it is moved
  int32_t x, y;         // top-left corner used when the picture is smaller than the document
  std::size_t MemoryBytes() const override;

 private:
  void DoDraw(RasterSurface& surface, DocumentArea& document) override;
};

// Paints the whole document white, hiding everything earlier in serial order.
class ClearMarker : public Shape {
 public:
  explicit ClearMarker(int32_t serialValue) : Shape(serialValue) {}

 private:
  void DoDraw(RasterSurface& surface, DocumentArea& document) override;
};

}  // namespace quorlux
