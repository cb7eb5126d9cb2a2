#pragma once
// The roster tree's pictures: the 18 x 18 node images from "finchetico/"
// (0 user, 1 user without a peer port, 2 lobby, 3 group; mask colour
// RGB(199,228,255)) and the 11 x 11 state images of bitmap 138 (1 not
// ticked, 2 ticked, 3 group collapsed, 4 group expanded; pure red mask).
// Loaded once on first use; GUI thread only. A missing file gives a null
// pixmap and the tree draws nothing in its place.

#include <QPixmap>

namespace quorlux {

inline constexpr int kNodeImageSize = 18;
inline constexpr int kStateImageSize = 11;
inline constexpr int kTreeItemHeight = 20;

const QPixmap& NodeImage(int index);   // 0..3; null for anything else
const QPixmap& StateImage(int index);  // 1..4; null for 0 and anything else

// The picture a tree row shows left of its text: the state image (or its
// empty place) and the node image, side by side, 18 pixels high.
QPixmap RowPicture(int stateImage, int nodeImage);
inline constexpr int kRowPictureWidth = kStateImageSize + 2 + kNodeImageSize;

}  // namespace quorlux
