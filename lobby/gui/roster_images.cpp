/*
 * Loads the tree's node and state pictures into function-local statics on the first call that
 * needs them, then composes row pictures from one of each. An out-of-range index or a file that
 * did not load gives a null pixmap, which RowPicture skips, leaving its place transparent.
 */
#include "lobby/gui/roster_images.h"

#include "ui/sprite_atlas.h"

#include <QPainter>
#include <array>

namespace quorlux {

namespace {

constexpr QRgb kIconMask = qRgb(199, 228, 255);
constexpr QRgb kStateMask = qRgb(255, 0, 0);

const std::array<QPixmap, 4>& NodeImages() {
  static const std::array<QPixmap, 4> images = [] {
    std::array<QPixmap, 4> out;
    const char* files[] = {"finchetico/head.bmp", "finchetico/head2.bmp", "finchetico/lobby.bmp",
                           "finchetico/team.bmp"};
    for (int i = 0; i < 4; ++i) out[i] = KeyedPixmap(ResourceFile(files[i]), kIconMask);
    return out;
  }();
  return images;
}

const std::array<QPixmap, 5>& StateImages() {
  static const std::array<QPixmap, 5> images = [] {
    std::array<QPixmap, 5> out;
    QPixmap strip = KeyedPixmap(ResourceFile("bitmaps/138_state_images.png"), kStateMask);
    // Without the strip every state image stays null; slot 0 is never filled, so index 0 means no
    // state image.
    if (strip.isNull()) return out;
    for (int i = 1; i < 5; ++i)
      out[i] = strip.copy(i * kStateImageSize, 0, kStateImageSize, kStateImageSize);
    return out;
  }();
  return images;
}

}  // namespace

const QPixmap& NodeImage(int index) {
  static const QPixmap none;
  return index >= 0 && index < 4 ? NodeImages()[index] : none;
}

const QPixmap& StateImage(int index) {
  static const QPixmap none;
  return index >= 1 && index < 5 ? StateImages()[index] : none;
}

QPixmap RowPicture(int stateImage, int nodeImage) {
  QPixmap out(kRowPictureWidth, kNodeImageSize);
  out.fill(Qt::transparent);
  QPainter p(&out);
  const QPixmap& state = StateImage(stateImage);
  // The 11-pixel state image is centred in the 18-pixel row, (18 - 11) / 2 = 3 pixels down; the
  // node image starts at x = 13, after a 2-pixel gap.
  if (!state.isNull()) p.drawPixmap(0, (kNodeImageSize - kStateImageSize) / 2, state);
  const QPixmap& node = NodeImage(nodeImage);
  if (!node.isNull()) p.drawPixmap(kStateImageSize + 2, 0, node);
  return out;
}

}  // namespace quorlux
