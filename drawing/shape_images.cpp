#include "drawing/shape_images.h"

#include "drawing/raster_surface.h"
#include "drawing/shape_coords.h"

namespace quorlux {

namespace {
constexpr Colour kStampKey = Rgb(0, 0, 255);      // pure blue
constexpr Colour kPictureKey = Rgb(255, 0, 255);  // pure magenta
}  // namespace

StampShape::StampShape(int32_t serialValue, int32_t xv, int32_t yv, std::shared_ptr<const RasterSurface> imageValue)
    : Shape(serialValue), x(xv), y(yv), image(std::move(imageValue)) {}
StampShape::~StampShape() = default;

void StampShape::DoDraw(RasterSurface& surface, DocumentArea&) {
  if (!image || image->IsEmpty()) return;
  imageWidth = image->Width();
  imageHeight = image->Height();
  const Rect whole{0, 0, imageWidth, imageHeight};
  surface.TransparentBlit(Rect{x, y, ClampCoord(int64_t(x) + imageWidth), ClampCoord(int64_t(y) + imageHeight)}, *image, whole, kStampKey);
}

namespace {
// A shared image counts in full for every shape that draws it: drawing
// costs that much each time, and the history bound is a bound on both.
std::size_t ImageBytes(const std::shared_ptr<const RasterSurface>& image) {
  return image ? std::size_t(image->Width()) * std::size_t(image->Height()) * sizeof(Pixel) : 0;
}
}  // namespace

std::size_t StampShape::MemoryBytes() const { return kShapeBaseBytes + ImageBytes(image); }
std::size_t PictureShape::MemoryBytes() const { return kShapeBaseBytes + ImageBytes(image); }

PicturePlacement PlacePicture(int32_t w, int32_t h, bool stretch, int32_t storedX, int32_t storedY,
                              DocumentArea document) {
  PicturePlacement out;
  out.document = document;
  out.width = w;
  out.height = h;
  const int32_t dw = document.width, dh = document.height;
  if (w <= dw && h <= dh) {
    if (w < dw && h < dh) {
      out.x = storedX;
      out.y = storedY;
    } else {
      out.x = (dw - w) / 2;
      out.y = (dh - h) / 2;
    }
  } else if (!stretch || dw <= 0 || dh <= 0) {
    // An empty document cannot be stretched into; growing it is the only
    // sound choice.
    // The document grows only as far as its cap; the rest of a picture
    // larger than that is cut off.
    out.document = GrownArea(document, w, h);
    out.x = w > dw ? 0 : (dw - w) / 2;
    out.y = h > dh ? 0 : (dh - h) / 2;
  } else {
    // Integer quotients decide which side is scaled to the document's; the
    // factor itself is single precision.
    if (w / dw > h / dh) {
      const float f = static_cast<float>(w) / static_cast<float>(dw);
      out.width = dw;
      out.height = TruncCoord(static_cast<float>(h) / f);
    } else {
      const float f = static_cast<float>(h) / static_cast<float>(dh);
      out.height = dh;
      out.width = TruncCoord(static_cast<float>(w) / f);
    }
    out.x = dw / 2 - out.width / 2;
    out.y = dh / 2 - out.height / 2;
  }
  return out;
}

PictureShape::PictureShape(int32_t serialValue, std::shared_ptr<const RasterSurface> imageValue, bool stretchValue,
                   int32_t xv, int32_t yv)
    : Shape(serialValue, kKindPicture), image(std::move(imageValue)), stretch(stretchValue),
      x(xv), y(yv) {}
PictureShape::~PictureShape() = default;

void PictureShape::DoDraw(RasterSurface& surface, DocumentArea& document) {
  if (!image || image->IsEmpty()) return;
  imageWidth = image->Width();
  imageHeight = image->Height();
  const PicturePlacement at = PlacePicture(imageWidth, imageHeight, stretch, x, y, document);
  document = at.document;
  const Rect dst{at.x, at.y, ClampCoord(int64_t(at.x) + at.width),
                 ClampCoord(int64_t(at.y) + at.height)};
  surface.TransparentBlit(dst, *image, Rect{0, 0, imageWidth, imageHeight}, kPictureKey);
}

void ClearMarker::DoDraw(RasterSurface& surface, DocumentArea& document) {
  surface.FillRect(Rect{0, 0, document.width, document.height}, kWhite);
}

}  // namespace quorlux
